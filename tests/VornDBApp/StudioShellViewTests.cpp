// The studio window's content over a real view model: style, header, centre, inspector, toast and sheets.
#include "VornDB/StudioTestSupport.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/ViewModel/FailureDescription.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/StudioSheetPresenter.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornDBApp/GuiApplication.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornToastBanner.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace vorndb::test {
namespace {

using vorn::test::findWidget;

TEST(DBVisualStyle, EngineAndRedisTypeColours)
{
    EXPECT_EQ(DBVisualStyle::accent(), QColor(124, 164, 255));
    EXPECT_EQ(DBVisualStyle::color(DatabaseEngine::sqlite), DBVisualStyle::accent());
    EXPECT_EQ(DBVisualStyle::color(DatabaseEngine::postgresql), QColor(92, 196, 255));
    EXPECT_EQ(DBVisualStyle::color(DatabaseEngine::mysql), QColor(255, 169, 92));
    EXPECT_EQ(DBVisualStyle::color(DatabaseEngine::redis), QColor(255, 107, 157));
    EXPECT_EQ(DBVisualStyle::color(DatabaseEngine::duckdb), QColor(255, 224, 102));

    // The first five show that names match in upper, lower and mixed case. A leading space is not
    // trimmed, so " zset" falls back to the secondary text colour, as do an unknown type and an
    // empty one.
    const struct {
        const char *type;
        QColor colour;
    } types[] = {
        {"string", {71, 230, 193}},
        {"HASH", DBVisualStyle::accent()},
        {"List", {255, 169, 92}},
        {"set", {244, 114, 208}},
        {"ZSET", {169, 139, 255}},
        {" zset", vorn::VornGlassTokens::textSecondary()},
        {"stream", vorn::VornGlassTokens::textSecondary()},
        {"", vorn::VornGlassTokens::textSecondary()},
    };
    for (const auto &type : types) {
        // The string_view picks the overload for Redis type names over the one for engines.
        EXPECT_EQ(DBVisualStyle::color(std::string_view(type.type)), type.colour) << '"' << type.type << '"';
    }
}

TEST(DBVisualStyle, BadgeAndPillKeepTheirShortWordsInTurkish)
{
    ensureGuiApplication();
    StudioFixture fixture;
    // Set before the badges are made, so their short words are shown to stay the same in Turkish.
    fixture.model->context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(DBEnvironmentBadge(EnvironmentTag::staging).text(), "STAGE");
    EXPECT_EQ(DBEnvironmentBadge(EnvironmentTag::production).tone(), vorn::VornGlassTokens::danger());
    EXPECT_EQ(DBEnginePill(DatabaseEngine::postgresql).text(), "PG");
    EXPECT_EQ(DBEnginePill(DatabaseEngine::duckdb).tone(), QColor(255, 224, 102));
}

// The root view alone, at the window's size, over a fixture's view model.
class StudioShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application has to exist before the first widget.
        ensureGuiApplication();
        view = std::make_unique<MainDBStudioView>(model(), DBVisualStyle::accent());
        view->resize(1360, 860);
        // Nothing here is drawn, so the window need not wait to be exposed.
        view->show();
        // Lets the pending layout and show events run, so visibility and sizes are settled when a
        // test begins.
        QCoreApplication::processEvents();
    }
    void TearDown() override { view.reset(); }
    DBStudioViewModel &model() { return *fixture.model; }
    QWidget *find(const char *name) const { return findWidget(view.get(), name); }
    // isVisible is false as well when a parent is hidden, so this tells whether the user could see
    // the part, not just whether it exists.
    bool shown(const char *name) const { return find(name) != nullptr && find(name)->isVisible(); }
    vorn::VornGlassButton *glass(const char *name) const { return findWidget<vorn::VornGlassButton>(view.get(), name); }
    bool connect(const DatabaseConnectionProfile &profile) { return fixture.addAndConnect(profile); }
    // Makes a real file so that connecting succeeds. The name serves for both the file and the
    // connection.
    DatabaseConnectionProfile fileProfile(const std::string &name, EnvironmentTag environment = EnvironmentTag::local,
                                          bool readOnly = false)
    {
        const auto file = fixture.dir / (name + ".sqlite");
        makeDatabase(file, "CREATE TABLE t (id INTEGER PRIMARY KEY);");
        return sqliteProfile(name, file, environment, readOnly);
    }

    StudioFixture fixture;
    std::unique_ptr<MainDBStudioView> view;
};

