/*
 * Drives the feedback button, the version badge and the version-and-logs panel as real Qt widgets,
 * with clicks and key presses, and checks what reaches the user, the clipboard, the disk, the
 * session bus or the browser hook. Button tests replace the URL opener with a lambda, so no
 * browser starts. Panel tests share a fixture that writes a log of known content and hands its
 * logger to the view. The panel does its work on a worker thread, so those tests show or click,
 * let the event loop run until the view is no longer busy, and only then read rows, labels or
 * files.
 */
#include "VornKit/Feedback/VornFeedbackService.h"
#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Foundation/VornReleaseLogRecord.h"
#include "VornKit/Platform/HttpURL.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/Qt/VornQtExecutor.h"
#include "VornKit/UI/Feedback/VornFeedbackButton.h"
#include "VornKit/UI/Feedback/VornLogEntryList.h"
#include "VornKit/UI/Feedback/VornVersionAndLogsView.h"
#include "VornKit/UI/Feedback/VornVersionBadge.h"

#include "VornDBApp/PrivateSessionBus.h"
#include "support/TestSupport.h"
#include "support/gui/GuiStallProbe.h"
#include "support/gui/GuiTestApplication.h"
#include "support/gui/IORecorder.h"

#include <QAbstractButton>
#include <QFrame>
#include <QScreen>
#include <QClipboard>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace vorn {
namespace {

// Shared by the tests that use recordingOpener(). It outlives each test, so a test must clear it
// before its click, or it would count addresses left by an earlier one.
std::vector<std::string> recorded;

// Returning true tells the button that a browser took the link, so its failure notice stays out of
// the way. The no-browser test passes its own lambda that returns false instead.
VornFeedbackService::URLOpener recordingOpener()
{
    return [](const std::string &url) {
        recorded.push_back(url);
        return true;
    };
}

TEST(VornFeedbackButtonTest, CompactShowsOnlyTheSymbolAndAClickOpensTheExpectedPage)
{
    // Qt needs an application object before the first widget is constructed, so this call comes
    // first in each plain TEST; the fixture makes it in SetUp().
    test::guiApplication();
    // The base ends in a slash and the expected address below has just one slash before "en", so
    // joining the two must not double it.
    test::ScopedEnv base(VornFeedbackService::baseURLEnvironmentVariable, "https://feedback.test/");
    VornFeedbackButton button("VornDB", VornAppVersion("1.0.0", "100"), VornFeedbackKind::feature, VornLanguage::en,
                              VornFeedbackButtonStyle::compactIcon);
    button.setURLOpener(recordingOpener());
    EXPECT_TRUE(button.text().isEmpty());
    EXPECT_EQ(button.toolTip(), "Listening to you — Report a bug or share an idea");
    // The compact style has no text, so a screen reader would have nothing to read unless the
    // tooltip also serves as the accessible name.
    EXPECT_EQ(button.accessibleName(), button.toolTip());

    recorded.clear();
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    // The system description differs from machine to machine, so the expected value is computed
    // here rather than written out.
    const std::string os = percentEncoded(VornFeedbackService::currentOSDescription(), "-._~");
    ASSERT_EQ(recorded.size(), 1U);
    // The app name arrives in lower case (VornDB becomes vorndb), the language is a path segment,
    // and the build number 100 is not sent.
    EXPECT_EQ(recorded.front(), "https://feedback.test/en/feedback?type=feature&source=desktop_app&os=" + os +
                                    "&app=vorndb&version=1.0.0");
}

TEST(VornFeedbackButtonTest, TurkishPillReadsItsTitleAndTooltip)
{
    test::guiApplication();
    test::ScopedEnv base(VornFeedbackService::baseURLEnvironmentVariable, "https://feedback.test/");
    VornFeedbackButton button("VornDB", VornAppVersion("1.0.0", "100"), VornFeedbackKind::feature, VornLanguage::tr,
                              VornFeedbackButtonStyle::labeledPill);
    EXPECT_EQ(button.text(), "Geri Bildirim & Fikir Gönder");
    EXPECT_EQ(button.toolTip(), "Sizi dinliyoruz — Hata bildir veya fikir paylaş");
}

// With only the built-in placeholder the page is not opened, and the button says how to set the address.
TEST(VornFeedbackButtonTest, WithoutAnAddressItSaysSoInBothLanguagesAndOpensNothing)
{
    test::guiApplication();
    test::TempDir folder;
    test::ScopedEnv base(VornFeedbackService::baseURLEnvironmentVariable, std::nullopt);
    // The settings are a second source for the address. Pointing the config folder at an empty one
    // and then resetting the shared settings keeps an address saved by the user running the tests
    // out of this case.
    test::ScopedEnv config("XDG_CONFIG_HOME", folder.path().string());
    UserDefaults::resetStandard();
    // The premise of the test: if some source still gave an address, the checks after the click
    // would be testing the wrong path, so the test stops here.
    ASSERT_FALSE(VornFeedbackService::isConfigured(std::nullopt));
    EXPECT_FALSE(VornFeedbackService::webFeedbackURL("VornDB", VornAppVersion("1.0.0", "100"), VornFeedbackKind::bug,
                                                     VornLanguage::en, std::nullopt));
    VornFeedbackButton button("VornDB", VornAppVersion("1.0.0", "100"), VornFeedbackKind::feature, VornLanguage::en,
                              VornFeedbackButtonStyle::labeledPill);
    button.setURLOpener(recordingOpener());
    recorded.clear();
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(recorded.empty());
    // The click is answered under the button, at a reading width and on the button's screen, until the
    // user clicks elsewhere.
    auto *notice = button.findChild<QFrame *>("feedbackNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->findChild<QLabel *>("feedbackNoticeText")->text().toStdString(),
              VornFeedbackService::missingAddressText(VornLanguage::en));
    EXPECT_LE(notice->width(), 400);
    EXPECT_TRUE(button.screen()->availableGeometry().contains(notice->frameGeometry()));
    // Both sides are in screen coordinates: mapToGlobal turns the button's bottom edge into a
    // screen position, and the notice must start at that height or lower, so it never covers the
    // button.
    EXPECT_GE(notice->y(), button.mapToGlobal(QPoint(0, button.height())).y());
    notice->hide();
    EXPECT_TRUE(button.toolTip().contains("No address is configured for the feedback page."));
    EXPECT_TRUE(button.toolTip().contains("HALVANON_FEEDBACK_BASE_URL"));
    // The reserved .invalid domain never resolves, so showing such an address to the user would
    // only mislead.
    EXPECT_FALSE(button.toolTip().contains(".invalid"));
    // The button already exists, so this checks that a language change rewrites the tooltip in
    // place, including the part about the missing address.
    button.setLanguage(VornLanguage::tr);
    EXPECT_TRUE(button.toolTip().contains("Geri bildirim sayfası için bir adres ayarlanmamış."));
    // Drops the settings made while the config folder pointed at this test's own directory, so
    // that later tests do not go on using them.
    UserDefaults::resetStandard();
}

// With an address but no browser to take the link, the click says so and gives the link to open by hand.
TEST(VornFeedbackButtonTest, WithNoBrowserItGivesTheLinkInBothLanguages)
{
    test::guiApplication();
    test::ScopedEnv base(VornFeedbackService::baseURLEnvironmentVariable, "https://feedback.test/");
    VornFeedbackButton button("VornDB", VornAppVersion("1.0.0", "100"), VornFeedbackKind::bug, VornLanguage::tr,
                              VornFeedbackButtonStyle::labeledPill);
    std::vector<std::string> tried;
    button.setURLOpener([&](const std::string &url) {
        tried.push_back(url);
        return false;
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(tried.size(), 1U);
    auto *notice = button.findChild<QFrame *>("feedbackNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    const QString text = notice->findChild<QLabel *>("feedbackNoticeText")->text();
    EXPECT_TRUE(text.startsWith("Geri bildirim sayfasını hiçbir web tarayıcısı açamadı.")) << text.toStdString();
    // The notice must end with the very address handed to the opener, query included, so that
    // opening it by hand leads to the same page the click would have.
    EXPECT_TRUE(text.endsWith(QString::fromStdString(tried.front()))) << text.toStdString();
    EXPECT_EQ(VornFeedbackService::browserFailedText("https://x.test/", VornLanguage::en),
              "No web browser could open the feedback page. Open this address in one: https://x.test/");
    notice->hide();
}

TEST(VornVersionBadgeTest, BuildFollowsOnlyWhenAskedFor)
{
    test::guiApplication();
    EXPECT_EQ(VornVersionBadge(VornAppVersion("2.4.1", "318"), false).text(), "v2.4.1");
    EXPECT_EQ(VornVersionBadge(VornAppVersion("2.4.1", "318"), true).text(), "v2.4.1 (318)");
}

// A logger over a temp folder whose current file holds 20 debug/info entries, then 130 warn-or-error ones.
class VersionAndLogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::guiApplication();
        std::filesystem::create_directories(folder.path() / "logs");
        // The lines are written straight to the file rather than through the logger, so ids,
        // levels and order are fixed. Entries 20 to 149 alternate warn (even) and error (odd), 65
        // of each. All share one timestamp, so only the position in the file tells which is newer.
        // The stream closes when SetUp() returns, before a panel can read the file.
        std::ofstream out(logger.currentLogFileURL());
        for (int i = 0; i < 150; ++i) {
            const VornLogLevel level = i < 20 ? (i % 2 == 0 ? VornLogLevel::debug : VornLogLevel::info)
                                              : (i % 2 == 0 ? VornLogLevel::warn : VornLogLevel::error);
            const nlohmann::json line{{"id", "ID-" + std::to_string(i)},
                                      {"timestamp", "2026-03-01T12:34:56.250Z"},
                                      {"level", std::string(rawValue(level))},
                                      {"category", "test"},
                                      {"message", "m" + std::to_string(i)},
                                      {"version", "1.0.0"},
                                      {"build", "100"}};
            out << line.dump() << '\n';
        }
    }

    // The panel's worker reads through the logger: it ends before the logger goes.
    void TearDown() override { EXPECT_TRUE(VornQtExecutor::waitForDone(std::chrono::seconds(10))); }

    // Must stay above the logger: members are initialised in declaration order and the logger's
    // path is built from this folder. Destruction runs the other way, so the logger goes before
    // its folder.
    test::TempDir folder;
    VornAppLogger logger{"VornDB", folder.path() / "logs", VornAppLogger::defaultMaxFileBytes, 5, {}};
};

// The log rows on show: those of the panel's item view (a rebuilt panel leaves its old view hidden).
VornLogEntryList *entryList(const QWidget &view)
{
    for (auto *list : view.findChildren<VornLogEntryList *>("logEntryList")) {
        // isVisibleTo asks whether the list would show if the panel did, so the answer does not
        // depend on the panel's own window being visible. With no such list the result is null.
        if (list->isVisibleTo(&view)) {
            return list;
        }
    }
    return nullptr;
}

int rowCount(const QWidget &view)
{
    const VornLogEntryList *list = entryList(view);
    // A panel without a visible list counts as zero rows, which lets tests check an emptied log
    // without caring whether the list is gone or merely empty.
    return list != nullptr ? list->model()->rowCount() : 0;
}

QString shownInRow(const QWidget &view, int row, int role)
{
    // Needs a visible list, so callers first assert that there are entries or rows. The text is
    // read from the model, not from the painted pixels.
    return entryList(view)->model()->index(row, 0).data(role).toString();
}

// Until what the panel handed to its worker has come back.
bool settled(const VornVersionAndLogsView &view)
{
    // qWaitFor keeps the event loop running while it waits; a plain sleep would block the GUI
    // thread on which the worker's results are taken in. It gives false after ten seconds.
    return QTest::qWaitFor([&] { return !view.isBusy(); }, 10000);
}

// mouseClick delivers the event before it returns, so the view must already be busy on the next
// line; a button that did its work directly on the GUI thread would fail there. A failed ASSERT in
// this helper leaves only the helper, and the calling test goes on.
void clickAndSettle(VornVersionAndLogsView &view, const char *button)
{
    QTest::mouseClick(view.findChild<QAbstractButton *>(button), Qt::LeftButton);
    ASSERT_TRUE(view.isBusy()) << button << ": the work goes to the worker";
    ASSERT_TRUE(settled(view)) << button;
}

TEST_F(VersionAndLogsTest, LevelFilterCopyAndClearWorkOnTheRealLog)
{
    VornVersionAndLogsView view("VornDB", VornAppVersion("1.0.0", "100"), logger, VornProductPalette::deepIndigo,
                                VornLanguage::en, {}, {});
    view.resize(820, 640);
    view.show();
    ASSERT_TRUE(settled(view));
    // The panel shows the newest 120 of the 150 entries, newest first: m149 down to m30.
    EXPECT_EQ(rowCount(view), 120);
    EXPECT_EQ(view.entries().front().message, "m149");

    // The level is a minimum, so Warn keeps errors as well. Of the 130 matches the newest 120 are
    // shown, and 149 - 119 = 30 makes m30 the last.
    clickAndSettle(view, "levelWarn");
    ASSERT_EQ(view.entries().size(), 120U);
    EXPECT_EQ(view.entries().front().message, "m149");
    EXPECT_EQ(view.entries().back().message, "m30");
    EXPECT_EQ(shownInRow(view, 0, VornLogEntryList::timeRole), "12:34:56");

    clickAndSettle(view, "levelError");
    // The odd entries from 21 to 149 make 65. Filtering only the 120 newest entries (30 to 149)
    // would leave 60, so this number shows that the filter is applied before the limit.
    EXPECT_EQ(view.entries().size(), 65U);
    for (const auto &entry : view.entries()) {
        EXPECT_EQ(entry.level, VornLogLevel::error);
    }
    // Back to Warn, because Copy exports at the level currently chosen and the comparison below
    // asks the logger for warn.
    clickAndSettle(view, "levelWarn");

    auto *copy = view.findChild<QAbstractButton *>("copyLogsButton");
    clickAndSettle(view, "copyLogsButton");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), logger.exportPlainText(250, VornLogLevel::warn));
    EXPECT_EQ(copy->text(), "Copied");

