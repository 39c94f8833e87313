// The connection editor over the real view model: a new connection and an edited one, tested, saved and
// connected, with the password kept only in the keyring.
#include "VornDB/StudioServerSupport.h"
#include "VornDB/StudioTestSupport.h"
#include "VornDB/ViewModel/ConnectionEditorForm.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/ConnectionEditorSheetView.h"
#include "VornDB/Views/DBSidebarView.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/StudioSheetPresenter.h"
#include "VornDBApp/GuiApplication.h"
#include "VornKit/Foundation/VornKeychainStore.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornToastBanner.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string_view>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;
using vorn::test::findWidget;

// Drives the connection editor sheet through the real studio window by clicks and key presses, and
// checks what reaches the view model, the saved connections, the keyring and the disk. SetUp shows
// the main window over the fixture's view model; a test then opens the sheet with openNew or
// openEdit, or lets a connect open it, and looks widgets up by object name inside whichever sheet
// is current. Tests and connects finish on the event loop, so the helpers wait for a busy flag to
// drop before results are read. Cases that need PostgreSQL, SSH or a Secret Service ask for it
// first.
class ConnectionEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureGuiApplication();
        view = std::make_unique<MainDBStudioView>(model(), DBVisualStyle::accent());
        view->resize(1360, 860);
        view->show();
        // A fatal failure here makes gtest skip the test body, so no test runs against a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        // A connect still under way gets up to 30 seconds to end before the window and its view
        // model go. The result is not checked, so a slow connect does not fail a test that has
        // already passed.
        waitUntil([&] { return !model().connections().isConnecting(); }, 30s);
        view.reset();
        tunnelled.reset();
    }
    // The one view model the helpers and tests speak to: the model from useTunnels once there is
    // one, otherwise the fixture's. SetUp runs before a test can call useTunnels, so the first
    // window is built over the fixture's.
    DBStudioViewModel &model() { return tunnelled ? *tunnelled : *fixture.model; }
    // A view model whose tunnels go through the given manager, in the window from now on.
    void useTunnels(std::shared_ptr<SSHTunnelManager> manager)
    {
        // A window stays with the view model it was built over, so it is taken down here and built
        // again below instead of being pointed at the new model.
        view.reset();
        tunnelled = std::make_unique<DBStudioViewModel>(*fixture.store, std::move(manager));
        // The new view model shares the fixture's store but has to be given the fixture's platform
        // too, and gets it before the window is built.
        tunnelled->context().setPlatform(fixture.platform);
        view = std::make_unique<MainDBStudioView>(*tunnelled, DBVisualStyle::accent());
        view->resize(1360, 860);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Asked afresh on each call, because every opening may bring another dialog. It is null once
    // the sheet has closed, which is how the tests see that it went.
    QDialog *sheet() const { return view->sheets().currentSheet(); }
    template <typename Widget = QWidget> Widget *find(const char *name) const
    {
        // Null both without a sheet and when the sheet has no such widget. press, typeInto and the
        // result readers use the pointer as it comes, so they are for an open sheet and a name it
        // holds.
        return sheet() != nullptr ? findWidget<Widget>(sheet(), name) : nullptr;
    }
    QLineEdit *field(const char *name) const { return find<QLineEdit>(name); }
    // Visibility is taken relative to the sheet: a widget counts as hidden when a row or card
    // around it is hidden. One that does not exist counts as not shown as well.
    bool shown(const char *name) const { return find(name) != nullptr && find(name)->isVisibleTo(sheet()); }
    void press(const char *name) { vorn::test::click(find(name)); }
    // Replaces the text by key events, as a user would, so the line edit reports user edits, which
    // setText would not do. With an empty text only the Delete happens, which is how the tests
    // clear a field.
    void typeInto(const char *name, const QString &text)
    {
        QLineEdit *edit = field(name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        vorn::test::type(edit, text);
    }
    // Opens the editor as the welcome's button does, by a click on the real window.
    void openNew()
    {
        vorn::test::click(findWidget<QWidget>(view.get(), "welcomeNewConnection"));
        ASSERT_EQ(view->sheets().currentName(), "connectionEditorDialog");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet()));
    }
    void openEdit(const DatabaseConnectionProfile &profile)
    {
        // The profile goes in before the flag, because raising the flag is what brings the sheet
        // up, and it is already the current one on the next line.
        model().setEditingConnection(profile);
        model().setShowConnectionEditorSheet(true);
        ASSERT_EQ(view->sheets().currentName(), "connectionEditorDialog");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet()));
    }
    // True means that the test ended within 30 seconds and left a result row, not that the
    // connection worked; testSucceeded tells that.
    bool test()
    {
        press("editorTestButton");
        // The form is held by reference through the wait, so the sheet has to stay open until the
        // test has ended.
        auto &form = findWidget<ConnectionEditorSheetView>(sheet(), "connectionEditorSheet")->form();
        return waitUntil([&] { return !form.isTesting(); }, 30s) && shown("editorTestResult");
    }
    // The outcome is a property on the result row, so this is read after test() has returned true.
    bool testSucceeded() const { return find("editorTestResult")->property("succeeded").toBool(); }
    QString testMessage() const { return find<QLabel>("editorTestMessage")->text(); }
    // The client's own words behind a failed test, opened with the message's Details button; "<closed>" while
    // they are not shown.
    QString openTestDetail()
    {
        // A missing button is answered with a text instead of a failure here, so the caller's own
        // comparison prints what was wrong.
        if (!shown("editorTestDetailsButton")) {
            return "<no details button>";
        }
        press("editorTestDetailsButton");
        return shown("editorTestDetail") ? find<QLabel>("editorTestDetail")->text() : QString("<closed>");
    }
    bool saveAndConnect()
    {
        press("editorSaveButton");
        // The sheet must already be gone when the press returns; only then are the waits worth
        // starting. After an edit a connection may be active from before, and then it is the last
        // wait, for the connecting flag, that holds the caller back until things have settled.
        return sheet() == nullptr &&
               waitUntil([&] { return model().connections().activeConnection().has_value(); }, 30s) &&
               waitUntil([&] { return !model().connections().isConnecting(); }, 30s);
    }

    // The widgets' application before the fixture's view model, which would otherwise make a core one.
    struct GuiFirst {
        GuiFirst() { ensureGuiApplication(); }
    } guiFirst;
    // Members are built in this order and destroyed in reverse. The window goes first, then the
    // tunnelled view model, which is built over this fixture's store and so may not outlive it.
    StudioFixture fixture;
    std::unique_ptr<DBStudioViewModel> tunnelled;
    std::unique_ptr<MainDBStudioView> view;
};

