/*
 * Builds memory summaries, hands them to the header pill and the gauge card, and reads back texts,
 * tints and visibility from child widgets found by object name. The card also looks up in the
 * background whether the memory program is installed or has a command line, and its action buttons
 * depend on that answer. Tests of the buttons therefore put their files in place first, then
 * create the card, wait with lookedUp() and only then look or click. The MemoryCardFolders fixture
 * points the home, data folders and search path at a temporary folder, so the machine's own setup
 * does not decide the outcome.
 */
#include "VornKit/Suite/VornSuiteCommandBus.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Suite/VornMemoryGaugeBar.h"
#include "VornKit/UI/Suite/VornMemoryStatPill.h"
#include "VornKit/UI/Suite/VornVirtualMemoryGaugeCard.h"
#include "VornKit/UI/Suite/VornVirtualMemoryHeaderPill.h"
#include "support/TestSupport.h"
#include "support/gui/GuiTestApplication.h"
#include "support/gui/GuiTestHelpers.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::findWidget;

// Decimal gigabytes, so 10 * GB is shown as "10.00 GB". The 64-bit type matters: 16 * GB does not
// fit into 32 bits.
constexpr std::int64_t GB = 1'000'000'000;

// The baseline for the other summaries: half of the memory used, with no pool, swap or disk image
// set.
VornVirtualMemorySummary physicalOnly()
{
    VornVirtualMemorySummary s;
    s.physicalTotalBytes = 16 * GB;
    s.physicalUsedBytes = 8 * GB;
    return s;
}

// The virtual size and the space really taken on disk differ on purpose, so a test can tell which
// of them a text shows.
VornVirtualMemorySummary withPool(std::int64_t poolBytes = 10 * GB)
{
    auto s = physicalOnly();
    s.activeDiskPoolCount = 1;
    s.diskPoolVirtualBytes = poolBytes;
    s.diskPoolActualDiskBytes = 2 * GB;
    s.diskPoolNames = {"scratch"};
    return s;
}

// Sets a different amount for each source, so that sums can be traced: 10 + 32 + 4 = 46 GB of
// virtual memory, of which 2 + 5 + 1.25 = 8.25 GB is in use.
VornVirtualMemorySummary everything()
{
    auto s = withPool();
    s.swapTotalBytes = 4 * GB;
    s.swapUsedBytes = 1'250'000'000;
    s.swapFileCount = 2;
    s.swapEncrypted = true;
    s.isVornRAMRunning = true;
    s.mountedSparseDiskCount = 1;
    s.sparseDiskVirtualBytes = 32 * GB;
    s.sparseDiskActualBytes = 5 * GB;
    s.sparseDiskNames = {"overflow"};
    s.frozenAppCount = 3;
    s.reclaimedFromFrozenBytes = 1'800'000'000;
    return s;
}

// Works on a copy, so the summary passed in keeps its own level.
VornVirtualMemorySummary pressured(VornVirtualMemorySummary s, const char *level)
{
    s.pressureLevel = level;
    return s;
}