    // A rolled-over log file beside the current one: Clear has to remove this as well, or old
    // entries would survive it.
    test::writeFile(logger.currentLogFileURL().string() + ".1", "old\n");
    clickAndSettle(view, "clearLogsButton");
    EXPECT_FALSE(std::filesystem::exists(logger.currentLogFileURL()));
    EXPECT_FALSE(std::filesystem::exists(logger.currentLogFileURL().string() + ".1"));
    EXPECT_EQ(rowCount(view), 0);
    ASSERT_NE(view.findChild<QLabel *>("noLogEntriesText"), nullptr);
    EXPECT_EQ(copy->text(), "Copied");
}

// Long log lines: each row shows a bounded preview with the line's size, so showing the panel keeps the GUI
// thread free; the whole line stays on the clipboard.
TEST_F(VersionAndLogsTest, LongLogLinesArePreviewedWithoutStallingAndCopiedWhole)
{
    // Drops the 150 entries from SetUp() so that the ten long ones are the whole log. The folder
    // is then created again if needed, since an ofstream does not create directories.
    logger.clear();
    std::filesystem::create_directories(folder.path() / "logs");
    std::string longMessage;
    // Each pass adds at most 24 bytes, so the text ends just above 150,000 bytes, which the
    // caption rounds to 150.0 KB in units of 1000. The Turkish letters take two bytes each, so
    // byte counts and character counts differ.
    while (longMessage.size() < 150'000) {
        longMessage += "çalışan sorgu " + std::to_string(longMessage.size()) + " ";
    }
    {
        std::ofstream out(logger.currentLogFileURL());
        // The leading digit names the line. With the newest first, row r holds the message that
        // starts with 9 - r, which the checks on rows 0 and 3 rely on.
        for (int i = 0; i < 10; ++i) {
            out << nlohmann::json{{"id", "ID-long-" + std::to_string(i)},
                                  {"timestamp", "2026-03-01T12:34:56.250Z"},
                                  {"level", "info"},
                                  {"category", "test"},
                                  {"message", std::to_string(i) + longMessage},
                                  {"version", "1.0.0"},
                                  {"build", "100"}}
                       .dump()
                << '\n';
        }
    }
    VornVersionAndLogsView view("VornDB", VornAppVersion("1.0.0", "100"), logger, VornProductPalette::deepIndigo,
                                VornLanguage::en, {}, {});
    view.resize(820, 640);
    test::GuiStallProbe probe;
    QElapsedTimer quiet;
    // Until the rows are in and the window has had time to lay them out and paint them.
    const long before = test::residentKiB();
    test::resetPeakResident();
    // The condition is polled until it holds. It first waits for the ten rows, starts the timer
    // once when they are in, and is met only after 300 ms more, so a slow layout or paint falls
    // inside the measured time.
    const auto stall = probe.measure([&] { view.show(); },
                                     [&] {
                                         if (view.isBusy() || view.entries().size() != 10U) {
                                             return false;
                                         }
                                         if (!quiet.isValid()) {
                                             quiet.start();
                                         }
                                         return quiet.elapsed() > 300;
                                     });
    EXPECT_LT(stall, vorn::test::GuiStallProbe::answeringBound) << "showing ten log lines of 150 kB";
    // The bound is 450 + 204,800 = 205,250 KiB, about 200 MiB, for a log of roughly 1.5 MB. The
    // baseline is taken before the peak is reset, so only growth caused by showing the panel
    // counts.
    EXPECT_LT(test::peakResidentKiB() - before, 3 * 150 + 200 * 1024) << "KiB more at the peak";
    ASSERT_EQ(rowCount(view), 10);
    const QString shown = shownInRow(view, 0, Qt::DisplayRole);
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8("9çalışan sorgu")));
    // Measured in UTF-8 bytes, since the limit is in bytes; the length of a QString counts UTF-16
    // units and would come out smaller for this text.
    EXPECT_LE(std::size_t(shown.toUtf8().size()), VornLogEntryList::previewBytes) << "a bounded preview";
    EXPECT_EQ(shownInRow(view, 0, VornLogEntryList::cutCaptionRole), "Showing 512 B of 150.0 KB");
    view.setLanguage(VornLanguage::tr);
    // Checked without waiting: a language change must keep the loaded rows on show. The caption
    // follows the language down to the decimal comma.
    ASSERT_EQ(rowCount(view), 10);
    EXPECT_EQ(shownInRow(view, 0, VornLogEntryList::cutCaptionRole),
              QString::fromUtf8("150,0 KB'ın 512 B'ı gösteriliyor"));

    // The whole line of the row the user picked, with Ctrl+C.
    VornLogEntryList *list = entryList(view);
    list->setFocus();
    // Row 3 is the entry that starts with 6, as 9 - 3 = 6. The clipboard is emptied next, so that
    // only this key press can supply the expected text.
    list->setCurrentIndex(list->model()->index(3, 0));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "6" + longMessage);
}