// Without a connection the mode may change, but the centre does not follow; once one is active,
// each mode brings its own view.
TEST_F(StudioShell, TheCentreIsTheWelcomeWhateverTheModeUntilAConnectionIsActive)
{
    // No connection has been made yet, so all modes must give the welcome.
    for (const auto mode : allWorkspaceModes()) {
        model().context().setWorkspaceMode(mode);
        EXPECT_TRUE(shown("welcomeView")) << rawValue(mode);
    }
    // From here the same setter swaps the centre, which is told apart by its object name.
    ASSERT_TRUE(connect(fileProfile("shop")));
    const struct {
        WorkspaceMode mode;
        const char *centre;
    } centres[] = {{WorkspaceMode::data, "tableDataBrowser"},
                   {WorkspaceMode::sql, "sqlWorkbench"},
                   {WorkspaceMode::structureER, "tableStructureAndER"},
                   {WorkspaceMode::redis, "redisBrowser"}};
    for (const auto &centre : centres) {
        model().context().setWorkspaceMode(centre.mode);
        EXPECT_EQ(view->centreView()->objectName(), centre.centre);
        EXPECT_TRUE(view->centreView()->isVisible());
    }
}

// Tests the buttons in both directions: a click sets the mode in the model, and the active mark
// follows the model's mode.
TEST_F(StudioShell, ModeButtonsFollowAndSetTheWorkspaceMode)
{
    ASSERT_TRUE(connect(fileProfile("shop")));
    EXPECT_TRUE(shown("modeButton-data"));
    // The connection is SQLite, so the Redis mode has no button to offer.
    EXPECT_FALSE(shown("modeButton-redis"));
    EXPECT_EQ(glass("modeButton-structureER")->text(), "Structure & ER");
    // Qt reads an & in a button's text as marking a shortcut key. The label must keep the sign and
    // still create no shortcut.
    EXPECT_TRUE(glass("modeButton-structureER")->shortcut().isEmpty()) << "the \"&\" became Alt+Space";
    vorn::test::click(glass("modeButton-sql"));
    EXPECT_EQ(model().context().workspaceMode(), WorkspaceMode::sql);
    EXPECT_TRUE(glass("modeButton-sql")->isActive());
    EXPECT_FALSE(glass("modeButton-data")->isActive());
    EXPECT_EQ(view->centreView()->objectName(), "sqlWorkbench");

    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(glass("modeButton-data")->text(), "Veri");
    EXPECT_EQ(glass("modeButton-structureER")->text(), QString::fromUtf8("Yapı & ER"));
    EXPECT_EQ(glass("modeButton-sql")->text(), "SQL");
    // Relabelling must not lose which button is active.
    EXPECT_TRUE(glass("modeButton-sql")->isActive());
}

TEST_F(StudioShell, TheInspectorToggleShowsAndHidesTheInspectorColumn)
{
    ASSERT_TRUE(connect(fileProfile("shop")));
    // First the model drives the column, then the click below drives the model.
    model().setShowInspectorPane(true);
    EXPECT_TRUE(shown("rowInspector"));
    EXPECT_TRUE(glass("inspectorToggle")->isActive());
    vorn::test::click(glass("inspectorToggle"));
    EXPECT_FALSE(model().showInspectorPane());
    EXPECT_FALSE(shown("rowInspector"));
    EXPECT_FALSE(glass("inspectorToggle")->isActive());
    EXPECT_EQ(glass("inspectorToggle")->toolTip(), "Toggle Row/JSON Inspector");
}

