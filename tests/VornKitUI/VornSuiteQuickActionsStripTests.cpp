#include "VornDBApp/PrivateSessionBus.h"
#include "VornKit/Suite/VornSuiteCommandBus.h"
#include "VornKit/Suite/VornSuiteSessionBus.h"
#include "VornKit/UI/VornDBusSuiteBus.h"
#include "VornKit/UI/VornGlassTokens.h"
#include "VornKit/UI/VornSuiteActionChip.h"
#include "VornKit/UI/VornSuiteQuickActionsStrip.h"
#include "support/TestSupport.h"
#include "support/gui/GuiTestApplication.h"
#include "support/gui/GuiTestHelpers.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;
using App = VornSuiteApp;

// The shared bus keeps the folder of its first use: one private folder for the whole run.
VornSuiteCommandBus &sharedCommandBus()
{
    static const TempDir folder;
    static VornSuiteCommandBus &bus = []() -> VornSuiteCommandBus & {
        const ScopedEnv data("XDG_DATA_HOME", folder.path().string());
        return VornSuiteCommandBus::shared();
    }();
    return bus;
}

void writeExecutable(const fs::path &path, const std::string &script)
{
    fs::create_directories(path.parent_path());
    test::writeFile(path, script);
    fs::permissions(path, fs::perms::owner_all);
}

// A home, data home and system data folders of the test's own: a program is available only when
// the test gives it a command line in ~/.local/bin or a desktop entry.
class SuiteHome {
public:
    void installCLI(App app, const std::string &script = "#!/bin/sh\necho '{}'\n") const
    {
        writeExecutable(home_.path() / ".local" / "bin" / (lowerCaseName(app) + "-cli"), script);
    }
    void installEntry(App app, const fs::path &program = "/bin/true") const
    {
        fs::create_directories(data_.path() / "applications");
        test::writeFile(data_.path() / "applications" / (bundleIdentifier(app) + ".desktop"),
                        "[Desktop Entry]\nType=Application\nName=" + std::string(rawValue(app)) +
                            "\nExec=" + program.string() + "\n");
    }
    fs::path folder(const std::string &name) const { return home_.path() / name; }

private:
    TempDir home_;
    TempDir data_;
    TempDir systemData_;
    ScopedEnv homeEnv_{"HOME", home_.path().string()};
    ScopedEnv dataEnv_{"XDG_DATA_HOME", data_.path().string()};
    ScopedEnv dirsEnv_{"XDG_DATA_DIRS", systemData_.path().string()};
};

class SuiteQuickActionsStrip : public ::testing::Test {
protected:
    SuiteQuickActionsStrip()
    {
        test::guiApplication();
        sharedCommandBus();
        VornSuiteSessionBus::setShared(nullptr);
    }
    ~SuiteQuickActionsStrip() override { VornSuiteSessionBus::setShared(nullptr); }

    static std::optional<VornVirtualMemorySummary> frozen(std::int64_t count)
    {
        VornVirtualMemorySummary summary;
        summary.frozenAppCount = count;
        return summary;
    }
    static std::optional<VornKillLiveStatus> problematic(std::int64_t count)
    {
        VornKillLiveStatus status;
        status.problematicCount = count;
        return status;
    }

    VornSuiteQuickActionsStrip::Feedback recorder()
    {
        return [this](const QString &message) { messages_.push_back(message.toStdString()); };
    }

    // The shown chips in the row's order.
    static std::vector<VornSuiteActionChip *> chips(const VornSuiteQuickActionsStrip &strip)
    {
        std::vector<VornSuiteActionChip *> shown;
        for (auto *chip : strip.findChildren<VornSuiteActionChip *>()) {
            if (chip->parentWidget()->layout()->indexOf(chip) >= 0) { // a chip taken away leaves the row at once
                shown.push_back(chip);
            }
        }
        std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) {
            const auto *layout = a->parentWidget()->layout();
            return layout->indexOf(a) < layout->indexOf(b);
        });
        return shown;
    }
    static std::vector<std::string> names(const VornSuiteQuickActionsStrip &strip)
    {
        std::vector<std::string> result;
        for (auto *chip : chips(strip)) {
            result.push_back(chip->objectName().toStdString());
        }
        return result;
    }
    static VornSuiteActionChip *chip(const VornSuiteQuickActionsStrip &strip, const std::string &kind)
    {
        return strip.findChild<VornSuiteActionChip *>(QString::fromStdString("vornSuiteAction." + kind));
    }

    std::vector<std::string> messages_;
};