TEST_F(VersionAndLogsTest, ALineTornInsideACharacterHidesOnlyItself)
{
    {
        // Appended after the 150 entries of SetUp(), so these are the newest.
        std::ofstream out(logger.currentLogFileURL(), std::ios::app | std::ios::binary);
        for (int i = 150; i < 300; ++i) {
            const nlohmann::json line{{"id", "ID-" + std::to_string(i)},
                                      {"timestamp", "2026-03-01T12:34:56.250Z"},
                                      {"level", "error"},
                                      {"category", "test"},
                                      {"message", "m" + std::to_string(i) + " çalışan"},
                                      {"version", "1.0.0"},
                                      {"build", "100"}};
            std::string text = line.dump();
            if (i == 250) {
                // dump() writes the letter as its two UTF-8 bytes, and keeping one byte past its
                // start leaves half a character and unclosed JSON. The newline is still written,
                // so the damage ends with this line.
                text.resize(text.find("ç") + 1); // a crash cut the write inside a two-byte character
            }
            out << text << '\n';
        }
    }
    VornVersionAndLogsView view("VornDB", VornAppVersion("1.0.0", "100"), logger, VornProductPalette::deepIndigo,
                                VornLanguage::en, {}, {});
    view.resize(820, 640);
    view.show();
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(view.findChild<QLabel *>("noLogEntriesText"), nullptr);
    EXPECT_EQ(rowCount(view), 120);
    ASSERT_EQ(view.entries().size(), 120U);
    EXPECT_EQ(view.entries().front().message, "m299 çalışan");
    // Row k holds m(299 - k) down to m251 at row 48. Entry 250 is missing, so row 49 holds m249.
    // There are still 120 rows, so the torn line does not use up a place.
    EXPECT_EQ(view.entries().at(48).message, "m251 çalışan");
    EXPECT_EQ(view.entries().at(49).message, "m249 çalışan") << "the torn line is skipped, its neighbours kept";
}