TEST_F(ConnectionEditor, EscapeAndReturnSaveNothingAndTheFlagDrops)
{
    openNew();
    EXPECT_EQ(sheet()->size(), QSize(ConnectionEditorSheetView::sheetWidth, ConnectionEditorSheetView::sheetHeight));
    EXPECT_EQ(find<QLabel>("editorTitle")->text(), "New Database Connection");
    // Return in every field each engine shows, the tunnel's and the Redis index's included, saves nothing.
    std::set<std::string> pressed;
    // Between them these three engines show the file row, the server rows with the tunnel, and the
    // Redis index.
    for (const char *engine : {"editorEngine_sqlite", "editorEngine_postgresql", "editorEngine_redis"}) {
        press(engine);
        // SQLite has no tunnel card. For the others the toggle is pressed only while it is off,
        // since a tunnel left on under PostgreSQL may still be on under Redis, and a second press
        // would hide the fields again.
        if (std::string_view(engine) != "editorEngine_sqlite" &&
            !find<QAbstractButton>("editorSSHToggle")->isChecked()) {
            press("editorSSHToggle");
        }
        for (QLineEdit *edit : sheet()->findChildren<QLineEdit *>()) {
            // findChildren also returns the rows of the engines not picked; a user cannot reach
            // those, so they are passed over.
            if (!edit->isVisibleTo(sheet())) {
                continue;
            }
            // A spin box's own line edit goes by its box's name.
            auto *box = qobject_cast<QAbstractSpinBox *>(edit->parentWidget());
            const std::string name = (box != nullptr ? box->objectName() : edit->objectName()).toStdString();
            edit->setFocus(Qt::TabFocusReason);
            // A digit is taken by a spin box as well as by a text field, so one key serves every
            // field here.
            vorn::test::type(edit, "7");
            QTest::keyClick(edit, Qt::Key_Return);
            // Checked after each Return and not once at the end, so that a failure names the field
            // that let the key through to a button.
            ASSERT_EQ(view->sheets().currentName(), "connectionEditorDialog") << name;
            pressed.insert(name);
        }
    }
    // The loop alone would pass if a field were hidden or missing, because it skips what it cannot
    // see. Comparing the whole set shows that these twelve fields were reached and no others; the
    // name field, shown for every engine, counts once.
    EXPECT_EQ(pressed, (std::set<std::string>{"editorNameField", "editorFileField", "editorHostField",
                                              "editorPortField", "editorDatabaseField", "editorUserField",
                                              "editorPasswordField", "editorSSHHostField", "editorSSHPortField",
                                              "editorSSHUserField", "editorSSHIdentityField", "editorRedisIndex"}));
    QTest::keyClick(field("editorNameField"), Qt::Key_Escape);
    EXPECT_EQ(sheet(), nullptr);
    // The flag is checked along with the sheet, since raising it is what opens the sheet.
    EXPECT_FALSE(model().showConnectionEditorSheet());

    openNew();
    press("editorCancelButton");
    EXPECT_EQ(sheet(), nullptr);
    openNew();
    press("editorCloseButton");
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_FALSE(model().showConnectionEditorSheet());
    EXPECT_TRUE(model().connections().connections().empty());
    // Saves finish in the background, so the store is read only after they are done; an empty list
    // any earlier could just mean that a save had not been written yet.
    ASSERT_TRUE(waitForSaves(model()));
    EXPECT_TRUE(fixture.store->loadConnections().empty());
}