TEST_F(SuiteQuickActionsStrip, ShowsTheChipsOfEachAvailableSiblingWithCountsAndLayout)
{
    struct Case {
        const char *name;
        App host;
        std::vector<App> clis;
        std::vector<App> entries;
        std::optional<std::int64_t> frozen;
        std::optional<std::int64_t> problematic;
        bool compact;
        std::vector<std::pair<std::string, std::string>> chips; // kind, title
    };
    const std::pair<std::string, std::string> offload{"ramSmartOffload", "Smart RAM Offload"};
    const std::pair<std::string, std::string> diskLab{"ramOpenDiskLab", "Virtual Disk Lab"};
    const std::pair<std::string, std::string> killFrozen{"killAllFrozen", "Kill Frozen"};
    const std::pair<std::string, std::string> target{"killOpenCrosshair", "Target Window"};
    const std::pair<std::string, std::string> quickHUD{"killToggleQuickHUD", "Quick Kill HUD"};
    const std::pair<std::string, std::string> usage{"killOpenAnalytics24h", "24h Usage"};
    const std::pair<std::string, std::string> pulseHUD{"pulseToggleHUD", "Pulse HUD"};
    const std::pair<std::string, std::string> thermals{"pulseOpenThermalsPower", "Thermals & Fan"};
    const std::vector<App> all{App::vornRAM, App::vornKill, App::vornPulse};
    // clang-format off
    const Case cases[] = {
        {"all three, no figures", App::vornDB, all, {}, std::nullopt, std::nullopt, false,
         {offload, diskLab, killFrozen, target, quickHUD, usage, pulseHUD, thermals}},
        {"zero counts are no counts", App::vornDB, all, {}, 0, 0, false,
         {offload, diskLab, killFrozen, target, quickHUD, usage, pulseHUD, thermals}},
        {"counts", App::vornDB, all, {}, 3, 2, false,
         {offload, {"ramThawAll", "Thaw Apps (3)"}, diskLab, {"killAllFrozen", "Kill Frozen (2)"}, target, quickHUD,
          usage, pulseHUD, thermals}},
        {"compact drops three chips", App::vornDB, all, {}, 3, 2, true,
         {offload, {"ramThawAll", "Thaw Apps (3)"}, {"killAllFrozen", "Kill Frozen (2)"}, target, quickHUD,
          pulseHUD}},
        {"installed without a command line", App::vornDB, {}, all, 1, std::nullopt, false,
         {offload, {"ramThawAll", "Thaw Apps (1)"}, diskLab, killFrozen, target, quickHUD, usage, pulseHUD,
          thermals}},
        {"a host of the suite hides its own group", App::vornKill, all, all, std::nullopt, 5, false,
         {offload, diskLab, pulseHUD, thermals}},
        {"only what can be found", App::vornRAM, {App::vornRAM}, {App::vornPulse}, 2, 2, false,
         {pulseHUD, thermals}},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SuiteHome home;
        for (const auto app : c.clis) {
            home.installCLI(app);
        }
        for (const auto app : c.entries) {
            home.installEntry(app);
        }
        const VornSuiteQuickActionsStrip strip(c.host, c.frozen ? frozen(*c.frozen) : std::nullopt,
                                               c.problematic ? problematic(*c.problematic) : std::nullopt,
                                               VornLanguage::en, c.compact, nullptr);
        const auto shown = chips(strip);
        std::vector<std::pair<std::string, std::string>> seen;
        for (auto *shownChip : shown) {
            seen.emplace_back(shownChip->objectName().mid(16).toStdString(), shownChip->text().toStdString());
            EXPECT_EQ(shownChip->isCompact(), c.compact);
            EXPECT_EQ(shownChip->isEmphasized(), shownChip->text().startsWith("Kill Frozen ("))
                << shownChip->text().toStdString();
        }
        EXPECT_EQ(seen, c.chips);
        const auto *header = strip.findChild<QWidget *>("vornSuiteQuickActionsHeader");
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->isVisibleTo(header->parentWidget()), !c.compact);
    }
}

