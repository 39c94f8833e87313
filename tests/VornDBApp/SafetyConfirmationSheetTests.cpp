// The Safety Guard sheet over a real view model and real SQLite files: what it shows, and that only a
// deliberate act on "Execute Anyway" runs the held-back statement.
#include "VornDB/App/DBStudioWindowController.h"
#include "VornDB/App/VornDBAppDelegate.h"
#include "VornDB/StudioTestSupport.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/SafetyConfirmationSheet.h"
#include "VornDBApp/GuiApplication.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace vorndb::test {
namespace {

namespace fs = std::filesystem;
using vorn::test::findWidget;

// Rows of `table`, read with the SQLite library itself rather than through the studio.
int rowCount(const fs::path &file, const std::string &table)
{
    // Gives -1 for a missing file, a missing table or a database too busy to read. No test expects
    // -1, so a failed read is never taken for an emptied table, and a polling caller simply tries
    // again.
    sqlite3 *raw = nullptr;
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite may hand back a handle even when opening fails, and that handle still has to be
        // closed. Closing null does nothing.
        sqlite3_close(raw);
        return -1;
    }
    // Closes the connection on each return below. The statement has to be finalized first, because
    // sqlite3_close refuses a connection that still has open statements.
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, sqlite3_close);
    sqlite3_stmt *statement = nullptr;
    // A table name cannot be a bound parameter, so it is joined into the text. When preparing
    // fails the statement stays null and there is nothing to finalize.
    if (sqlite3_prepare_v2(raw, ("SELECT count(*) FROM " + table).c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return -1;
    }
    const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    return count;
}

// Collects the labels at any depth below the sheet, in the order findChildren gives them, so
// comparing with expected() checks the order of the reasons as well as their wording.
QStringList reasonTexts(QWidget *sheet)
{
    QStringList texts;
    for (const auto *label : sheet->findChildren<QLabel *>("safetyReason")) {
        texts << label->text();
    }
    return texts;
}

// Decodes the reasons as UTF-8, which keeps Turkish letters intact when they are compared with
// label texts.
QStringList expected(const std::vector<std::string> &reasons)
{
    QStringList texts;
    for (const auto &reason : reasons) {
        texts << QString::fromStdString(reason);
    }
    return texts;
}

// The sheet the studio's own presenter shows over `window` while a confirmation is pending.
QDialog *shownSheet(DBStudioViewModel &model, QWidget *window)
{
    // With nothing held no sheet can be due, so this fails at once instead of sitting through the
    // wait below.
    if (!model.guard().held()) {
        return nullptr;
    }
    QDialog *dialog = nullptr;
    // Searches again on each poll because the sheet may appear only once events run. A sheet
    // closed earlier can still be a child of the window until it is deleted, so hidden candidates
    // are passed over.
    const bool shown = QTest::qWaitFor([&] {
        for (auto *candidate : window->findChildren<QDialog *>("safetyConfirmationSheet")) {
            dialog = candidate->isVisible() ? candidate : dialog;
        }
        return dialog != nullptr;
    });
    // An exposed window is required because the callers go on to send it keys and clicks. Null
    // covers both a sheet that never appeared and one that was never exposed.
    return shown && QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
}

// The studio as launched, its folders in a temporary place, connected to a production SQLite file.
struct LaunchedStudio {
    // The members are initialised before this body runs, so the XDG folders already point into the
    // temporary directory when the delegate launches the application.
    LaunchedStudio()
    {
        ensureGuiApplication();
        makeDatabase(file, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);"
                           "INSERT INTO t (name) VALUES ('a'), ('b'), ('c');");
        delegate = std::make_unique<VornDBAppDelegate>();
        delegate->applicationDidFinishLaunching();
    }
    ~LaunchedStudio()
    {
        // Dropped by hand so that the studio is gone before the language is put back, and while
        // its folders and environment variables still exist.
        delegate.reset();
        vorn::VornLanguage::setCurrent(languageBefore);
    }

    QMainWindow *window() const { return delegate->windowController()->window(); }

    // Declared first because the paths below are built from it. Destruction runs in reverse, so
    // the environment is restored before the directory goes.
    vorn::test::TempDir dir;
    vorn::test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    vorn::test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    vorn::test::ScopedEnv cache{"XDG_CACHE_HOME", (dir / "cache").string()};
    // Read before the launch, so whatever language the launch or a test sets is undone afterwards.
    vorn::VornLanguage languageBefore = vorn::VornLanguage::current();
    fs::path file = dir / "prod.sqlite";
    std::unique_ptr<VornDBAppDelegate> delegate;
};