TEST_F(StudioShell, AReadOnlyConnectionShowsItsTagsAndALongNameIsCut)
{
    // Long enough to pass the capsule's limit, which is checked below as 180 pixels.
    const std::string name = "a production database with a name far longer than the capsule allows";
    ASSERT_TRUE(connect(fileProfile(name, EnvironmentTag::production, true)));
    QWidget *capsule = find("connectionCapsule");
    ASSERT_TRUE(capsule->isVisible());
    EXPECT_EQ(findWidget(capsule, "environmentBadge")->accessibleName(), "PROD");
    EXPECT_TRUE(findWidget(capsule, "readOnlyTag")->isVisible());
    QWidget *label = findWidget(capsule, "connectionName");
    // The full name stays available to assistive tools although the drawn one is cut.
    EXPECT_EQ(label->accessibleName(), QString::fromStdString(name));
    EXPECT_EQ(label->width(), 180);
    // The tags after the name keep their full size.
    auto *pill = findWidget(capsule, "enginePill");
    // The name alone gives way; the pill next to it gets all the room it asks for.
    EXPECT_EQ(pill->size(), pill->sizeHint());
}

// Holds a connection attempt open for as long as the checks need, so the spinner is seen without
// racing a real connection.
TEST_F(StudioShell, TheSpinnerShowsWhileAConnectionIsMade)
{
    // Releases the opener below. If an assertion ends the test early, the promise's destruction
    // makes the future ready too, so the opener is not left waiting.
    std::promise<void> release;
    // The opener is kept as a copyable function, and a plain future cannot be copied into it; a
    // shared one can.
    std::shared_future<void> released = release.get_future().share();
    model().context().setSessionOpener(
        [released](const DatabaseConnectionProfile &, const std::optional<std::string> &,
                   const DatabaseSessionFactory::OpenOptions &) -> std::shared_ptr<DatabaseSession> {
            // Blocks its thread until released, while this test goes on looking at the window.
            released.wait();
            // No session comes of it: the attempt ends in an error, which is enough to end the
            // connecting state.
            throw DatabaseDriverError::invalidConfiguration("held back by the test");
        });
    const auto profile = fileProfile("slow");
    model().connections().connect(profile);
    ASSERT_TRUE(waitUntil([&] { return model().connections().isConnecting(); }));
    EXPECT_TRUE(shown("connectingStatus"));
    EXPECT_FALSE(shown("connectionCapsule")); // a first connection: only the spinner
    // Compared with the model's own text, so the wording can change without breaking this test.
    EXPECT_EQ(findWidget<QLabel>(view.get(), "connectionStatusText")->text(),
              QString::fromStdString(model().connections().connectionStatusText()));
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return !model().connections().isConnecting(); }));
    EXPECT_FALSE(shown("connectingStatus"));
}

TEST_F(StudioShell, TheToastShowsTheMessageAndLetsClicksThrough)
{
    model().context().showToast("Snippet saved", false);
    auto *toast = findWidget<vorn::VornToastBanner>(view.get(), "studioToast");
    ASSERT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->message(), "Snippet saved");
    EXPECT_FALSE(toast->isError());
    // Jumps to the end of the toast's movement; its position is not settled before.
    view->finishAnimations();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The toast ends 16
    // pixels above the view's lower edge, so at a height of 860 bottom() is 843.
    EXPECT_EQ(toast->geometry().bottom() + 1, view->height() - 16);
    // childAt passes over widgets that are transparent to the mouse, so getting something else
    // here means that clicks go through.
    EXPECT_NE(view->childAt(toast->geometry().center()), toast);

    // The second message replaces the first in the same banner, and its kind changes with it.
    model().context().showToast("Connect to a database first", true);
    EXPECT_TRUE(toast->isError());
    EXPECT_EQ(toast->message(), "Connect to a database first");
    // The toast leaves by itself, without anything being clicked.
    ASSERT_TRUE(waitUntil([&] { return !toast->isVisible(); }, std::chrono::seconds(8)));
}