TEST_F(ConnectionEditor, TilesSwapTheEndpointRowsAndTheTunnelCard)
{
    openNew();
    // Two cards for a file engine: no tunnel.
    EXPECT_TRUE(shown("editorFileField"));
    EXPECT_FALSE(shown("editorSSHCard"));
    EXPECT_EQ(field("editorPortField")->text(), "5432"); // the starting text, though SQLite is chosen

    press("editorEngine_postgresql");
    EXPECT_TRUE(findWidget<vorn::VornGlassButton>(sheet(), "editorEngine_postgresql")->isActive());
    EXPECT_FALSE(findWidget<vorn::VornGlassButton>(sheet(), "editorEngine_sqlite")->isActive());
    // This is the same text as under SQLite, so the port alone would not show that the tile was
    // taken; the tile states, the user name and the swapped rows do.
    EXPECT_EQ(field("editorPortField")->text(), "5432");
    EXPECT_EQ(field("editorUserField")->text(), "postgres");
    EXPECT_TRUE(shown("editorSSHCard"));
    EXPECT_TRUE(shown("editorDatabaseField"));
    EXPECT_FALSE(shown("editorFileField"));
    EXPECT_EQ(field("editorPasswordField")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field("editorPasswordField")->placeholderText(), "Optional password");
    EXPECT_FALSE(shown("editorSSHHostField"));
    EXPECT_FALSE(shown("editorSSHSuggestions")); // none without the toggle
    press("editorSSHToggle");
    EXPECT_TRUE(shown("editorSSHHostField"));

    typeInto("editorUserField", "");
    press("editorEngine_redis");
    // A port the user has not touched follows the engine: 5432 for PostgreSQL becomes 6379 for
    // Redis, and then nothing for DuckDB, which opens a file.
    EXPECT_EQ(field("editorPortField")->text(), "6379");
    EXPECT_TRUE(shown("editorRedisIndex"));
    EXPECT_FALSE(shown("editorDatabaseField"));
    EXPECT_EQ(field("editorUserField")->placeholderText(), "");
    auto *index = find<QSpinBox>("editorRedisIndex");
    EXPECT_EQ(index->minimum(), 0);
    EXPECT_GE(index->maximum(), 31); // a server may have more than sixteen databases

    press("editorEngine_duckdb");
    EXPECT_EQ(field("editorPortField")->text(), "");
    EXPECT_TRUE(shown("editorFileField"));
    EXPECT_FALSE(shown("editorSSHCard"));

    // In Turkish the labels switch; placeholders, the SSH labels and the tags stay.
    model().context().setLanguage(vorn::VornLanguage::tr);
    // The language is switched while the sheet is open, and the labels are read straight away, so
    // the sheet has to relabel itself in place without being reopened.
    EXPECT_EQ(find<QLabel>("editorTitle")->text(), QString::fromUtf8("Yeni Veritabanı Bağlantısı"));
    EXPECT_EQ(find<QAbstractButton>("editorSaveButton")->text(), "Kaydet & Bağlan");
    EXPECT_EQ(find<QAbstractButton>("editorEngine_duckdb")->text(), "DUCKDB");
    EXPECT_EQ(field("editorFileField")->placeholderText(), "/path/to/database.sqlite (or :memory:)");
    EXPECT_NE(vorn::test::findByText(sheet(), QString::fromUtf8("Şifre (Anahtarlık)")), nullptr);
    EXPECT_NE(vorn::test::findByText(sheet(), "SSH Host"), nullptr);
}

// The name field's example fits the engine picked, in both languages.
TEST_F(ConnectionEditor, TheNameExampleFitsTheEngine)
{
    openNew();
    const std::pair<const char *, const char *> engines[] = {
        {"editorEngine_postgresql", "My Production Postgres"},
        {"editorEngine_mysql", "My Production MariaDB"},
        {"editorEngine_redis", "My Production Redis"},
        {"editorEngine_sqlite", "My Local SQLite"},
        {"editorEngine_duckdb", "My Local DuckDB"},
    };
    for (const vorn::VornLanguage language : {vorn::VornLanguage::en, vorn::VornLanguage::tr}) {
        model().context().setLanguage(language);
        // One table serves both languages, because the examples are the same English text in
        // Turkish. Each tile is pressed again after the switch, so the placeholder is worked out
        // anew under that language.
        for (const auto &[tile, example] : engines) {
            SCOPED_TRACE(tile);
            press(tile);
            EXPECT_EQ(field("editorNameField")->placeholderText(), example);
        }
    }
}