TEST_F(SuiteQuickActionsStrip, ChipsCarryTheirTintSymbolAndHelp)
{
    const SuiteHome home;
    home.installCLI(App::vornRAM);
    home.installCLI(App::vornKill);
    home.installCLI(App::vornPulse);
    const VornSuiteQuickActionsStrip strip(App::vornDB, frozen(1), problematic(2), VornLanguage::en, false, nullptr);
    struct Expected {
        const char *kind;
        QColor tint;
        const char *symbol;
        const char *help;
    };
    const Expected expected[] = {
        {"ramSmartOffload", QColor(0xA9, 0x8B, 0xFF), "bolt.fill",
         "Trigger VornRAM smart memory offload in the background"},
        {"ramThawAll", VornGlassTokens::warning(), "sun.max.fill", "Resume all apps frozen by VornRAM"},
        {"ramOpenDiskLab", QColor(0xA9, 0x8B, 0xFF), "externaldrive.badge.timemachine",
         "Open VornRAM Virtual Disk & mmap Pool Lab"},
        {"killAllFrozen", VornGlassTokens::danger(), "xmark.octagon.fill",
         "Terminate unresponsive or frozen apps via VornKill"},
        {"killOpenCrosshair", QColor(0xFF, 0x6B, 0x81), "scope",
         "Activate VornKill crosshair to click-kill any frozen window"},
        {"killToggleQuickHUD", QColor(0xFF, 0x6B, 0x81), "bolt.circle.fill", "Toggle VornKill floating Quick Kill HUD"},
        {"killOpenAnalytics24h", QColor(0xFF, 0x6B, 0x81), "chart.bar.xaxis",
         "Open VornKill 24h CPU / RAM / Disk analytics"},
        {"pulseToggleHUD", QColor(0x38, 0xE8, 0xFF), "rectangle.inset.topright.filled",
         "Show or hide the VornPulse floating desktop telemetry HUD"},
        {"pulseOpenThermalsPower", QColor(0x38, 0xE8, 0xFF), "thermometer.medium",
         "Open VornPulse live thermal sensors, fan RPM & power view"},
    };
    for (const auto &e : expected) {
        const auto *found = chip(strip, e.kind);
        ASSERT_NE(found, nullptr) << e.kind;
        EXPECT_EQ(found->tint(), e.tint) << e.kind;
        EXPECT_EQ(found->symbol(), e.symbol) << e.kind;
        EXPECT_EQ(found->toolTip(), e.help) << e.kind;
        EXPECT_EQ(found->accessibleName(), found->text()) << e.kind;
        EXPECT_EQ(found->focusPolicy(), Qt::StrongFocus) << e.kind;
    }
}

// Drawn over black: the emphasized chip writes in white on the stronger fill, the plain one in its tint.
TEST_F(SuiteQuickActionsStrip, AnEmphasizedChipDrawsWhiteOnAStrongerFill)
{
    const QColor danger = VornGlassTokens::danger();
    const auto render = [](VornSuiteActionChip &chip) {
        chip.resize(chip.sizeHint());
        QImage image(chip.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        chip.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    const auto whitePixels = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                count += std::min({pixel.red(), pixel.green(), pixel.blue()}) > 220 ? 1 : 0;
            }
        }
        return count;
    };
    VornSuiteActionChip emphasized("Kill Frozen (2)", "xmark.octagon.fill", danger, true, false);
    VornSuiteActionChip plain("Kill Frozen (2)", "xmark.octagon.fill", danger, false, false);
    const QImage strong = render(emphasized);
    const QImage faint = render(plain);
    EXPECT_GT(whitePixels(strong), 30);
    EXPECT_EQ(whitePixels(faint), 0);
    // A point of bare fill inside the right end of the capsule: the tint at 0.30 and at 0.14 over black.
    const QPoint fill(strong.width() - 5, strong.height() / 2);
    EXPECT_NEAR(strong.pixelColor(fill).red(), 255 * 0.30, 3);
    EXPECT_NEAR(faint.pixelColor(fill).red(), 255 * 0.14, 3);
    // The compact chip is smaller in every way.
    VornSuiteActionChip compact("Kill Frozen (2)", "xmark.octagon.fill", danger, true, true);
    EXPECT_LT(compact.sizeHint().width(), emphasized.sizeHint().width());
    EXPECT_LT(compact.sizeHint().height(), emphasized.sizeHint().height());
}