// A failure's own words open from the toast itself, in the interface's language: a Details link that the
// pointer and the keyboard reach, which grows the toast to hold them. A toast without any lets clicks through.
TEST_F(StudioShell, TheToastsDetailsOpenFromItsLink)
{
    // Looked up once: the banner is reused for each message, so the pointer holds for the whole
    // test.
    auto *toast = findWidget<vorn::VornToastBanner>(view.get(), "studioToast");
    model().context().showToast("Snippet saved", false);
    EXPECT_FALSE(toast->hasDetailsLink());
    EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));

    for (const auto language : {vorn::VornLanguage::en, vorn::VornLanguage::tr}) {
        model().context().setLanguage(language);
        model().context().showFailure(FailureDescription{"Could not connect to Shop.", "FATAL: no such database"});
        // The link's rectangle and the toast's height are read below, so the animation has to be
        // finished first.
        view->finishAnimations();
        ASSERT_TRUE(toast->hasDetailsLink());
        EXPECT_EQ(toast->detailsLabel(),
                  language == vorn::VornLanguage::en ? "Details" : QString::fromUtf8("Ayrıntılar"));
        // With a link to press, the toast has to take the mouse again, unlike the plain one above.
        EXPECT_FALSE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_FALSE(toast->detailsShown());
        // Measured while closed, to show that opening the details makes the toast grow.
        const int closedHeight = toast->height();
        QTest::mouseClick(toast, Qt::LeftButton, {}, toast->detailsLinkRect().center());
        EXPECT_TRUE(toast->detailsShown());
        EXPECT_GT(toast->height(), closedHeight);
        // The keyboard reaches the link by focus on the toast; Space then closes what the click
        // opened.
        toast->setFocus();
        QTest::keyClick(toast, Qt::Key_Space);
        EXPECT_FALSE(toast->detailsShown());
        // The details stay in the accessible description while closed, so they can be heard
        // without opening them. They are the failure's own words, the same in both languages.
        EXPECT_EQ(toast->accessibleDescription(), "FATAL: no such database");
    }
    model().context().setLanguage(vorn::VornLanguage::en);
}

// Files held over the welcome: the drop hint and the welcome's texts and buttons each stay readable,
// none drawn over another, from the window's least size up, in English and Turkish.
TEST_F(StudioShell, TheDropHintLiesClearOfTheWelcome)
{
    const QSize sizes[] = {{1100, 700}, {1360, 860}, {1920, 1080}};
    for (const auto language : {vorn::VornLanguage::en, vorn::VornLanguage::tr}) {
        model().context().setLanguage(language);
        for (const QSize size : sizes) {
            view->resize(size);
            // Turned on and off for each size, so the hint is placed anew for the size being
            // checked.
            view->setDropTargeted(true);
            QCoreApplication::processEvents();
            QWidget *hint = find("dropHint");
            ASSERT_NE(hint, nullptr);
            ASSERT_TRUE(hint->isVisible());
            // Parts may sit in different parents, so both rectangles are brought into the view's
            // coordinates before they are compared.
            const QRect hintArea(hint->mapTo(view.get(), QPoint()), hint->size());
            EXPECT_TRUE(view->rect().contains(hintArea)) << size.width();
            // A hint narrower than its size hint would have its text cut, even if it overlapped
            // nothing.
            EXPECT_GE(hint->width(), hint->sizeHint().width()) << "the hint is cut at " << size.width();
            for (const char *name : {"welcomeBrandMark", "welcomeTitle", "welcomeSubtitle", "welcomeNewConnection",
                                     "welcomeDiscover", "welcomeOpenFile", "welcomeNewSQLite"}) {
                QWidget *part = find(name);
                ASSERT_NE(part, nullptr) << name;
                const QRect area(part->mapTo(view.get(), QPoint()), part->size());
                EXPECT_FALSE(area.intersects(hintArea)) << name << " at " << size.width() << "x" << size.height();
            }
            view->setDropTargeted(false);
        }
    }
}