// How many of a picture's pixels are drawn in `colour`.
int pixelsIn(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A pixel counts when its red, green and blue differences add up to less than 40,
            // which lets in slightly blended edges. Against (100, 150, 200), the pixel (110, 140,
            // 210) is 30 away and counts, while (120, 140, 210) is exactly 40 away and does not.
            count += std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                         std::abs(pixel.blue() - colour.blue()) <
                     40;
        }
    }
    return count;
}

// The picked segment is outlined in the accent, which neither of the others shows.
TEST_F(ConnectionEditor, ThePickedEnvironmentStandsOut)
{
    openNew();
    const QColor accent = DBVisualStyle::accent();
    auto *staging = find<vorn::VornGlassButton>("editorEnvironment_staging");
    auto *local = find<vorn::VornGlassButton>("editorEnvironment_local");
    // Nothing of the accent may be there before the press, or the count after it would prove
    // nothing.
    EXPECT_EQ(pixelsIn(staging->grab().toImage(), accent), 0);
    press("editorEnvironment_staging");
    ASSERT_TRUE(staging->isActive());
    EXPECT_FALSE(local->isActive());
    staging->clearFocus(); // the focus ring would cover the outline
    // More pixels than the button is wide means a line around it and not a stray dot. A one-pixel
    // outline of a 100 by 30 button has about 256 pixels, well over 100, whereas a short mark
    // would stay below.
    EXPECT_GT(pixelsIn(staging->grab().toImage(), accent), staging->width());
    EXPECT_EQ(pixelsIn(local->grab().toImage(), accent), 0);
}

TEST_F(ConnectionEditor, ARedisDatabaseAboveFifteenIsKeptThroughAnEditAndARename)
{
    DatabaseConnectionProfile redis;
    redis.name = "Cache";
    redis.engine = DatabaseEngine::redis;
    redis.port = 1; // nothing listens: the save is what counts here
    // A Redis server has sixteen databases by default, 0 to 15, so 20 lies outside the range a box
    // made for the default would hold.
    redis.redisDBIndex = 20;
    model().connections().addConnection(redis);
    ASSERT_TRUE(waitForSaves(model()));

    openEdit(model().connections().connections().front());
    EXPECT_EQ(find<QSpinBox>("editorRedisIndex")->value(), 20);
    // Only the name is typed. If the index then came back as anything but 20, the sheet itself
    // would have changed it, for instance by clamping it to its range.
    typeInto("editorNameField", "Cache 20");
    // Saving also starts a connect, which fails on this port. The edited profile has to be kept
    // all the same.
    press("editorSaveButton");
    ASSERT_TRUE(waitUntil([&] { return model().connections().connections().front().name == "Cache 20"; }, 30s));
    EXPECT_EQ(model().connections().connections().front().redisDBIndex, 20);

    // Stepped by the user, the index moves from where it was.
    ASSERT_TRUE(waitUntil([&] { return !model().connections().isConnecting(); }, 30s));
    openEdit(model().connections().connections().front());
    auto *index = find<QSpinBox>("editorRedisIndex");
    index->setFocus();
    // Up adds one to the value the box really holds, so 21 shows that it held 20; a box that had
    // clamped the index to 15 could not get there in one step.
    QTest::keyClick(index, Qt::Key_Up);
    EXPECT_EQ(index->value(), 21);
    press("editorSaveButton");
    ASSERT_TRUE(waitUntil([&] { return model().connections().connections().front().redisDBIndex == 21; }, 30s));
}

TEST_F(ConnectionEditor, AFileIsTestedThenSavedAndConnected)
{
    const auto file = fixture.dir.path() / "orders.sqlite";
    makeDatabase(file, "CREATE TABLE orders(id INTEGER PRIMARY KEY);");
    openNew();
    press("editorEngine_sqlite");
    // The folder exists and only the file is missing, so the failure can come from nothing but the
    // file.
    typeInto("editorFileField", QString::fromStdString((fixture.dir.path() / "missing.sqlite").string()));
    ASSERT_TRUE(test());
    EXPECT_FALSE(testSucceeded());
    // The message can be selected with the mouse, so that a user can copy the error.
    EXPECT_TRUE(find<QLabel>("editorTestMessage")->textInteractionFlags() & Qt::TextSelectableByMouse);
    // SQLite by default creates a database file that is not there. A connection test must not do
    // so, or a mistyped path would leave an empty file behind and the next test of it would
    // succeed.
    EXPECT_FALSE(std::filesystem::exists(fixture.dir.path() / "missing.sqlite"));

    // Browse… asks the desktop's open panel; the chosen file names the connection.
    fixture.platform->openAnswers.push_back(file);
    // The answer is queued before the press, because the panel takes it as soon as it is asked
    // for. The path reaches the field later, hence the wait.
    press("editorBrowseButton");
    ASSERT_TRUE(waitUntil([&] { return field("editorFileField")->text() == QString::fromStdString(file.string()); }));
    // The name field was still empty, so it takes the file's name without the extension:
    // orders.sqlite gives orders.
    EXPECT_EQ(field("editorNameField")->text(), "orders");
    ASSERT_TRUE(test());
    EXPECT_TRUE(testSucceeded());
    // A successful test reports the engine and its version. Only the major version is compared, so
    // a newer SQLite library does not break this.
    EXPECT_TRUE(testMessage().startsWith("SQLite 3."));

    ASSERT_TRUE(saveAndConnect());
    ASSERT_EQ(model().connections().connections().size(), 1U);
    EXPECT_EQ(model().connections().connections().front().name, "orders");
    EXPECT_EQ(model().connections().activeConnection()->filePath, file.string());
}