TEST_F(SuiteQuickActionsStrip, WithoutAnotherSiblingTheStripTakesNoRoomUntilOneAppears)
{
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "bar");
        const SuiteHome home;
        home.installCLI(App::vornRAM);
        home.installEntry(App::vornRAM);
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *above = new QLabel("above");
        auto *strip =
            new VornSuiteQuickActionsStrip(App::vornRAM, frozen(4), std::nullopt, VornLanguage::en, compact, nullptr);
        auto *below = new QLabel("below");
        layout->addWidget(above);
        layout->addWidget(strip);
        layout->addWidget(below);
        layout->addStretch();
        host.resize(900, 300);
        ASSERT_TRUE(test::showAndWait(host));

        EXPECT_TRUE(strip->isEmpty());
        EXPECT_FALSE(strip->isVisible());
        EXPECT_EQ(strip->sizeHint(), QSize(0, 0));
        EXPECT_EQ(below->y(), above->geometry().bottom() + 1 + layout->spacing());
        strip->show(); // a host asking to see it changes nothing while it is empty
        EXPECT_FALSE(strip->isVisible());

        home.installCLI(App::vornPulse);
        strip->refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return strip->isVisible() && strip->height() > 0; }));
        EXPECT_EQ(names(*strip), (compact ? std::vector<std::string>{"vornSuiteAction.pulseToggleHUD"}
                                          : std::vector<std::string>{"vornSuiteAction.pulseToggleHUD",
                                                                     "vornSuiteAction.pulseOpenThermalsPower"}));
        EXPECT_EQ(strip->height(), strip->sizeHint().height());
        EXPECT_EQ(below->y(), strip->geometry().bottom() + 1 + layout->spacing());
    }
}

TEST_F(SuiteQuickActionsStrip, HeadlessChipsRunTheSiblingsCommandLineOffTheGuiThread)
{
    const SuiteHome home;
    const fs::path gate = home.folder("gate");
    const fs::path args = home.folder("args");
    home.installCLI(App::vornRAM, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + args.string() + "'\nwhile [ ! -e '" +
                                      gate.string() +
                                      "' ]; do sleep 0.02; done\n"
                                      "printf '{\"summary\": \"Offloaded 2 apps, 1.5 GB back\", \"ok\": true}\\n'\n");
    home.installCLI(App::vornKill, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + args.string() + "'\nexit 3\n");
    VornSuiteQuickActionsStrip strip(App::vornDB, frozen(2), problematic(1), VornLanguage::en, false, recorder());
    strip.resize(1400, strip.sizeHint().height());
    ASSERT_TRUE(test::showAndWait(strip));

    test::click(chip(strip, "ramSmartOffload"));
    // The program waits for the gate while the GUI thread goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(args); }));
    EXPECT_TRUE(messages_.empty());
    test::writeFile(gate, "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages_.empty(); }, 10000));
    EXPECT_EQ(messages_, std::vector<std::string>{"Offloaded 2 apps, 1.5 GB back"});

    test::click(chip(strip, "ramThawAll"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages_.size() == 2; }, 10000));
    test::click(chip(strip, "killAllFrozen"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages_.size() == 3; }, 10000));
    EXPECT_EQ(messages_[2], "vornkill-cli exited with code 3.");
    EXPECT_EQ(test::readFile(args), "offload --mode gentle --json\nthaw --all --json\nkill-frozen --json\n");

    // Without a listener the command still runs.
    strip.setOnFeedback(nullptr);
    test::click(chip(strip, "killAllFrozen"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return test::readFile(args).ends_with("kill-frozen --json\nkill-frozen --json\n"); }));
    EXPECT_EQ(messages_.size(), 3U);
}

TEST_F(SuiteQuickActionsStrip, ARunReportsEvenAfterTheStripIsGone)
{
    const SuiteHome home;
    const fs::path gate = home.folder("gate");
    home.installCLI(App::vornKill, "#!/bin/sh\nwhile [ ! -e '" + gate.string() +
                                       "' ]; do sleep 0.02; done\nprintf '{\"message\": \"2 apps ended\"}'\n");
    auto strip = std::make_unique<VornSuiteQuickActionsStrip>(App::vornDB, std::nullopt, problematic(2),
                                                              VornLanguage::en, false, recorder());
    strip->resize(900, strip->sizeHint().height());
    ASSERT_TRUE(test::showAndWait(*strip));
    test::click(chip(*strip, "killAllFrozen"));
    strip.reset();
    test::writeFile(gate, "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages_.empty(); }, 10000));
    EXPECT_EQ(messages_, std::vector<std::string>{"2 apps ended"});
}

TEST_F(SuiteQuickActionsStrip, AnInstalledSiblingWithoutACommandLineIsReportedUnreachable)
{
    const SuiteHome home;
    home.installEntry(App::vornKill);
    VornSuiteQuickActionsStrip strip(App::vornDB, std::nullopt, std::nullopt, VornLanguage::en, true, recorder());
    strip.resize(600, strip.sizeHint().height());
    ASSERT_TRUE(test::showAndWait(strip));
    test::click(chip(strip, "killAllFrozen"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages_.empty(); }, 10000));
    EXPECT_EQ(messages_, std::vector<std::string>{"VornKill CLI not found and app is not running in background."});
}