TEST(VornVirtualMemoryHeaderPill, ColourTitleAndSymbolFollowPressureAndTheMemoryProgramsDisks)
{
    test::guiApplication();
    auto sparse = physicalOnly();
    sparse.mountedSparseDiskCount = 1;
    sparse.sparseDiskVirtualBytes = 8 * GB;
    // Swap that exists but is unused, which is why its title reads "0 B / 2.00 GB".
    auto swapOnly = physicalOnly();
    swapOnly.swapTotalBytes = 2 * GB;
    struct Case {
        VornVirtualMemorySummary summary;
        VornLanguage language;
        QColor colour;
        QString title;
        QString symbol;
    };
    // Critical pressure gives the danger colour even with a pool; next come the program's disks in
    // violet, then warning pressure, and cyan otherwise. The level is matched by exact case:
    // "Critical" with a capital is treated as no pressure. The symbol follows the disks alone, so
    // the critical case with a pool keeps the drive symbol.
    const Case cases[] = {
        {physicalOnly(), VornLanguage::en, VornGlassTokens::accentCyan(), "VM ON", "memorychip"},
        {physicalOnly(), VornLanguage::tr, VornGlassTokens::accentCyan(), "Sanal Bellek ON", "memorychip"},
        {withPool(), VornLanguage::en, VornGlassTokens::accentViolet(), "VM: Pool 10.00 GB",
         "externaldrive.badge.timemachine"},
        // The memory program's disks win over warning pressure, critical pressure over everything.
        {pressured(sparse, "warning"), VornLanguage::en, VornGlassTokens::accentViolet(), "VM: vDisk 8.00 GB",
         "externaldrive.badge.timemachine"},
        {pressured(swapOnly, "warning"), VornLanguage::en, VornGlassTokens::warning(), "VM: Swap 0 B / 2.00 GB",
         "memorychip"},
        {pressured(withPool(), "critical"), VornLanguage::tr, VornGlassTokens::danger(), "Sanal Bellek: Pool 10.00 GB",
         "externaldrive.badge.timemachine"},
        {pressured(physicalOnly(), "Critical"), VornLanguage::en, VornGlassTokens::accentCyan(), "VM ON", "memorychip"},
    };
    for (const auto &c : cases) {
        VornVirtualMemoryHeaderPill pill(c.summary, c.language);
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(VornVirtualMemoryHeaderPill::statusColor(c.summary), c.colour);
        EXPECT_EQ(pill.text(), c.title);
        EXPECT_EQ(pill.accessibleName(), c.title);
        EXPECT_EQ(VornVirtualMemoryHeaderPill::symbolName(c.summary), c.symbol);
        // The status dot is drawn solid in the status colour.
        pill.resize(pill.sizeHint());
        QImage image(pill.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        pill.render(&image);
        // 12 pixels in, at half the height, lies inside the dot. QColor::rgb() leaves out alpha,
        // so just the colour is compared.
        EXPECT_EQ(image.pixelColor(12, pill.height() / 2).rgb(), c.colour.rgb());
    }
}

TEST(VornVirtualMemoryHeaderPill, ClickRunsTheHostsActionAndTheTooltipSaysWhatItOpens)
{
    test::guiApplication();
    int taps = 0;
    VornVirtualMemoryHeaderPill pill(withPool(), VornLanguage::en, [&] { ++taps; });
    ASSERT_TRUE(test::showAndWait(pill));
    EXPECT_EQ(pill.objectName(), "virtualMemoryHeaderPill");
    EXPECT_EQ(pill.toolTip(), "Virtual Memory active — click to open VornRAM");
    test::click(&pill);
    EXPECT_EQ(taps, 1);
    // The space key must run the same action as a click, which needs the pill to hold the keyboard
    // focus.
    pill.setFocus();
    QTest::keyClick(&pill, Qt::Key_Space);
    EXPECT_EQ(taps, 2);
    // Changing the language has to update both the tooltip and the title of the existing pill.
    pill.setLanguage(VornLanguage::tr);
    EXPECT_EQ(pill.toolTip(), "Sanal Bellek aktif — VornRAM ile yönetmek için tıklayın");
    EXPECT_EQ(pill.text(), "Sanal Bellek: Pool 10.00 GB");
}

// A home, data folders and search path of the test's own, where the memory program is installed or
// has a command line only when a test puts them there.
class MemoryCardFolders : public ::testing::Test {
protected:
    MemoryCardFolders() { test::guiApplication(); }

    // A desktop entry in the data folder is enough to count as installed. Its Exec path is never
    // created, so nothing here can depend on the program starting.
    void install()
    {
        test::writeFile(home_.path() / "data" / "applications" / "com.halvanon.vornram.desktop",
                        "[Desktop Entry]\nType=Application\nName=VornRAM\nExec=" +
                            (home_.path() / "nowhere" / "vornram").string() + "\n");
    }
    // A stand-in command line of the memory program that records its arguments.
    void commandLine(const std::string &body)
    {
        // This folder is not on the PATH set below, so the command line has to be found through
        // the home folder itself.
        const auto file = home_.path() / ".local" / "bin" / "vornram-cli";
        fs::create_directories(file.parent_path());
        // The script writes one argument per line, replacing those of an earlier run, and then
        // executes the body, which decides the output and the exit code.
        test::writeFile(file, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argumentsFile().string() + "'\n" + body);
        ::chmod(file.c_str(), 0755);
    }
    fs::path argumentsFile() const { return home_.path() / "arguments"; }

    // Must stay the first member: those below are initialised from its path in order of
    // declaration, and destruction in reverse order removes the folder last.
    test::TempDir home_;
    test::ScopedEnv homeEnv_{"HOME", home_.path().string()};
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", (home_.path() / "data").string()};
    test::ScopedEnv dataDirs_{"XDG_DATA_DIRS", (home_.path() / "system").string()};
    test::ScopedEnv path_{"PATH", (home_.path() / "path").string() + ":/usr/bin:/bin"};
};

// The card looks for the memory program off the GUI thread; its first answer is shown.
bool lookedUp(const VornVirtualMemoryGaugeCard &card)
{
    // qWaitFor() keeps processing events, without which an answer from another thread could not
    // reach the card. It gives false after 10 seconds.
    return QTest::qWaitFor([&] { return !card.isLookingUp(); }, 10000);
}

// isVisibleTo() tells whether the widget would appear if the card were shown, so the card need not
// be on screen. A missing widget counts as not shown.
bool shown(VornVirtualMemoryGaugeCard &card, const char *name)
{
    auto *widget = findWidget(&card, QString::fromLatin1(name));
    return widget != nullptr && widget->isVisibleTo(&card);
}

TEST_F(MemoryCardFolders, ButtonsFollowWhereTheMemoryProgramCanBeReached)
{
    struct Case {
        bool installed;
        bool commandLine;
        std::int64_t frozen;
        bool offload, thaw, diskLab;
    };
    // Offload needs either the installed program or its command line, Disk Lab needs the installed
    // program, and Thaw also needs frozen apps. The first case has 3 frozen apps and still gets no
    // Thaw button, as nothing could carry out the request.
    const Case cases[] = {
        {false, false, 3, false, false, false}, // nothing to send to: no buttons at all
        {false, true, 0, true, false, false},   // the command line alone: no Disk Lab
        {false, true, 3, true, true, false},    {true, false, 0, true, false, true}, {true, true, 3, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.installed << c.commandLine << c.frozen);
        // The cases share one home folder, so what an earlier case put there has to go before the
        // next one.
        fs::remove_all(home_.path() / "data");
        fs::remove_all(home_.path() / ".local");
        if (c.installed) {
            install();
        }
        if (c.commandLine) {
            commandLine("exit 0\n");
        }
        auto summary = everything();
        summary.frozenAppCount = c.frozen;
        // Created after the files are in place, since the card does its lookup without being
        // asked.
        VornVirtualMemoryGaugeCard card(summary, VornLanguage::en, VornGlassTokens::accentCyan(), VornSuiteApp::vornDB);
        EXPECT_FALSE(shown(card, "memoryGaugeOffloadButton")) << "no button before the lookup answers";
        ASSERT_TRUE(lookedUp(card));
        EXPECT_EQ(shown(card, "memoryGaugeOffloadButton"), c.offload);
        EXPECT_EQ(shown(card, "memoryGaugeThawButton"), c.thaw);
        EXPECT_EQ(shown(card, "memoryGaugeDiskLabButton"), c.diskLab);
        if (c.thaw) {
            // The button carries the number of frozen apps.
            EXPECT_EQ(findWidget<VornGlassButton>(&card, "memoryGaugeThawButton")->text(), "Thaw (3)");
        }
    }
}

TEST_F(MemoryCardFolders, OffloadRunsTheCommandLineAndItsSummaryReachesTheHost)
{
    // The host should receive just the text under "summary", not the JSON around it.
    commandLine("printf '{\"summary\":\"Offloaded 2.10 GB from 3 apps\",\"ok\":true}\\n'\n");
    QStringList messages;
    VornVirtualMemoryGaugeCard card(everything(), VornLanguage::en, VornGlassTokens::accentCyan(), VornSuiteApp::vornDB,
                                    [&](const QString &message) { messages << message; });
    ASSERT_TRUE(lookedUp(card));
    ASSERT_TRUE(test::showAndWait(card));
    test::click(findWidget<VornGlassButton>(&card, "memoryGaugeOffloadButton"));
    // The command runs as a separate process and its result comes later, so the test polls instead
    // of reading the messages at once.
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 15000);
    EXPECT_EQ(messages.front(), "Offloaded 2.10 GB from 3 apps");
    // Spells out the whole call: the gentle mode, with the answer requested as JSON.
    EXPECT_EQ(test::readFile(argumentsFile()), "offload\n--mode\ngentle\n--json\n");
}