// Takes the whole path twice over one unfiltered DELETE: the first pass ends with Escape and must
// leave all three rows, the second ends with a click and must leave none.
TEST(SafetyConfirmationSheet, CtrlReturnOnProductionRaisesTheGuardAndOnlyAClickRunsTheDelete)
{
    LaunchedStudio studio;
    auto &model = studio.delegate->viewModel();
    const auto profile = sqliteProfile("Ledger", studio.file, EnvironmentTag::production);
    model.connections().saveConnection(profile, std::nullopt, false);
    ASSERT_TRUE(runToCompletion([&](auto done) { model.connections().connect(profile, std::move(done)); }));
    ASSERT_EQ(model.connections().activeConnectionID(), profile.id);
    model.context().setWorkspaceMode(WorkspaceMode::sql);
    model.workbench().addQueryTab(std::nullopt, "DELETE FROM t");
    QMainWindow *window = studio.window();
    ASSERT_NE(window, nullptr);
    // Still active: the header and centre rebuilt on connecting flashed no window of their own.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    // Checked with no wait in between, so the guard has to be raised before the key press returns.
    ASSERT_TRUE(model.guard().held().has_value()) << "Ctrl+Return did not reach the guard";
    QDialog *dialog = shownSheet(model, window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->size(), QSize(560, 390));
    auto *sheet = findWidget<SafetyConfirmationSheet>(dialog, "safetyConfirmationSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(findWidget<QLabel>(sheet, "safetyTitle")->text(), "Safety Guard Warning");
    EXPECT_EQ(findWidget<QLabel>(sheet, "safetyLevel")->text(), "DESTRUCTIVE");
    EXPECT_EQ(findWidget<QLabel>(sheet, "safetyLevel")->palette().color(QPalette::WindowText),
              vorn::VornGlassTokens::danger());
    EXPECT_EQ(findWidget<QWidget>(sheet, "safetyEnvironmentBadge")->accessibleName(), "PROD");
    // Read only while the action is pending; the Escape further down empties held().
    const auto &assessment = model.guard().held()->assessment;
    ASSERT_FALSE(assessment.reasonsEN.empty());
    EXPECT_EQ(reasonTexts(sheet), expected(assessment.reasonsEN));
    EXPECT_EQ(findWidget<QPlainTextEdit>(sheet, "safetySQL")->toPlainText(), "DELETE FROM t");
    // Focus starts on Cancel, so a stray key lands on the harmless button. The key presses below
    // go to whichever widget has focus.
    ASSERT_EQ(QApplication::focusWidget(), sheet->cancelButton());

    // Return runs nothing; Escape cancels.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Qt reports the keypad's Enter as a different key from Return, so each is tried.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(model.guard().held().has_value());
    EXPECT_TRUE(dialog->isVisible());
    // Closing may delete the dialog, which would leave the plain pointer dangling. The tracked one
    // turns null, and the wait below accepts either deleted or hidden.
    const QPointer<QDialog> first(dialog);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(model.guard().held().has_value());
    QTRY_VERIFY(first.isNull() || !first->isVisible());
    // Gives anything the keys may have queued a chance to run before the rows are counted.
    QApplication::processEvents();
    EXPECT_EQ(rowCount(studio.file, "t"), 3);

    window->activateWindow(); // as a window manager does once the sheet is gone; offscreen has none
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    dialog = shownSheet(model, window);
    ASSERT_NE(dialog, nullptr);
    auto *execute = findWidget<QAbstractButton>(dialog, "safetyExecuteButton");
    ASSERT_NE(execute, nullptr);
    EXPECT_EQ(execute->text(), "Execute Anyway");
    QTest::mouseClick(execute, Qt::LeftButton);
    EXPECT_FALSE(model.guard().held().has_value());
    // The guard is emptied by the click itself, but the statement may finish later, so the row
    // count is polled.
    EXPECT_TRUE(waitUntil([&] { return rowCount(studio.file, "t") == 0; }));
}

// The widgets' application, made before the fixture would make a core one.
struct WithGuiApplication {
    // A base class is constructed ahead of the derived class's members, which puts this call
    // before StudioFixture in HeldStatement.
    WithGuiApplication() { ensureGuiApplication(); }
};

// A StudioFixture connected to a file of two rows, with `sql` in the active tab, asked to run it from
// the studio's main view.
struct HeldStatement : WithGuiApplication {
    // A constructor cannot use the ASSERT macros, which return from the function, so the outcomes
    // are kept in `connected` and `exposed` for each test to assert. The run is requested last,
    // once the view that shows the sheet is on screen.
    explicit HeldStatement(const std::string &sql, EnvironmentTag environment = EnvironmentTag::production)
    {
        makeDatabase(file, "CREATE TABLE t (id INTEGER PRIMARY KEY);INSERT INTO t VALUES (1), (2);");
        connected = studio.addAndConnect(sqliteProfile("Ledger", file, environment));
        studio.model->workbench().addQueryTab(std::nullopt, sql);
        view.resize(1100, 700);
        view.show();
        exposed = QTest::qWaitForWindowExposed(&view);
        studio.model->workbench().requestRunActiveSQL();
    }
    StudioFixture studio;
    fs::path file = studio.dir / "held.sqlite";
    bool connected = false;
    bool exposed = false;
    // Refers to the studio's model, so it is declared after the studio and destroyed before it.
    MainDBStudioView view{*studio.model, DBVisualStyle::accent()};
};

// Keyboard focus alone must not make Return an approval: one Tab moves from Cancel to Execute,
// Return there leaves both rows, and Space, the usual key for pressing a button, deletes them.
TEST(SafetyConfirmationSheet, ReturnOnTheFocusedExecuteButtonRunsNothingButSpaceDoes)
{
    HeldStatement held("DELETE FROM t");
    ASSERT_TRUE(held.connected && held.exposed);
    auto &model = *held.studio.model;
    QDialog *dialog = shownSheet(model, &held.view);
    ASSERT_NE(dialog, nullptr);
    // QApplication::focusWidget() is null until a window of the application is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto *execute = findWidget<QAbstractButton>(dialog, "safetyExecuteButton");
    ASSERT_EQ(QApplication::focusWidget(), execute);
    QTest::keyClick(execute, Qt::Key_Return);
    EXPECT_TRUE(model.guard().held().has_value());
    EXPECT_EQ(rowCount(held.file, "t"), 2);
    QTest::keyClick(execute, Qt::Key_Space);
    EXPECT_FALSE(model.guard().held().has_value());
    EXPECT_TRUE(waitUntil([&] { return rowCount(held.file, "t") == 0; }));
}

// Guard and sheet follow each other both ways: closing the dialog empties the guard, and emptying
// the guard closes the dialog. Both rows survive the two rounds.
TEST(SafetyConfirmationSheet, ClosingTheWindowCancelsAndADroppedRequestClosesTheSheet)
{
    HeldStatement held("DELETE FROM t");
    ASSERT_TRUE(held.connected && held.exposed);
    auto &model = *held.studio.model;

    QPointer<QDialog> dialog = shownSheet(model, &held.view);
    ASSERT_FALSE(dialog.isNull());
    dialog->close(); // as the window manager's close button does
    EXPECT_FALSE(model.guard().held().has_value());

    // The tab still holds the DELETE, so the same statement is held again and gets a visible sheet
    // of its own.
    model.workbench().requestRunActiveSQL();
    dialog = shownSheet(model, &held.view);
    ASSERT_FALSE(dialog.isNull());
    model.guard().cancel(); // dropped elsewhere
    QTRY_VERIFY(dialog.isNull() || !dialog->isVisible());
    EXPECT_EQ(rowCount(held.file, "t"), 2);
}

// The held assessment carries reasons in both languages, and the sheet picks a list by the
// context's current language. The level word stays English even in Turkish.
TEST(SafetyConfirmationSheet, InTurkishACautionShowsTheTurkishReasonsInTheWarningTone)
{
    // An UPDATE with a WHERE is a caution on production, confirmed because production always asks.
    HeldStatement held("UPDATE t SET id = id + 10 WHERE id = 1");
    ASSERT_TRUE(held.connected && held.exposed);
    auto &model = *held.studio.model;
    // The language changes after the statement was held, and the pending action has to survive
    // that.
    model.context().setLanguage(vorn::VornLanguage::tr);
    ASSERT_TRUE(model.guard().held().has_value());
    const auto &assessment = model.guard().held()->assessment;
    ASSERT_EQ(assessment.level, SQLSafetyLevel::caution);

    QDialog *dialog = shownSheet(model, &held.view);
    ASSERT_NE(dialog, nullptr);
    auto *sheet = findWidget<SafetyConfirmationSheet>(dialog, "safetyConfirmationSheet");
    EXPECT_EQ(findWidget<QLabel>(sheet, "safetyLevel")->text(), "CAUTION");
    EXPECT_EQ(findWidget<QLabel>(sheet, "safetyLevel")->palette().color(QPalette::WindowText),
              vorn::VornGlassTokens::warning());
    EXPECT_EQ(reasonTexts(sheet), expected(assessment.reasonsTR));
    EXPECT_EQ(sheet->cancelButton()->text(), "Vazgeç");
    EXPECT_EQ(sheet->executeButton()->text(), "Yine de Çalıştır");

    // Any other language lists the English reasons.
    model.context().setLanguage(vorn::VornLanguage::de);
    // The sheet is neither reopened nor waited for, so an open one must rewrite its texts as soon
    // as the language changes.
    EXPECT_EQ(reasonTexts(sheet), expected(assessment.reasonsEN));
    EXPECT_EQ(sheet->cancelButton()->text(), "Cancel");
    model.guard().cancel();
}

// Builds the sheet directly on a hand-made action, which allows contents such as an empty reason
// list next to a destructive level.
TEST(SafetyConfirmationSheet, MarkupIsShownAsTextALongScriptScrollsInItsBoxAndNoReasonsLeaveAnEmptyBox)
{
    ensureGuiApplication();
    StudioFixture studio;
    std::string script;
    // Sixty lines in a box 150 pixels high would leave 2.5 pixels for each, so the text is sure to
    // overflow and need scrolling.
    for (int line = 0; line < 60; ++line) {
        script += "DELETE FROM t WHERE id = " + std::to_string(line) + ";\n";
    }
    const StudioSafetyGuard::HeldAction held{.title = "<b>Safety</b> <img src=\"/etc/passwd\">",
                                             .text = "<i>" + script,
                                             .assessment = {.level = SQLSafetyLevel::destructive},
                                             .environment = EnvironmentTag::staging};
    studio.model->guard().raise(held);
    SafetyConfirmationSheet sheet(studio.model->context(), studio.model->guard());
    // No dialog surrounds the sheet here to give it a size, so it is set by hand before the
    // heights are measured.
    sheet.resize(SafetyConfirmationSheet::sheetWidth, SafetyConfirmationSheet::sheetHeight);
    ASSERT_TRUE(vorn::test::showAndWait(sheet));

    auto *title = findWidget<QLabel>(&sheet, "safetyTitle");
    // text() returns the source string whether or not tags are rendered, so the format is what
    // proves it. A QLabel left on its default would guess rich text from the tags.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), QString::fromStdString(held.title));
    EXPECT_EQ(findWidget<QWidget>(&sheet, "safetyEnvironmentBadge")->accessibleName(), "STAGE");
    EXPECT_TRUE(reasonTexts(&sheet).isEmpty());
    EXPECT_EQ(findWidget<QWidget>(&sheet, "safetyReasons")->height(), 20);
    auto *sql = findWidget<QPlainTextEdit>(&sheet, "safetySQL");
    // Had the script been loaded as HTML, the leading tag would be missing from the plain text and
    // this comparison would fail.
    EXPECT_EQ(sql->toPlainText().toStdString(), held.text);
    EXPECT_EQ(sql->parentWidget()->height(), 150);
    // A maximum above zero means some of the text lies outside the visible part.
    EXPECT_GT(sql->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(sql->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}

// Whatever raised the guard, the sheet shows that action's own texts, and its buttons act on the guard: Execute
// runs the held continuation once, Cancel none; a sheet whose action another raise replaced runs nothing.
TEST(SafetyConfirmationSheet, ShowsTheHeldActionOfEachRaiserAndRunsItsContinuationOnlyOnExecute)
{
    ensureGuiApplication();
    StudioFixture studio;
    const fs::path file = studio.dir / "g.sqlite";
    makeDatabase(file, "CREATE TABLE t (id INTEGER PRIMARY KEY);");
    const auto profile = sqliteProfile("Ledger", file, EnvironmentTag::production);
    ASSERT_TRUE(studio.addAndConnect(profile));
    StudioSafetyGuard &guard = studio.model->guard();
    struct Case {
        const char *raiser;
        std::string title;
        std::string text;
        EnvironmentTag environment;
        QString badge;
    };
    const std::vector<Case> cases = {
        {"workbench", "Safety Guard Warning", "DELETE FROM t", EnvironmentTag::production, "PROD"},
        {"staged edits", "Confirm Staged Changes Commit", "BEGIN;\nDELETE FROM t WHERE id = 1;\nCOMMIT;",
         EnvironmentTag::staging, "STAGE"},
        {"Redis console", "Safety Guard Warning", "CONFIG SET requirepass ***", EnvironmentTag::production, "PROD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raiser);
        // The continuations capture this counter by reference, so none may stay held past the end
        // of the round. The last Execute below uses up the final one.
        int runs = 0;
        // Each call holds a new action with identical texts, so a sheet cannot tell a replacement
        // from its own action by comparing what it shows.
        const auto raise = [&] {
            guard.raise({.title = c.title,
                         .text = c.text,
                         .assessment = {.level = SQLSafetyLevel::destructive, .reasonsEN = {c.raiser}},
                         .environment = c.environment,
                         .profileID = profile.id,
                         .proceed = [&runs](StudioSafetyGuard::Done done) {
                             ++runs;
                             // A continuation reports completion through the callback it is given,
                             // even though this one does no work.
                             callDone(done);
                         }});
        };
        raise();
        SafetyConfirmationSheet sheet(studio.model->context(), guard);
        EXPECT_EQ(findWidget<QLabel>(&sheet, "safetyTitle")->text().toStdString(), c.title);
        EXPECT_EQ(findWidget<QPlainTextEdit>(&sheet, "safetySQL")->toPlainText().toStdString(), c.text);
        EXPECT_EQ(findWidget<QWidget>(&sheet, "safetyEnvironmentBadge")->accessibleName(), c.badge);
        EXPECT_EQ(reasonTexts(&sheet), QStringList{c.raiser});
        sheet.cancelButton()->click();
        EXPECT_FALSE(guard.held().has_value());
        EXPECT_EQ(runs, 0);

        raise();
        SafetyConfirmationSheet current(studio.model->context(), guard);
        raise(); // replaces what `current` shows
        current.executeButton()->click();
        // The outdated sheet's click must neither run the newer action nor discard it; it stays
        // pending for the next sheet.
        EXPECT_TRUE(guard.held().has_value());
        EXPECT_EQ(runs, 0);
        SafetyConfirmationSheet latest(studio.model->context(), guard);
        latest.executeButton()->click();
        // The first click emptied the guard, so the second finds nothing to run. Three raises in
        // this round therefore end with `runs` at 1.
        latest.executeButton()->click();
        EXPECT_FALSE(guard.held().has_value());
        EXPECT_EQ(runs, 1);
    }
}

} // namespace
} // namespace vorndb::test