// The hosts of the user's SSH configuration fill the tunnel's fields from a menu shown only with the tunnel on.
TEST_F(ConnectionEditor, AnSSHConfigurationHostFillsTheTunnelFields)
{
    // The temporary folder becomes the home for this test, so the discovery reads the
    // configuration written below and not the one of whoever runs the tests. The folder is
    // declared first and so outlives the variable that points at it.
    const vorn::test::TempDir home;
    const vorn::test::ScopedEnv homeVariable("HOME", home.path().string());
    vorn::test::writeFile(home / ".ssh" / "config",
                          "Host jump\n  HostName 10.0.0.5\n  User ops\n  Port 2200\n  IdentityFile ~/.ssh/jump_key\n");
    // With an empty port table the discovery has no listed ports to try, and what it finds does
    // not depend on the servers running on this machine.
    model().discovery().setDiscoveryPortTable({});
    // The discovery ends before the sheet opens, so its one host is already known when the menu is
    // looked at.
    ASSERT_TRUE(runToCompletion([&](auto done) { model().discovery().runLocalDiscovery(std::move(done)); }, 30s));
    ASSERT_EQ(model().discovery().sshHostSuggestions().size(), 1U);

    openNew();
    press("editorEngine_postgresql");
    EXPECT_FALSE(shown("editorSSHSuggestions"));
    // Typed while the tunnel's fields are still hidden, so that the suggestion has an old value to
    // replace. A host that filled only empty fields would leave this key path in place.
    typeInto("editorSSHIdentityField", "/old/key");
    press("editorSSHToggle");
    ASSERT_TRUE(shown("editorSSHSuggestions"));
    QMenu *menu = find<QToolButton>("editorSSHSuggestions")->menu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), "jump (10.0.0.5)");
    // Triggered directly, so no popup has to be opened, which would run its own event loop and
    // hold the test up.
    menu->actions().front()->trigger();
    EXPECT_EQ(field("editorSSHHostField")->text(), "10.0.0.5");
    EXPECT_EQ(field("editorSSHPortField")->text(), "2200");
    EXPECT_EQ(field("editorSSHUserField")->text(), "ops");
    // The field gets a full path: the ~ in IdentityFile is replaced by the home folder, here the
    // temporary one.
    EXPECT_EQ(field("editorSSHIdentityField")->text(), QString::fromStdString((home / ".ssh" / "jump_key").string()));
    press("editorSSHToggle"); // off: the menu goes, the values stay
    EXPECT_FALSE(shown("editorSSHSuggestions"));
    press("editorSSHToggle");
    EXPECT_EQ(field("editorSSHHostField")->text(), "10.0.0.5");
}

// While a test runs its button stays in place, disabled, the spinner standing for its label; a keyboard
// user's focus waits on the sheet, not on Cancel or Save, and comes back to the button when the test ends.
TEST_F(ConnectionEditor, TheTestButtonStaysDisabledWithItsSpinnerWhileATestRuns)
{
    openNew();
    press("editorEngine_sqlite");
    typeInto("editorFileField", ":memory:");
    auto *button = find<QAbstractButton>("editorTestButton");
    auto *spinner = find("editorTestSpinner");
    // Taken before the press and compared while the test runs, so that a button which shrinks or
    // moves when its label goes is noticed.
    const QRect place = button->geometry();
    EXPECT_FALSE(spinner->isVisibleTo(sheet()));
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());

    QTest::keyClick(button, Qt::Key_Space); // the answer waits for the event loop
    auto &form = findWidget<ConnectionEditorSheetView>(sheet(), "connectionEditorSheet")->form();
    // The key click returns before the event loop can deliver the answer, so the running state can
    // be looked at here without a race, however quick the test is.
    ASSERT_TRUE(form.isTesting());
    EXPECT_TRUE(button->isVisibleTo(sheet()));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->geometry(), place);
    EXPECT_TRUE(spinner->isVisibleTo(sheet()));
    EXPECT_EQ(spinner->parentWidget(), button);
    // The spinner is the button's child, so its geometry is in the button's own coordinates, and
    // the rectangle to compare with starts at 0, 0 and not at the button's place in the sheet.
    EXPECT_TRUE(QRect(QPoint(), button->size()).contains(spinner->geometry()));
    // The label is not drawn meanwhile, but a screen reader still gets the button's name.
    EXPECT_EQ(button->accessibleName(), "Test Connection");
    // When a focused widget is disabled, Qt moves the focus on to the next one in the tab order.
    // That could be Cancel or Save, where the next Space would press it, so the focus has to rest
    // on the sheet's own widget.
    EXPECT_EQ(QApplication::focusWidget(), find("connectionEditorSheet"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); // presses nothing
    EXPECT_EQ(view->sheets().currentName(), "connectionEditorDialog");

    ASSERT_TRUE(waitUntil([&] { return !form.isTesting(); }, 30s));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(spinner->isVisibleTo(sheet()));
    EXPECT_EQ(button->text(), "Test Connection");
    EXPECT_TRUE(button->hasFocus());
    EXPECT_TRUE(shown("editorTestResult"));
    EXPECT_TRUE(testSucceeded()) << testMessage().toStdString();
}