// Two sheets are wanted at the same time. The first stays until the user closes it, which must
// lower its flag, and only then does the second appear.
TEST_F(StudioShell, SheetsShowOneAtATimeAndAUserCloseLowersTheirFlag)
{
    StudioSheetPresenter &sheets = view->sheets();
    int previewBuilt = 0;
    // A sheet is given by its name, a test of whether it is wanted, a builder and what to do when
    // the user closes it. The object and signal tell the presenter when to look at the flag again.
    sheets.registerSheet({"previewTestSheet", [this] { return model().stagedEdits().showStagedSQLPreviewSheet(); },
                          [&](QDialog &dialog) {
                              ++previewBuilt;
                              return new QLabel("preview", &dialog);
                          },
                          [this] { model().stagedEdits().setShowStagedSQLPreviewSheet(false); }},
                         &model().stagedEdits(), &StudioStagedEdits::stagedSQLPreviewSheetChanged);
    model().stagedEdits().setShowStagedSQLPreviewSheet(true);
    // Raised while the preview is up, so it has to wait its turn; the window registered this sheet
    // itself.
    model().setShowConnectionEditorSheet(true);
    ASSERT_NE(sheets.currentSheet(), nullptr);
    EXPECT_EQ(sheets.currentName(), "previewTestSheet");
    EXPECT_EQ(sheets.currentSheet()->windowModality(), Qt::WindowModal);

    // Escape closes it as the user's dismissal: the flag comes down and the waiting sheet shows.
    QTest::keyClick(sheets.currentSheet(), Qt::Key_Escape);
    EXPECT_FALSE(model().stagedEdits().showStagedSQLPreviewSheet());
    ASSERT_NE(sheets.currentSheet(), nullptr);
    EXPECT_EQ(sheets.currentName(), "connectionEditorDialog");
    EXPECT_EQ(sheets.currentSheet()->size(), QSize(600, 610));

    // Another profile to edit builds the sheet anew; the view model lowering the flag closes it.
    QDialog *first = sheets.currentSheet();
    // The dialog was built for the profile set before, so a new one takes its place while the flag
    // stays up.
    model().setEditingConnection(sqliteProfile("other", std::nullopt));
    EXPECT_NE(sheets.currentSheet(), first);
    model().setShowConnectionEditorSheet(false);
    EXPECT_EQ(sheets.currentSheet(), nullptr);
    // The preview was not built again after its dismissal, which shows that its lowered flag was
    // respected.
    EXPECT_EQ(previewBuilt, 1);
}