TEST_F(SuiteQuickActionsStrip, AFinishedRunIsReportedByItsSummaryElseByTheChipsText)
{
    struct Case {
        bool succeeded;
        std::string summary;
        VornLanguage language;
        std::string expected;
    };
    const Case cases[] = {
        {true, "", VornLanguage::en, "Sent Thaw All command to VornRAM"},
        {true, "", VornLanguage::tr, "VornRAM tüm donukları uyandırma komutu gönderildi"},
        {true, "3 apps resumed", VornLanguage::tr, "3 apps resumed"},
        {false, "", VornLanguage::en, "VornRAM CLI is unavailable"},
        {false, "", VornLanguage::tr, "VornRAM CLI bulunamadı"},
        {false, "vornram-cli exited with code 3.", VornLanguage::en, "vornram-cli exited with code 3."},
    };
    for (const auto &c : cases) {
        VornSuiteCommandResult result;
        result.succeeded = c.succeeded;
        result.exitCode = c.succeeded ? 0 : 1;
        result.summary = c.summary;
        EXPECT_EQ(VornSuiteQuickActionsStrip::headlessMessage(result, App::vornRAM, "Sent Thaw All command to VornRAM",
                                                              "VornRAM tüm donukları uyandırma komutu gönderildi",
                                                              c.language)
                      .toStdString(),
                  c.expected);
    }
}

TEST_F(SuiteQuickActionsStrip, InTurkishEveryTextIsTurkishAndALanguageChangeRelabels)
{
    const SuiteHome home;
    home.installCLI(App::vornRAM); // found, yet not installed
    VornSuiteQuickActionsStrip strip(App::vornDB, frozen(3), std::nullopt, VornLanguage::tr, false, recorder());
    strip.resize(1000, strip.sizeHint().height());
    ASSERT_TRUE(test::showAndWait(strip));

    EXPECT_EQ(strip.findChild<QLabel *>("vornSuiteQuickActionsTitle")->text(), "Suite Hızlı İşlemler");
    std::vector<std::string> titles;
    for (auto *shown : chips(strip)) {
        titles.push_back(shown->text().toStdString());
        EXPECT_GE(shown->width(), shown->sizeHint().width()) << titles.back();
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Akıllı RAM Aç", "Donukları Uyandır (3)", "Sanal Disk Lab"}));
    EXPECT_EQ(chip(strip, "ramThawAll")->toolTip(), "VornRAM tarafından dondurulan tüm uygulamaları uyandır");

    test::click(chip(strip, "ramOpenDiskLab"));
    EXPECT_EQ(messages_, std::vector<std::string>{"VornRAM kurulu değil"});

    auto *thaw = chip(strip, "ramThawAll");
    strip.setLanguage(VornLanguage::en);
    EXPECT_EQ(chip(strip, "ramThawAll"), thaw); // relabelled in place
    EXPECT_EQ(thaw->text(), "Thaw Apps (3)");
    EXPECT_EQ(strip.findChild<QLabel *>("vornSuiteQuickActionsTitle")->text(), "Suite Actions");
    test::click(chip(strip, "ramOpenDiskLab"));
    EXPECT_EQ(messages_.back(), "VornRAM is not installed");
}

TEST_F(SuiteQuickActionsStrip, ChipsAreReachedByTabAndPressedBySpaceNeverByReturn)
{
    const SuiteHome home;
    home.installCLI(App::vornRAM);
    VornSuiteQuickActionsStrip strip(App::vornDB, std::nullopt, std::nullopt, VornLanguage::en, false, recorder());
    strip.resize(800, strip.sizeHint().height());
    ASSERT_TRUE(test::showAndWait(strip));
    strip.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&strip));
    auto *offload = chip(strip, "ramSmartOffload");
    auto *lab = chip(strip, "ramOpenDiskLab");
    offload->setFocus(Qt::TabFocusReason);
    QTest::keyClick(offload, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lab->hasFocus(); }));
    QTest::keyClick(lab, Qt::Key_Return);
    QTest::keyClick(lab, Qt::Key_Enter);
    EXPECT_TRUE(messages_.empty());
    QTest::keyClick(lab, Qt::Key_Space);
    EXPECT_EQ(messages_, std::vector<std::string>{"VornRAM is not installed"});
}