// A test whose answer comes after the sheet closed writes into nothing shown.
TEST_F(ConnectionEditor, ATestAnswerAfterClosingIsDropped)
{
    openNew();
    press("editorEngine_sqlite");
    typeInto("editorFileField", ":memory:");
    press("editorTestButton");
    QTest::keyClick(sheet(), Qt::Key_Escape);
    EXPECT_EQ(sheet(), nullptr);
    // The worker is waited for first and the events are processed after it, so the late answer is
    // delivered while no sheet is there. Without both steps the test could end before the answer
    // came and show nothing.
    EXPECT_TRUE(waitForWorkers(10s));
    QCoreApplication::processEvents();
    openNew();
    EXPECT_FALSE(shown("editorTestResult")); // a new showing starts afresh
}

// Asks the keyring through a separate program, so the answer does not rest on the application's
// own keyring code. An account without a password gives an empty string, while a tool that cannot
// start or hangs gives a text of its own and is not mistaken for that.
std::string secretToolLookup(const std::string &account)
{
    QProcess lookup;
    lookup.start("secret-tool",
                 {"lookup", "service", "com.halvanon.vorndb", "account", QString::fromStdString(account)});
    if (!lookup.waitForFinished(10000)) {
        return "(secret-tool did not answer)";
    }
    return lookup.readAllStandardOutput().toStdString();
}