// Sheets may belong to an object that goes away before the presenter does. Two owned sheets sit
// between two without an owner, so that removing either one touches the middle of the list.
TEST(StudioSheetPresenter, ASheetLeavesWithItsOwnerAndTheOthersKeepWorking)
{
    ensureGuiApplication();
    StudioFixture fixture;
    DBStudioViewModel &model = *fixture.model;
    StudioStagedEdits &edits = model.stagedEdits();
    QWidget host;
    host.resize(800, 600);
    host.show();
    StudioSheetPresenter sheets(host);
    std::vector<std::string> closed;
    // Records the names of closed sheets in order, to tell which sheet the presenter thinks it
    // closed.
    QObject::connect(&sheets, &StudioSheetPresenter::sheetClosed,
                     [&closed](const QString &name) { closed.push_back(name.toStdString()); });
    // Stays 0 if an owner's end is not treated as the user closing the sheet.
    int dismissedOwned = 0;
    auto ownerA = std::make_unique<QObject>();
    auto ownerB = std::make_unique<QObject>();
    const auto label = [](QDialog &dialog) { return new QLabel("sheet", &dialog); };

    // One sheet before the owned ones and one after, by registration.
    sheets.registerSheet({.name = "before",
                          .isRaised = [&] { return edits.showAddRowSheet(); },
                          .build = label,
                          .dismiss = [&] { edits.setShowAddRowSheet(false); }},
                         &edits, &StudioStagedEdits::addRowSheetChanged);
    sheets.registerSheet({.name = "ownedA",
                          .isRaised = [&] { return edits.showStagedSQLPreviewSheet(); },
                          .build = label,
                          .dismiss = [&] { ++dismissedOwned; },
                          .owner = ownerA.get()},
                         &edits, &StudioStagedEdits::stagedSQLPreviewSheetChanged);
    sheets.registerSheet({.name = "ownedB",
                          .isRaised = [&] { return model.showConnectionEditorSheet(); },
                          .build = label,
                          .dismiss = [&] { ++dismissedOwned; },
                          .owner = ownerB.get()},
                         &model, &DBStudioViewModel::connectionEditorChanged);
    sheets.registerSheet({.name = "after",
                          .isRaised = [&] { return model.showSettingsSheet(); },
                          .build = label,
                          .dismiss = [&] { model.setShowSettingsSheet(false); }},
                         &model, &DBStudioViewModel::settingsSheetChanged);

    // An owner going while a later sheet is up leaves that sheet up, and it still closes as itself.
    model.setShowSettingsSheet(true);
    ASSERT_EQ(sheets.currentName(), "after");
    // ownedA was registered before the sheet now shown, so removing it shifts the places of those
    // after it. The presenter must still know the sheet on screen as "after".
    ownerA.reset();
    EXPECT_EQ(sheets.currentName(), "after");
    EXPECT_TRUE(closed.empty());
    // Closing must run this sheet's own dismissal and report its own name, after the list changed
    // under it.
    QTest::keyClick(sheets.currentSheet(), Qt::Key_Escape);
    EXPECT_FALSE(model.showSettingsSheet());
    EXPECT_EQ(closed, std::vector<std::string>{"after"});
    EXPECT_EQ(sheets.currentSheet(), nullptr);

    // An owner going while its sheet is up closes it at once, without a dismissal: its flag stays as it
    // was, and the waiting sheet shows.
    closed.clear();
    model.setShowConnectionEditorSheet(true);
    ASSERT_EQ(sheets.currentName(), "ownedB");
    // A QPointer becomes null when its object is deleted. Checked straight after the owner goes,
    // it shows that the dialog was deleted at once and not left for the event loop.
    const QPointer<QDialog> ownedDialog = sheets.currentSheet();
    // "before" was registered earlier, but that gives it no right to push aside a sheet already
    // shown.
    edits.setShowAddRowSheet(true);
    EXPECT_EQ(sheets.currentName(), "ownedB");
    ownerB.reset();
    EXPECT_TRUE(ownedDialog.isNull());
    EXPECT_EQ(closed, std::vector<std::string>{"ownedB"});
    EXPECT_EQ(dismissedOwned, 0);
    // The flag stays up because no dismissal ran, and still the sheet does not come back: with the
    // owner went its registration.
    EXPECT_TRUE(model.showConnectionEditorSheet());
    ASSERT_EQ(sheets.currentName(), "before");

    // The owned sheets are gone for good: their raised flags show nothing; the others still come and go.
    edits.setShowStagedSQLPreviewSheet(true);
    // Closing "before" makes the presenter look for the next sheet. The flags of both owned sheets
    // are up at this point, and neither may be shown.
    QTest::keyClick(sheets.currentSheet(), Qt::Key_Escape);
    EXPECT_FALSE(edits.showAddRowSheet());
    EXPECT_EQ(sheets.currentSheet(), nullptr);
    model.setShowSettingsSheet(true);
    EXPECT_EQ(sheets.currentName(), "after");
    model.setShowSettingsSheet(false);
    EXPECT_EQ(sheets.currentSheet(), nullptr);
    EXPECT_EQ(dismissedOwned, 0);
}