// Answers org.freedesktop.Application.Activate for a stand-in program and counts the calls.
class ActivationRecorder : public QDBusVirtualObject {
public:
    int activations = 0;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() == "org.freedesktop.Application" && message.member() == "Activate") {
            ++activations;
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    QString introspect(const QString &) const override { return {}; }
};

TEST_F(SuiteQuickActionsStrip, BusChipsLaunchAnInstalledSiblingAndBringOnlyScreensForward)
{
    const vorndb::test::PrivateSessionBus privateBus;
    ASSERT_TRUE(privateBus.isRunning()) << "dbus-daemon did not start";
    VornSuiteSessionBus::setShared(std::make_shared<VornDBusSuiteBus>(privateBus.connect("-strip")));
    VornDBusSuiteBus theirs(privateBus.connect("-theirs"));
    int announced = 0;
    const auto token =
        theirs.observe(VornSuiteCommandBus::notificationName(App::vornKill), [&](const std::string &) { ++announced; });

    const SuiteHome home;
    const fs::path launched = home.folder("launched");
    const fs::path program = home.folder("apps") / "fake-vornkill-app";
    writeExecutable(program, "#!/bin/sh\necho started >> '" + launched.string() + "'\n");
    home.installEntry(App::vornKill, program);
    VornSuiteQuickActionsStrip strip(App::vornDB, std::nullopt, std::nullopt, VornLanguage::en, false, recorder());
    strip.resize(1000, strip.sizeHint().height());
    ASSERT_TRUE(test::showAndWait(strip));
    const auto pending = [] {
        return VornSuiteCommandEnvelope::fromJSON(test::readFile(sharedCommandBus().commandFile(App::vornKill)));
    };

    // Installed, not running: the entry is started and finds its command waiting.
    test::click(chip(strip, "killOpenCrosshair"));
    EXPECT_EQ(messages_, std::vector<std::string>{"VornKill window targeter activated"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(launched); }, 10000));
    auto envelope = pending();
    ASSERT_TRUE(envelope.has_value());
    EXPECT_EQ(envelope->kind, VornSuiteCommandKind::killOpenCrosshair);
    EXPECT_EQ(envelope->sourceApp, App::vornDB);
    EXPECT_EQ(envelope->targetPID, std::nullopt);
    EXPECT_EQ(envelope->targetName, std::nullopt);
    EXPECT_EQ(envelope->payload, std::nullopt);

    // Running: the command is announced; only a screen kind asks the program to come forward.
    auto running = privateBus.connect("-vornkill");
    ActivationRecorder recorder;
    ASSERT_TRUE(running.registerVirtualObject("/com/halvanon/vornkill", &recorder));
    ASSERT_TRUE(running.interface()->registerService("com.halvanon.vornkill").isValid());
    test::click(chip(strip, "killOpenAnalytics24h"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced == 1 && recorder.activations == 1; }, 10000));
    EXPECT_EQ(pending()->kind, VornSuiteCommandKind::killOpenAnalytics24h);
    test::click(chip(strip, "killToggleQuickHUD"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced == 2; }, 10000));
    EXPECT_EQ(pending()->kind, VornSuiteCommandKind::killToggleQuickHUD);
    // Calls from one connection arrive in order: had the HUD asked, this would be the third.
    test::click(chip(strip, "killOpenAnalytics24h"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced == 3 && recorder.activations >= 2; }, 10000));
    EXPECT_EQ(recorder.activations, 2);
    EXPECT_EQ(messages_,
              (std::vector<std::string>{"VornKill window targeter activated", "Opening VornKill 24h Analytics",
                                        "Toggled VornKill Quick HUD", "Opening VornKill 24h Analytics"}));

    // Nobody listening: the command is still sent.
    strip.setOnFeedback(nullptr);
    test::click(chip(strip, "killToggleQuickHUD"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced == 4; }, 10000));
    EXPECT_EQ(messages_.size(), 4U);
    theirs.removeObserver(token);
    running.unregisterObject("/com/halvanon/vornkill");
}

} // namespace
} // namespace vorn