TEST_F(MemoryCardFolders, AFailedThawReportsWhatTheCommandLineSaid)
{
    // Nothing goes to standard output here. The line on standard error, without its newline, must
    // become the message when the exit code is 3.
    commandLine("echo 'no frozen apps to thaw' >&2\nexit 3\n");
    QStringList messages;
    VornVirtualMemoryGaugeCard card(everything(), VornLanguage::en, VornGlassTokens::accentCyan(), VornSuiteApp::vornDB,
                                    [&](const QString &message) { messages << message; });
    ASSERT_TRUE(lookedUp(card));
    ASSERT_TRUE(test::showAndWait(card));
    test::click(findWidget<VornGlassButton>(&card, "memoryGaugeThawButton"));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 15000);
    EXPECT_EQ(messages.front(), "no frozen apps to thaw");
    EXPECT_EQ(test::readFile(argumentsFile()), "thaw\n--all\n--json\n");
}

TEST_F(MemoryCardFolders, DiskLabLeavesTheCommandForTheInstalledProgram)
{
    // There is no command line in this test, so the request has to travel through the command file
    // on the bus.
    install();
    const auto file = VornSuiteCommandBus::shared().commandFile(VornSuiteApp::vornRAM);
    // A file left from before would end the wait below at once and be read as this click's
    // command.
    fs::remove(file);
    // Another source app than in the tests around it, so the check of sourceApp below shows that
    // the constructor's argument reaches the envelope.
    VornVirtualMemoryGaugeCard card(everything(), VornLanguage::en, VornGlassTokens::accentCyan(),
                                    VornSuiteApp::vornTask);
    ASSERT_TRUE(lookedUp(card));
    ASSERT_TRUE(test::showAndWait(card));
    test::click(findWidget<VornGlassButton>(&card, "memoryGaugeDiskLabButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(file); }, 10000)); // written off the GUI thread
    const auto envelope = VornSuiteCommandEnvelope::fromJSON(test::readFile(file));
    // Removed before the assertions, so that a failing one leaves no command behind.
    fs::remove(file);
    // Stops the test here if parsing failed, since the lines below dereference the optional.
    ASSERT_TRUE(envelope.has_value());
    EXPECT_EQ(envelope->kind, VornSuiteCommandKind::ramOpenDiskLab);
    EXPECT_EQ(envelope->sourceApp, VornSuiteApp::vornTask);
    EXPECT_EQ(envelope->targetApp, VornSuiteApp::vornRAM);
    // Opening Disk Lab needs no details, so payload and target name are left unset rather than
    // sent empty.
    EXPECT_FALSE(envelope->payload.has_value());
    EXPECT_FALSE(envelope->targetName.has_value());
}

TEST_F(MemoryCardFolders, TheHeaderPutsTheButtonsBesideTheBadgesOnlyWhenBothFit)
{
    install();
    VornVirtualMemoryGaugeCard card(everything(), VornLanguage::en, VornGlassTokens::accentCyan(),
                                    VornSuiteApp::vornDB);
    ASSERT_TRUE(lookedUp(card));
    auto *title = findWidget(&card, "memoryGaugeTitle");
    auto *offload = findWidget(&card, "memoryGaugeOffloadButton");
    // One card is resized from wide to narrow, so the header must be able to rearrange itself
    // after it has been laid out once.
    for (const int width : {900, 380}) {
        card.resize(width, 460);
        ASSERT_TRUE(test::showAndWait(card));
        // Layout changes are delivered as posted events; the geometry read below could be stale
        // without this.
        QApplication::processEvents();
        // Both rectangles are mapped into the card, because pos() is relative to the direct parent
        // and could not be compared across parents.
        const QRect titleRect(title->mapTo(&card, QPoint(0, 0)), title->size());
        const QRect buttonRect(offload->mapTo(&card, QPoint(0, 0)), offload->size());
        SCOPED_TRACE(width);
        // Keeps the card's right margin of 14 free at either width.
        EXPECT_LE(buttonRect.right(), width - 14);
        EXPECT_EQ(offload->visibleRegion().boundingRect(), offload->rect()); // nothing of it cut off
        if (width == 900) {
            EXPECT_LT(buttonRect.top(), titleRect.bottom()); // one row
        } else {
            EXPECT_GT(buttonRect.top(), titleRect.bottom()); // below the badges
        }
        // The physical gauge beside the virtual one only when both get 260 points.
        const auto *physical = findWidget(&card, "memoryGaugePhysical");
        const auto *virtualGauge = findWidget(&card, "memoryGaugeVirtual");
        // Two gauges of 260 need 520 points, which 900 offers and 380 does not. Equal y positions
        // mean that they share a row.
        EXPECT_EQ(physical->y() == virtualGauge->y(), width == 900);
    }
}

TEST(VornVirtualMemoryGaugeCard, StatusColourIgnoresWarningPressure)
{
    auto swapInUse = physicalOnly();
    swapInUse.swapTotalBytes = 2 * GB;
    // A single byte in use is enough to change the colour from success to cyan; swap that merely
    // exists is not.
    swapInUse.swapUsedBytes = 1;
    auto swapIdle = physicalOnly();
    swapIdle.swapTotalBytes = 2 * GB;
    // Unlike in the header pill, warning pressure has no colour of its own here: with a pool the
    // card stays violet, and with idle swap it stays at success. Critical pressure still overrides
    // the pool.
    const std::pair<VornVirtualMemorySummary, QColor> cases[] = {
        {pressured(withPool(), "critical"), VornGlassTokens::danger()},
        {pressured(withPool(), "warning"), VornGlassTokens::accentViolet()},
        {swapInUse, VornGlassTokens::accentCyan()},
        {pressured(swapIdle, "warning"), VornGlassTokens::success()},
        {physicalOnly(), VornGlassTokens::success()},
    };
    for (const auto &[summary, colour] : cases) {
        EXPECT_EQ(VornVirtualMemoryGaugeCard::statusColor(summary), colour) << summary.pressureLevel;
    }
}

TEST(VornVirtualMemoryGaugeCard, FiguresBadgesAndGaugesOfABusyMachine)
{
    test::guiApplication();
    VornVirtualMemoryGaugeCard card(everything(), VornLanguage::en, VornGlassTokens::accentCyan(),
                                    VornSuiteApp::vornDB);
    auto *state = findWidget<VornCapsuleLabel>(&card, "memoryGaugeStateBadge");
    EXPECT_EQ(state->text(), "ACTIVE");
    EXPECT_EQ(state->look().textColor, VornGlassTokens::accentViolet());
    EXPECT_TRUE(findWidget(&card, "memoryGaugeLiveBadge")->isVisibleTo(&card));
    // 16 GB of memory, 10 GB of pool, 32 GB of disk image and 4 GB of swap.
    EXPECT_EQ(findWidget<VornCapsuleLabel>(&card, "memoryGaugeEffectiveBadge")->text(), "Effective: 62.00 GB");

    const auto *physical = findWidget<VornMemoryGaugeBar>(&card, "memoryGaugePhysical");
    EXPECT_EQ(physical->valueText(), "8.00 GB / 16.00 GB (50%)");
    EXPECT_EQ(physical->tint(), VornGlassTokens::accentCyan());
    const auto *virtualGauge = findWidget<VornMemoryGaugeBar>(&card, "memoryGaugeVirtual");
    // 2 GB of pool, 5 of disk image and 1.25 of swap make 8.25 in use out of 46, and 17.9 percent
    // is rounded to 18.
    EXPECT_EQ(virtualGauge->valueText(), "8.25 GB / 46.00 GB (18%)");
    EXPECT_EQ(virtualGauge->tint(), VornGlassTokens::accentViolet());

    struct Figure {
        const char *name;
        QString label, value, detail;
        QColor tint;
    };
    // The swap label carries the number of swap files, and 1.25 of 4 GB is 31.25 percent, shown as
    // 31. Pools and disk images show the space really taken before the virtual size, with their
    // names as the detail.
    const Figure figures[] = {
        {"memoryFigureSwap", "Swap (2)", "1.25 GB / 4.00 GB", "31% • Encrypted", VornGlassTokens::accentCyan()},
        {"memoryFigurePools", "mmap Disk Pools", "2.00 GB / 10.00 GB", "scratch", VornGlassTokens::accentViolet()},
        {"memoryFigureDiskImages", "Virtual Disk Image", "5.00 GB / 32.00 GB", "overflow", vornColor(0x47E6C1)},
        {"memoryFigureRAMDisk", "RAM-Disk / Frozen", "3 frozen", "↓ 1.80 GB", VornGlassTokens::warning()},
    };
    for (const auto &f : figures) {
        const auto *pill = findWidget<VornMemoryStatPill>(&card, f.name);
        // Stops before the pointer is used if no pill has that name.
        ASSERT_NE(pill, nullptr) << f.name;
        EXPECT_EQ(pill->label(), f.label);
        EXPECT_EQ(pill->value(), f.value);
        EXPECT_EQ(pill->detail(), f.detail);
        EXPECT_EQ(pill->tint(), f.tint) << f.name;
    }
}

TEST(VornVirtualMemoryGaugeCard, AnIdleMachineShowsStandbyTextsInMutedTints)
{
    test::guiApplication();
    auto summary = physicalOnly();
    summary.swapTotalBytes = 2 * GB; // swap that exists but holds nothing
    summary.swapEncrypted = true;
    VornVirtualMemoryGaugeCard card(summary, VornLanguage::en, VornGlassTokens::accentCyan(), VornSuiteApp::vornDB);
    EXPECT_EQ(findWidget<VornCapsuleLabel>(&card, "memoryGaugeStateBadge")->text(), "STANDBY");
    EXPECT_FALSE(findWidget(&card, "memoryGaugeLiveBadge")->isVisibleTo(&card));
    // With no swap files counted, the label has no number in brackets. The detail still gives 0%
    // and the encryption, because swap exists.
    const auto *swap = findWidget<VornMemoryStatPill>(&card, "memoryFigureSwap");
    EXPECT_EQ(swap->label(), "Swap");
    EXPECT_EQ(swap->detail(), "0% • Encrypted");
    EXPECT_EQ(swap->tint(), VornGlassTokens::textSecondary());
    EXPECT_EQ(findWidget<VornMemoryStatPill>(&card, "memoryFigurePools")->value(), "Off");
    EXPECT_EQ(findWidget<VornMemoryStatPill>(&card, "memoryFigurePools")->tint(), VornGlassTokens::textMuted());
    EXPECT_EQ(findWidget<VornMemoryStatPill>(&card, "memoryFigureRAMDisk")->tint(), VornGlassTokens::textMuted());

    // Now no virtual memory exists at all. With a total of zero there is no percentage to give, so
    // the gauge shows its standby text, and the effective badge and the swap detail go away.
    card.setSummary(physicalOnly());
    EXPECT_EQ(findWidget<VornMemoryGaugeBar>(&card, "memoryGaugeVirtual")->valueText(), "0 B (Standby)");
    EXPECT_FALSE(findWidget(&card, "memoryGaugeEffectiveBadge")->isVisibleTo(&card));
    EXPECT_TRUE(findWidget<VornMemoryStatPill>(&card, "memoryFigureSwap")->detail().isEmpty());
}

TEST(VornVirtualMemoryGaugeCard, SpeaksTurkishAndRelabelsWhenTheLanguageChanges)
{
    test::guiApplication();
    test::TempDir home;
    // Redirecting the data folder is enough in this test: the desktop entry alone makes the
    // buttons appear.
    test::ScopedEnv data("XDG_DATA_HOME", home.path().string());
    test::writeFile(home.path() / "applications" / "com.halvanon.vornram.desktop",
                    "[Desktop Entry]\nType=Application\nName=VornRAM\nExec=/nowhere/vornram\n");
    auto summary = everything();
    // The counts go to zero but the byte sizes stay. The pool figure therefore reads as off, while
    // the effective total further down still includes the sizes: 16 + 10 + 32 + 4 = 62 GB.
    summary.activeDiskPoolCount = 0;
    summary.mountedSparseDiskCount = 0;
    summary.swapEncrypted = false;
    VornVirtualMemoryGaugeCard card(summary, VornLanguage::en, VornGlassTokens::accentCyan(), VornSuiteApp::vornDB);
    ASSERT_TRUE(lookedUp(card));
    EXPECT_EQ(findWidget<VornGlassButton>(&card, "memoryGaugeOffloadButton")->text(), "Smart Offload");
    // The existing labels and buttons have to change in place; the lookup is not awaited again.
    card.setLanguage(VornLanguage::tr);
    EXPECT_EQ(findWidget<VornCapsuleLabel>(&card, "memoryGaugeTitle")->text(), "Sanal Bellek & VornRAM Havuzları");
    EXPECT_EQ(findWidget<VornCapsuleLabel>(&card, "memoryGaugeStateBadge")->text(), "AÇIK");
    EXPECT_EQ(findWidget<VornCapsuleLabel>(&card, "memoryGaugeLiveBadge")->text(), "VornRAM Live");
    EXPECT_EQ(findWidget<VornCapsuleLabel>(&card, "memoryGaugeEffectiveBadge")->text(), "Efektif: 62.00 GB");
    EXPECT_EQ(findWidget<VornGlassButton>(&card, "memoryGaugeOffloadButton")->text(), "Akıllı RAM Aç");
    EXPECT_EQ(findWidget<VornGlassButton>(&card, "memoryGaugeThawButton")->text(), "Uyandır (3)");
    EXPECT_EQ(findWidget<VornGlassButton>(&card, "memoryGaugeDiskLabButton")->text(), "Disk Lab");
    EXPECT_EQ(findWidget<VornMemoryGaugeBar>(&card, "memoryGaugePhysical")->title(), "Fiziksel RAM");
    // "Plain" is the same word in both languages, while the encrypted text is translated, as the
    // last check shows.
    EXPECT_EQ(findWidget<VornMemoryStatPill>(&card, "memoryFigureSwap")->detail(), "31% • Plain");
    EXPECT_EQ(findWidget<VornMemoryStatPill>(&card, "memoryFigurePools")->label(), "Disk Bellek Havuzu");
    EXPECT_EQ(findWidget<VornMemoryStatPill>(&card, "memoryFigurePools")->value(), "Kapalı");
    EXPECT_EQ(findWidget<VornMemoryStatPill>(&card, "memoryFigureDiskImages")->label(), "Sanal Disk İmajı");
    EXPECT_EQ(findWidget<VornMemoryStatPill>(&card, "memoryFigureRAMDisk")->value(), "3 donuk");
    summary.swapEncrypted = true;
    // A new summary must be worded in the language set last, not in the one given to the
    // constructor.
    card.setSummary(summary);
    EXPECT_EQ(findWidget<VornMemoryStatPill>(&card, "memoryFigureSwap")->detail(), "31% • Şifreli");
}

TEST(VornVirtualMemoryGaugeCard, NamesFromTheStatusFileStayOnOneLineAndAreNeverMarkup)
{
    test::guiApplication();
    auto summary = everything();
    // A newline and a tab must each turn into a space, and names are joined by a comma. The tags
    // have to come through as plain characters, so a name cannot change how the pill is laid out.
    summary.diskPoolNames = {"<b>pool</b>\nsecond line", "tab\there"};
    summary.ramDiskNames = {"x"};
    VornVirtualMemoryGaugeCard card(summary, VornLanguage::en, VornGlassTokens::accentCyan(), VornSuiteApp::vornDB);
    EXPECT_EQ(findWidget<VornMemoryStatPill>(&card, "memoryFigurePools")->detail(),
              "<b>pool</b> second line, tab here");
}

TEST(VornMemoryGaugeBar, AnyFractionAboveZeroShowsAtLeastFourPointsAndNoneOverflowsTheTrack)
{
    struct Case {
        double fraction;
        qreal fill;
    };
    // On a track of 300 a fraction of 0.5 fills 150. 0.001 would give 0.3 and is raised to 4, and
    // 1.7 is held at 300. Zero, negative and not-a-number fractions fill nothing; NaN is listed
    // because it compares false with every number and can slip past ordinary limits.
    const Case cases[] = {{0.001, 4}, {0, 0}, {-0.2, 0}, {0.5, 150}, {1.7, 300}, {std::nan(""), 0}};
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(VornMemoryGaugeBar::fillWidth(c.fraction, 300), c.fill) << c.fraction;
    }
}

} // namespace
} // namespace vorn