// Switches the language with a sheet open and text half typed. Keeping the same widgets is what
// protects such input; views built anew would lose it.
TEST_F(StudioShell, ALanguageChangeRelabelsTheViewsInPlace)
{
    // A read-only production connection, so the capsule shows its tag and that too can be followed
    // through the change.
    ASSERT_TRUE(connect(fileProfile("shop", EnvironmentTag::production, true)));
    model().context().setWorkspaceMode(WorkspaceMode::sql);
    model().setShowSettingsSheet(true);
    QDialog *sheet = view->sheets().currentSheet();
    ASSERT_NE(sheet, nullptr);
    auto *pageSize = findWidget<QSpinBox>(sheet, "defaultPageSizeField");
    ASSERT_NE(pageSize, nullptr);
    // The spin box edits through a line edit inside it, which holds the typed text and its undo
    // history.
    auto *editor = pageSize->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // Selected first, so that 75 replaces the old number and is not added to it.
    editor->selectAll();
    QTest::keyClicks(editor, "75"); // typed, not yet committed
    ASSERT_TRUE(editor->isUndoAvailable());

    QWidget *centre = view->centreView();
    QWidget *header = find("studioHeaderBar");
    vorn::VornGlassButton *data = glass("modeButton-data");
    vorn::VornGlassButton *sql = glass("modeButton-sql");
    QWidget *readOnly = find("readOnlyTag");
    QWidget *general = findWidget(sheet, "generalSection");
    // Checked before the change, as two null pointers would compare equal below and prove nothing.
    ASSERT_TRUE(centre && header && data && sql && readOnly && general);

    model().context().setLanguage(vorn::VornLanguage::tr);

    // The same widgets, now in Turkish.
    EXPECT_EQ(view->centreView(), centre);
    EXPECT_EQ(find("studioHeaderBar"), header);
    EXPECT_EQ(glass("modeButton-data"), data);
    EXPECT_EQ(glass("modeButton-sql"), sql);
    EXPECT_EQ(find("readOnlyTag"), readOnly);
    EXPECT_EQ(view->sheets().currentSheet(), sheet);
    EXPECT_EQ(findWidget(sheet, "generalSection"), general);
    EXPECT_EQ(findWidget<QSpinBox>(sheet, "defaultPageSizeField"), pageSize);
    EXPECT_EQ(data->text(), "Veri");
    EXPECT_EQ(glass("modeButton-structureER")->text(), QString::fromUtf8("Yapı & ER"));
    EXPECT_EQ(findWidget<QAbstractButton>(centre, "runButton")->text(), QString::fromUtf8("Çalıştır (Ctrl+Return)"));
    EXPECT_EQ(findWidget<QLabel>(sheet, "interfaceLanguageCaption")->text(), QString::fromUtf8("Arayüz Dili"));
    // What the user typed is still there, and can still be undone.
    EXPECT_EQ(editor->text(), "75");
    // QLineEdit::setText clears the undo history, so this fails if relabelling writes the value
    // back into the field, even the same value.
    EXPECT_TRUE(editor->isUndoAvailable());
    editor->undo();
    // Undo really leads away from the typed text; what it returns to depends on the saved page
    // size, so that is not fixed here.
    EXPECT_NE(editor->text(), "75");

    // Back in English, the welcome centre too is the same view, re-labelled.
    model().context().setLanguage(vorn::VornLanguage::en);
    model().setShowSettingsSheet(false);
    // Without a connection the centre goes back to the welcome, whose relabelling is checked next.
    model().connections().disconnectCurrent();
    QWidget *welcome = view->centreView();
    ASSERT_EQ(welcome->objectName(), "welcomeView");
    model().context().setLanguage(vorn::VornLanguage::tr);
    // Again the same widget, so the welcome follows the language without being replaced.
    EXPECT_EQ(view->centreView(), welcome);
    EXPECT_EQ(findWidget<QAbstractButton>(welcome, "welcomeNewConnection")->text(), QString::fromUtf8("Yeni Bağlantı"));
}

} // namespace
} // namespace vorndb::test