TEST_F(VersionAndLogsTest, CopyingAnEmptyLogEmptiesTheClipboardAndReadsCopied)
{
    logger.clear();
    ASSERT_EQ(logger.exportPlainText(250, VornLogLevel::debug), "");
    VornVersionAndLogsView view("VornDB", VornAppVersion("1.0.0", "100"), logger, VornProductPalette::deepIndigo,
                                VornLanguage::en, {}, {});
    view.show();
    ASSERT_TRUE(settled(view));
    // Without old text on the clipboard, a Copy that did nothing for an empty log would pass
    // unnoticed.
    QGuiApplication::clipboard()->setText("left over from before");
    clickAndSettle(view, "copyLogsButton");
    EXPECT_EQ(view.findChild<QAbstractButton *>("copyLogsButton")->text(), "Copied");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

// A file manager on the bus that records what it is asked to show.
class FileManagerRecorder : public QDBusVirtualObject {
public:
    QStringList shown;
    // Returning true tells Qt the call was dealt with, so the reply has to be sent here by hand.
    // False leaves other calls to Qt's own error answer.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() == "org.freedesktop.FileManager1" && message.member() == "ShowItems") {
            // The first argument of ShowItems is the list of URIs; the startup id that follows it
            // is not recorded.
            shown += message.arguments().value(0).toStringList();
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    QString introspect(const QString &) const override { return {}; }
};

TEST_F(VersionAndLogsTest, FolderAsksTheFileManagerToShowTheLogFile)
{
    // A bus of its own keeps the test away from the desktop's real file manager and leaves the
    // well-known name free to claim.
    const vorndb::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    QDBusConnection fileManager = bus.connect("-filemanager");
    FileManagerRecorder recorder;
    // The object is registered before the name is claimed, so a caller that finds the service also
    // finds the object behind it.
    ASSERT_TRUE(fileManager.registerVirtualObject("/org/freedesktop/FileManager1", &recorder));
    ASSERT_TRUE(fileManager.registerService("org.freedesktop.FileManager1"));

    VornVersionAndLogsView view("VornDB", VornAppVersion("1.0.0", "100"), logger, VornProductPalette::deepIndigo,
                                VornLanguage::en, {}, {});
    view.setFileManagerBus(bus.connect("-panel"));
    view.show();
    QTest::mouseClick(view.findChild<QAbstractButton *>("logFolderButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.shown.isEmpty(); }, 5000));
    // The interface takes URIs, so the log's path must arrive as a file URL. It names the file
    // itself, not its folder, so that the file manager can point it out.
    EXPECT_EQ(recorder.shown,
              QStringList{QUrl::fromLocalFile(QString::fromStdString(logger.currentLogFileURL().string())).toString()});
    // The recorder is destroyed before the connection, being declared after it, so it is taken off
    // the bus first.
    fileManager.unregisterObject("/org/freedesktop/FileManager1");
}

// What a desktop without a file manager on the bus gets: the log folder opened by xdg-open.
TEST_F(VersionAndLogsTest, FolderWithoutAFileManagerServiceOpensTheLogFolder)
{
    const vorndb::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    // Put in front, this folder's xdg-open is found before the system's; the rest of PATH stays
    // for whatever else has to be run.
    test::ScopedEnv path("PATH", std::string(VORN_XDG_OPEN_STANDIN_DIR) + ":" + std::getenv("PATH"));
    const std::string folderShown = std::filesystem::absolute(logger.currentLogFileURL().parent_path()).string();
    const std::vector<std::pair<std::string, std::optional<QDBusConnection>>> desktops{
        {"a session bus where nobody owns the file manager's name", bus.connect("-nofilemanager")},
        {"no session bus at all", QDBusConnection(QStringLiteral("vorn-never-connected"))},
    };
    for (const auto &[desktop, connection] : desktops) {
        // A new folder for each case, so the second cannot pass on the record left by the first.
        test::TempDir record;
        test::ScopedEnv recordEnv("VORN_XDG_OPEN_RECORD", record.path().string());
        VornVersionAndLogsView view("VornDB", VornAppVersion("1.0.0", "100"), logger, VornProductPalette::deepIndigo,
                                    VornLanguage::en, {}, {});
        view.setFileManagerBus(*connection);
        view.show();
        QTest::mouseClick(view.findChild<QAbstractButton *>("logFolderButton"), Qt::LeftButton);
        const auto opened = [&] {
            std::vector<std::filesystem::path> found;
            for (const auto &entry : std::filesystem::directory_iterator(record.path())) {
                // A file still named .tmp does not count, so the wait goes on until a record has
                // its final name.
                if (entry.path().filename().string().starts_with("args-") && entry.path().extension() != ".tmp") {
                    found.push_back(entry.path());
                }
            }
            return found;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened().empty(); }, 10000)) << desktop;
        const auto runs = opened();
        ASSERT_EQ(runs.size(), 1U) << desktop;
        EXPECT_EQ(test::readFile(runs.front()), folderShown + "\n") << desktop;
    }
}

TEST(VornVersionAndLogsViewTest, TimeOfDayFollowsTheFirstT)
{
    const std::vector<std::pair<std::string, QString>> cases{
        {"2026-03-01T12:34:56.250Z", "12:34:56"}, {"2026-03-01 12:34:56", "2026-03-"}, {"abcT12", "12"}};
    for (const auto &[timestamp, shown] : cases) {
        EXPECT_EQ(VornVersionAndLogsView::timeOfDay(timestamp), shown) << timestamp;
    }
}

TEST_F(VersionAndLogsTest, ReleaseHistoryListsTheAppsRecordsNewestFirstInTheLanguageChain)
{
    test::TempDir resources;
    {
        std::ofstream out(resources.path() / "release-log.jsonl");
        const auto record = [](std::string app, std::string version, std::map<std::string, std::string> summaries) {
            VornReleaseLogRecord r;
            // The middle digit of the version becomes the month, so 1.3.0 is dated 2026-03-01 and
            // a higher version is newer. This must run before version is moved from below.
            r.timestamp = "2026-0" + version.substr(2, 1) + "-01T00:00:00Z";
            r.app = std::move(app);
            r.toVersion = std::move(version);
            r.summary = "plain";
            r.summaryI18n = std::move(summaries);
            return nlohmann::json(r).dump();
        };
        // The app name is matched without regard to case, so vorndb and VornDB both count and
        // "other" is left out. The file runs from oldest to newest, the reverse of the expected
        // order.
        out << record("vorndb", "1.1.0", {{"en", "english"}}) << '\n'
            << record("other", "1.2.0", {}) << '\n'
            << record("VornDB", "1.3.0", {{"pt-BR", "brasil"}, {"en", "english"}}) << '\n';
    }
    // No record has a pt-PT summary. The 1.3.0 record falls back to its pt-BR text ahead of
    // English, and 1.1.0 has only English to offer; the untranslated "plain" is used for neither.
    VornVersionAndLogsView view("VornDB", VornAppVersion("1.3.0", "103"), logger, VornProductPalette::deepIndigo,
                                *VornLanguage::fromRawValue("pt-PT"), {}, {});
    // Set before show(), because showing the panel is what starts the reading.
    view.setReleaseResourceDirectory(resources.path());
    view.show();
    ASSERT_TRUE(settled(view));
    ASSERT_EQ(view.releases().size(), 2U);
    EXPECT_EQ(view.releases()[0].toVersion, "1.3.0");
    const auto summaries = view.findChildren<QLabel *>("releaseSummary");
    ASSERT_EQ(summaries.size(), 2);
    EXPECT_EQ(summaries[0]->text(), "brasil");
    EXPECT_EQ(summaries[1]->text(), "english");
}

// A log line, a release note and a category are text from outside: each label shows it as written.
TEST_F(VersionAndLogsTest, LogLinesAndReleaseNotesThatLookLikeMarkupShowAsWritten)
{
    const std::string markup = "a<b and c>d <img src=x>";
    {
        // Appended, so this becomes the newest entry and therefore row 0.
        std::ofstream out(logger.currentLogFileURL(), std::ios::app);
        out << nlohmann::json{{"id", "ID-markup"}, {"timestamp", "2026-03-01T12:34:57.000Z"},
                              {"level", "error"},  {"category", "<i>db</i>"},
                              {"message", markup}, {"version", "1.0.0"},
                              {"build", "100"}}
                   .dump()
            << '\n';
    }
    test::TempDir resources;
    {
        VornReleaseLogRecord record;
        record.timestamp = "2026-03-01T00:00:00Z";
        record.app = "vorndb";
        record.toVersion = "1.0.0";
        record.summary = "<a href=\"https://x.test\">link</a> & <b>bold</b>";
        record.details = {"<img src=x>"};
        std::ofstream(resources.path() / "release-log.jsonl") << nlohmann::json(record).dump() << '\n';
    }
    VornVersionAndLogsView view("VornDB", VornAppVersion("1.0.0", "100"), logger, VornProductPalette::deepIndigo,
                                VornLanguage::en, {}, {});
    view.setReleaseResourceDirectory(resources.path());
    view.show();
    ASSERT_TRUE(settled(view));
    ASSERT_FALSE(view.entries().empty());
    ASSERT_EQ(view.entries().front().message, markup);
    const auto plainLabel = [&](const QString &text) {
        for (const QLabel *label : view.findChildren<QLabel *>()) {
            if (label->text() == text) {
                // text() returns the source string whether or not tags are rendered, so only the
                // format tells. A QLabel left on its default would guess, and could draw these
                // strings as rich text.
                return label->textFormat() == Qt::PlainText;
            }
        }
        ADD_FAILURE() << "no label reads " << text.toStdString();
        return false;
    };
    const std::vector<QString> shown{"<a href=\"https://x.test\">link</a> & <b>bold</b>", "• <img src=x>"};
    for (const QString &text : shown) {
        EXPECT_TRUE(plainLabel(text)) << text.toStdString();
    }
    // The log rows are painted as plain text from what their model holds: the texts as written.
    EXPECT_EQ(shownInRow(view, 0, Qt::DisplayRole), QString::fromStdString(markup));
    EXPECT_EQ(shownInRow(view, 0, VornLogEntryList::categoryRole), "[<i>db</i>]");
}

// Showing the panel, changing the filter, Copy, Clear and Folder read and write the log on the worker only.
TEST_F(VersionAndLogsTest, ThePanelLeavesTheGuiThreadFreeOfFileWork)
{
    test::TempDir resources;
    test::writeFile(resources / "release-log.jsonl", "");
    // A program has its settings read by the time it shows the panel (the studio on a worker, at its start);
    // the panel's feedback button asks them for the page's address.
    UserDefaults::resetStandard();
    (void)UserDefaults::standard().value(VornFeedbackService::baseURLDefaultsKey);
    // Created after the settings have been read, so that this read is not held against the panel.
    const test::IORecorder io;
    VornVersionAndLogsView view("VornDB", VornAppVersion("1.0.0", "100"), logger, VornProductPalette::deepIndigo,
                                VornLanguage::en, {}, {});
    view.setReleaseResourceDirectory(resources.path());
    // With no bus to ask, the Folder button takes the xdg-open route, which is covered by the same
    // check.
    view.setFileManagerBus(QDBusConnection(QStringLiteral("vorn-never-connected")));
    test::ScopedEnv path("PATH", std::string(VORN_XDG_OPEN_STANDIN_DIR) + ":" + std::getenv("PATH"));
    test::TempDir record;
    test::ScopedEnv recordEnv("VORN_XDG_OPEN_RECORD", record.path().string());
    view.show();
    ASSERT_TRUE(settled(view));
    // Clear comes last, since the steps before it need a log to read. Each click settles before
    // the next, which keeps the reads countable: one at showing, two for the filters, one for Copy
    // and one after Clear.
    for (const char *button : {"levelError", "levelAll", "copyLogsButton", "logFolderButton", "clearLogsButton"}) {
        clickAndSettle(view, button);
    }
    EXPECT_EQ(rowCount(view), 0);
    const auto onGui = io.onGuiThread();
    EXPECT_TRUE(onGui.empty()) << test::IORecorder::describe(onGui);
    const auto logFile = [&](const std::string &what) { return what == logger.currentLogFileURL().native(); };
    // The release log once, the log at showing, at each filter, for Copy and after the Clear; the Clear itself.
    EXPECT_EQ(io.count(IOProbe::Kind::fileRead, logFile), 5U) << test::IORecorder::describe(io.events());
    EXPECT_EQ(io.count(IOProbe::Kind::fileRead), 6U) << test::IORecorder::describe(io.events());
    // Of all these steps only Clear may change the log, so one write is expected.
    EXPECT_EQ(io.count(IOProbe::Kind::fileWrite, logFile), 1U) << test::IORecorder::describe(io.events());
}

TEST_F(VersionAndLogsTest, BadgeButtonOpensThePanelAndEscapeClosesIt)
{
    for (const auto &[language, tip] :
         {std::pair{VornLanguage::en, QString("Version v1.0.0 (100) — Click to view Release History & Logs")},
          std::pair{VornLanguage::tr, QString("Sürüm v1.0.0 (100) — Sürüm Geçmişi ve Logları görmek için tıklayın")}}) {
        QWidget window;
        auto *button = new VornVersionBadgeButton("VornDB", VornAppVersion("1.0.0", "100"), &logger,
                                                  VornProductPalette::deepIndigo, language, false, true, &window);
        window.show();
        // The badge leaves the build out while the tooltip still gives it, so the full version
        // remains within reach.
        EXPECT_EQ(button->findChild<VornVersionBadge *>()->text(), "v1.0.0");
        EXPECT_EQ(button->badgeButton()->toolTip(), tip);
        ASSERT_NE(button->feedbackButton(), nullptr);
        // The second round shows that a click after closing opens a dialog again. The QPointer
        // turns null only when the dialog is deleted, so merely hiding it on Escape would time out
        // below.
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(button->badgeButton(), Qt::LeftButton);
            QPointer<QDialog> dialog = button->dialog();
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->windowTitle().endsWith(language == VornLanguage::en ? "VornDB · Version & Logs"
                                                                                    : "VornDB · Sürüm & Loglar"));
            EXPECT_GE(dialog->minimumWidth(), 720);
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));
            // The key goes to the panel inside, so the panel must let Escape through to the
            // dialog. The test waits only for the dialog to be visible, so it may close while the
            // worker is still reading.
            QTest::keyClick(dialog->findChild<VornVersionAndLogsView *>(), Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog == nullptr; }, 5000));
        }
    }
}

TEST(VornVersionBadgeButtonTest, ButtonsWithoutALoggerShareTheAppsLogger)
{
    test::guiApplication();
    VornVersionBadgeButton one("VornFeedbackTestApp", VornAppVersion("1.0.0", "100"), nullptr,
                               VornProductPalette::deepIndigo, VornLanguage::en, false, false);
    VornVersionBadgeButton two("VornFeedbackTestApp", VornAppVersion("1.0.0", "100"), nullptr,
                               VornProductPalette::deepIndigo, VornLanguage::en, true, false);
    // Comparing addresses proves that both buttons use one logger object and not two writing to
    // the same files.
    EXPECT_EQ(&one.logger(), &two.logger());
    EXPECT_EQ(one.feedbackButton(), nullptr);
}

} // namespace
} // namespace vorn