// Whether any file under `folder` holds `text`.
bool anyFileHolds(const std::filesystem::path &folder, const std::string &text)
{
    // A folder that does not exist holds nothing; the iterator below would throw on it.
    if (!std::filesystem::is_directory(folder)) {
        return false;
    }
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Each file is read whole and searched as raw bytes, so the text is also found inside a
        // database file or in the middle of a log line.
        if (entry.is_regular_file() && vorn::test::readFile(entry.path()).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(ConnectionEditor, APostgreSQLPasswordLivesOnlyInTheKeyring)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "the PostgreSQL test server");
    VORN_REQUIRE_SERVICE(std::getenv("VORN_SECRET_SERVICE") != nullptr, "a Secret Service session");
    const std::string password = envOr("PGPASSWORD", "citest-pw");
    openNew();
    press("editorEngine_postgresql");
    EXPECT_EQ(field("editorPortField")->text(), "5432");
    EXPECT_EQ(field("editorUserField")->text(), "postgres");
    // The port has no fallback because the check at the top has made sure that PGPORT is set. The
    // name field is left empty on purpose; the name given by the save is checked below.
    typeInto("editorPortField", QString::fromStdString(envOr("PGPORT")));
    typeInto("editorDatabaseField", QString::fromStdString(envOr("PGDATABASE", "citest")));
    typeInto("editorUserField", QString::fromStdString(envOr("PGUSER", "citest")));
    typeInto("editorPasswordField", QString::fromStdString(password));
    ASSERT_TRUE(test());
    EXPECT_TRUE(testSucceeded()) << testMessage().toStdString();
    ASSERT_TRUE(saveAndConnect());
    // A copy, because the list changes with the later saves while the id and the keyring account
    // are needed to the end.
    const auto saved = model().connections().connections().front();
    // With no name typed, the connection is called after its engine and database, for instance
    // PostgreSQL (citest).
    EXPECT_EQ(saved.name, "PostgreSQL (" + envOr("PGDATABASE", "citest") + ")");
    EXPECT_EQ(model().connections().activeConnectionID(), saved.id);
    // At the top of the sidebar, marked as the active one.
    auto *list = findWidget<QAbstractItemView>(view.get(), "sidebarConnectionList");
    EXPECT_EQ(list->model()->index(0, 0).data().toString().toStdString(), saved.name);
    EXPECT_TRUE(list->model()->index(0, 0).data(ConnectionListModel::ActiveRole).toBool());
    EXPECT_EQ(secretToolLookup(saved.effectiveKeychainAccount()), password);
    ASSERT_TRUE(waitForSaves(model()));
    // Run after the first save and again after the edit, each time once the saves are done, as a
    // file still to be written would hide a leak.
    const auto expectInNoFile = [&] {
        EXPECT_FALSE(anyFileHolds(fixture.dir.path(), password));
        EXPECT_FALSE(anyFileHolds(model().context().logger().logDirectoryURL(), password));
        // The home and XDG folders the test program gave this process (an unset one lies under the home).
        for (const char *root : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            if (const char *folder = std::getenv(root)) {
                EXPECT_FALSE(anyFileHolds(folder, password)) << root << " " << folder;
            }
        }
    };
    expectInNoFile();

    // Edited: the field stays empty under the bullet placeholder; the test and the save use the stored one.
    openEdit(saved);
    EXPECT_EQ(find<QLabel>("editorTitle")->text(), "Edit Connection");
    EXPECT_EQ(field("editorPasswordField")->text(), "");
    // The placeholder is waited for because what the keyring holds is found out only after the
    // sheet is up.
    EXPECT_TRUE(waitUntil([&] {
        return field("editorPasswordField")->placeholderText() == QString::fromUtf8("•••••••• (stored in keyring)");
    })) << field("editorPasswordField")->placeholderText().toStdString();
    ASSERT_TRUE(test());
    EXPECT_TRUE(testSucceeded()) << testMessage().toStdString();
    ASSERT_TRUE(saveAndConnect());
    // An untouched empty field means that the password is kept, so the save must leave the
    // keyring's copy as it was. Only a field that was typed in and then cleared removes it, as the
    // end of this test shows.
    EXPECT_EQ(secretToolLookup(saved.effectiveKeychainAccount()), password);
    ASSERT_TRUE(waitForSaves(model()));
    expectInNoFile();

    // A wrong password: the red row says so in the interface's language, as a connect would, and the
    // server's own words open from it.
    openEdit(model().connections().connections().front());
    // A typed password takes the place of the stored one for the test, so this fails although the
    // right one is still in the keyring.
    typeInto("editorPasswordField", "not-the-password");
    const std::string name = model().connections().connections().front().name;
    for (const auto language : {vorn::VornLanguage::en, vorn::VornLanguage::tr}) {
        model().context().setLanguage(language);
        ASSERT_TRUE(test());
        EXPECT_FALSE(testSucceeded());
        EXPECT_EQ(testMessage().toStdString(), language == vorn::VornLanguage::en ? "Could not connect to " + name + "."
                                                                                  : name + " bağlantısı kurulamadı.");
        // Each new test starts with its details folded, even though the first turn of the loop
        // opened them.
        EXPECT_FALSE(shown("editorTestDetail"));
        auto *details = find<QAbstractButton>("editorTestDetailsButton");
        ASSERT_NE(details, nullptr) << "no Details on the message";
        EXPECT_EQ(details->text(), language == vorn::VornLanguage::en ? "Details" : QString::fromUtf8("Ayrıntılar"));
        const QString detail = openTestDetail();
        // The server's words are not translated with the interface, so both turns look for the
        // same English text.
        EXPECT_TRUE(detail.contains("password authentication failed")) << detail.toStdString();
    }
    model().context().setLanguage(vorn::VornLanguage::en);
    // Typed, then cleared: the save removes the stored password.
    typeInto("editorPasswordField", "");
    press("editorSaveButton");
    // The profile's link to the password is dropped along with the password itself; a link left
    // behind would make later connects look for something that is gone.
    ASSERT_TRUE(waitUntil([&] { return !model().connections().connections().front().passwordKeyID.has_value(); }, 30s));
    EXPECT_EQ(secretToolLookup(saved.effectiveKeychainAccount()), "");
}

// Another program removed the password from the keyring: the connect says so in Turkish (psql's complaint on
// the toast's tool tip), and the editor opens on the password field, saying the keyring has none.
TEST_F(ConnectionEditor, APasswordTheKeyringLostIsAskedForInTheEditor)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "the PostgreSQL test server");
    VORN_REQUIRE_SERVICE(std::getenv("VORN_SECRET_SERVICE") != nullptr, "a Secret Service session");
    DatabaseConnectionProfile profile;
    profile.engine = DatabaseEngine::postgresql;
    profile.name = "Kayıp";
    profile.host = "127.0.0.1";
    profile.port = std::stoll(envOr("PGPORT"));
    profile.database = envOr("PGDATABASE", "citest");
    profile.username = envOr("PGUSER", "citest");
    ASSERT_TRUE(saveWithPassword(model(), profile, envOr("PGPASSWORD", "citest-pw")));
    const auto saved = model().connections().connections().front();
    ASSERT_TRUE(saved.passwordKeyID.has_value());
    // Removed past the view model, so the saved profile still says that it has a password while
    // the keyring no longer has it.
    vorn::VornKeychainStore::remove(std::string(ConnectionStore::keychainService), saved.effectiveKeychainAccount());
    model().context().setLanguage(vorn::VornLanguage::tr);

    model().connections().connect(saved);
    // Nothing here opens the editor: the failed connect has to bring it up by itself.
    ASSERT_TRUE(waitUntil([&] { return view->sheets().currentName() == "connectionEditorDialog"; }, 30s));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet()));
    auto *toast = findWidget<vorn::VornToastBanner>(view.get(), "studioToast");
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->message(),
              QString::fromUtf8("Anahtarlık artık 'Kayıp' parolasını tutmuyor. Bağlanmak için parolayı girin."));
    EXPECT_TRUE(toast->toolTip().contains("no password supplied")) << toast->toolTip().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return field("editorPasswordField")->placeholderText() == QString::fromUtf8("Anahtarlıkta yok: parolayı girin");
    })) << field("editorPasswordField")->placeholderText().toStdString();
    // The sheet's own focus widget is asked, not the application's, so the answer holds even when
    // the desktop has not made the sheet the active window.
    EXPECT_TRUE(waitUntil([&] { return sheet()->focusWidget() == field("editorPasswordField"); }));

    typeInto("editorPasswordField", QString::fromStdString(envOr("PGPASSWORD", "citest-pw")));
    press("editorSaveButton");
    // The connection has the same id as before: the save updates the profile and puts the password
    // back under the same keyring account, where the next line finds it.
    ASSERT_TRUE(waitUntil([&] { return model().connections().activeConnectionID() == saved.id; }, 30s));
    EXPECT_EQ(secretToolLookup(saved.effectiveKeychainAccount()), envOr("PGPASSWORD", "citest-pw"));
}

TEST_F(ConnectionEditor, ATestThroughTheSSHTunnelSucceeds)
{
    VORN_REQUIRE_SERVICE(postgreSQLRunning(), "the PostgreSQL test server");
    VORN_REQUIRE_SERVICE(sshdRunning(), "the SSH test server");
    const TestSSH ssh;
    // The tunnels are set before the sheet opens, because useTunnels rebuilds the window and would
    // take an open sheet with it.
    useTunnels(ssh.manager());
    openNew();
    press("editorEngine_postgresql");
    typeInto("editorPortField", QString::fromStdString(envOr("PGPORT")));
    typeInto("editorDatabaseField", QString::fromStdString(envOr("PGDATABASE", "citest")));
    typeInto("editorUserField", QString::fromStdString(envOr("PGUSER", "citest")));
    typeInto("editorPasswordField", QString::fromStdString(envOr("PGPASSWORD", "citest-pw")));
    press("editorSSHToggle");
    typeInto("editorSSHHostField", QString::fromStdString(envOr("SSH_TEST_HOST", "127.0.0.1")));
    typeInto("editorSSHPortField", QString::fromStdString(envOr("SSH_TEST_PORT")));
    typeInto("editorSSHUserField", QString::fromStdString(envOr("SSH_TEST_USER", "root")));
    typeInto("editorSSHIdentityField", QString::fromStdString(envOr("SSH_TEST_KEY")));
    ASSERT_TRUE(test());
    EXPECT_TRUE(testSucceeded()) << testMessage().toStdString();
}

// An SSH host or user that ssh would read as an option is refused before anything runs.
TEST_F(ConnectionEditor, AnOptionLikeSSHHostOrUserIsRefusedAndRunsNothing)
{
    const auto marker = fixture.dir.path() / "ran";
    // If ssh took this text as an option, it would run the command to set up its connection, and
    // touch would create the marker file. The missing file is therefore the proof that nothing
    // ran, beyond the refusal's words.
    const QString option = QString::fromStdString("-oProxyCommand=touch " + marker.string());
    struct Case {
        QString host;
        QString user;
        const char *refusal;
    };
    // Each case has the option in one field and a plain value in the other, so the refusal has to
    // name the field that caused it.
    const std::vector<Case> cases{
        {option, "me", "The SSH host must not start with \"-\""},
        {"127.0.0.1", option, "The SSH user must not start with \"-\""},
    };
    for (const auto &[host, user, refusal] : cases) {
        openNew();
        press("editorEngine_postgresql");
        press("editorSSHToggle");
        typeInto("editorSSHHostField", host);
        typeInto("editorSSHUserField", user);
        ASSERT_TRUE(test());
        EXPECT_FALSE(testSucceeded());
        // The message and its details are searched together, as the refusal may stand in either.
        const QString said = testMessage() + "\n" + openTestDetail();
        EXPECT_TRUE(said.contains(refusal)) << said.toStdString();
        EXPECT_FALSE(std::filesystem::exists(marker)) << refusal;
        QTest::keyClick(sheet(), Qt::Key_Escape);
        ASSERT_EQ(sheet(), nullptr);
    }
}

} // namespace
} // namespace vorndb::test
