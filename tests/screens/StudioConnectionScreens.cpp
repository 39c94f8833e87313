// The connection editor, the sidebar and the discovery sheet in the studio's own window, over real view
// models and fixture data.
#include "StudioWindowScreen.h"

#include "VornDB/ViewModel/ConnectionEditorForm.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/ConnectionEditorSheetView.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "support/gui/StudioFixtures.h"

#include <QAbstractButton>
#include <QDialog>

#include <functional>
#include <optional>

namespace {

using namespace vorndb;
using vorn::VornLanguage;
using vorn::screens::StudioWindowScreen;
using vorn::screens::waitFor;

// The window with the fixture's saved connections in the sidebar.
std::unique_ptr<StudioWindowScreen> savedConnections(VornLanguage language)
{
    return std::make_unique<StudioWindowScreen>(
        language,
        StudioWindowScreen::Setup{
            .seed = [](ConnectionStore &store) { store.saveConnections(vorn::test::studioFixtureProfiles()); },
        });
}

// Opens the editor sheet over the window: for a new connection when existing is empty, otherwise
// for the given one. The arrange callback gets the open sheet's form, and is skipped when no sheet
// or no editor view in it was found.
std::unique_ptr<QWidget> editor(VornLanguage language, std::optional<DatabaseConnectionProfile> existing,
                                const std::function<void(ConnectionEditorForm &)> &arrange = {})
{
    auto screen = savedConnections(language);
    // The connection goes into the model before the sheet is asked for, so it is already there
    // when the sheet opens.
    screen->model->setEditingConnection(std::move(existing));
    screen->model->setShowConnectionEditorSheet(true);
    screen->showSheet("connectionEditorDialog");
    if (arrange && screen->overSheet != nullptr) {
        if (auto *sheet = screen->overSheet->findChild<ConnectionEditorSheetView *>()) {
            arrange(sheet->form());
        }
    }
    return screen;
}

// Takes the fixture's second profile, so it depends on the order of that list. The password key is
// the account name the profile itself works out, not a password.
DatabaseConnectionProfile stagingOrders()
{
    auto profile = vorn::test::studioFixtureProfiles()[1];
    profile.passwordKeyID = profile.effectiveKeychainAccount();
    return profile;
}

// The shop file connected as a staging database under the saved connections.
std::unique_ptr<StudioWindowScreen> stagingShop(VornLanguage language)
{
    auto screen = savedConnections(language);
    DatabaseConnectionProfile profile;
    // The id is fixed, so it is the same in every run. fromString's result is dereferenced
    // unchecked, so the text must stay a valid UUID.
    profile.id = *UUID::fromString("5E1F0C3A-0000-4000-8000-000000000002");
    profile.name = "Shop staging copy";
    profile.environment = EnvironmentTag::staging;
    screen->connectShop(profile);
    return screen;
}

// Two web projects whose .env files name their databases, found under the screen's home; no port is scanned.
std::unique_ptr<QWidget> discovery()
{
    auto screen = std::make_unique<StudioWindowScreen>(VornLanguage::en);
    const auto home = screen->dir.path();
    vorn::test::writeFile(home / "develop" / "storefront" / ".env",
                          "DB_CONNECTION=pgsql\nDB_HOST=127.0.0.1\nDB_PORT=5432\nDB_DATABASE=storefront\n"
                          "DB_USERNAME=app\n");
    vorn::test::writeFile(home / "develop" / "blog" / ".env",
                          "DB_CONNECTION=mysql\nDB_HOST=127.0.0.1\nDB_PORT=3306\nDB_DATABASE=blog\n");
    // The table has to be emptied before the discovery starts, which is what keeps the result down
    // to the .env files written above.
    screen->model->discovery().setDiscoveryPortTable({});
    bool done = false;
    screen->model->discovery().runLocalDiscovery([&] { done = true; });
    // Waits for the search to report back before the sheet is opened, so the picture does not
    // catch it halfway.
    waitFor([&] { return done; });
    screen->model->discovery().setShowDiscoverySheet(true);
    screen->showSheet("discoveryDialog");
    return screen;
}

// A test of a file that is not there: the sentence in the interface's language, the engine's own words
// opened under it with Details.
std::unique_ptr<QWidget> testFailed(VornLanguage language, bool detailsOpened)
{
    auto screen = editor(language, std::nullopt, [](ConnectionEditorForm &form) {
        form.selectEngine(DatabaseEngine::sqlite);
        form.chooseFile("/srv/data/missing.sqlite");
        form.runConnectionTest();
        // The test's outcome arrives later than the call that starts it. Waiting until the form is
        // no longer testing lets the picture show the failure and not the progress.
        waitFor([&] { return !form.isTesting(); });
    });
    // The cast holds because editor() builds a StudioWindowScreen and only returns it as a QWidget
    // pointer.
    auto *shown = static_cast<StudioWindowScreen *>(screen.get());
    if (detailsOpened && shown->overSheet != nullptr) {
        if (auto *details = shown->overSheet->findChild<QAbstractButton *>("editorTestDetailsButton")) {
            details->click();
        }
    }
    return screen;
}

constexpr QSize windowSize = vorn::screens::studioWindowSize;

// Initialised before main(), when no QApplication exists and Qt cannot create widgets; each entry
// therefore carries a function that builds its window, not the window. The names must be unique,
// since vorn_screens uses them as file names: "studio-editor-tr" is written to
// studio-editor-tr.png.
const vorn::screens::ScreenRegistrar registrar{{
    {"studio-editor-new", windowSize, [] { return editor(VornLanguage::en, std::nullopt); }},
    {"studio-editor-edit", windowSize, [] { return editor(VornLanguage::en, stagingOrders()); }},
    {"studio-editor-test-failed", windowSize, [] { return testFailed(VornLanguage::en, false); }},
    {"studio-editor-test-failed-tr", windowSize, [] { return testFailed(VornLanguage::tr, false); }},
    {"studio-editor-test-failed-details", windowSize, [] { return testFailed(VornLanguage::en, true); }},
    {"studio-editor-test-failed-details-tr", windowSize, [] { return testFailed(VornLanguage::tr, true); }},
    {"studio-editor-tr", windowSize,
     [] {
         return editor(VornLanguage::tr, std::nullopt, [](ConnectionEditorForm &form) {
             form.selectEngine(DatabaseEngine::postgresql);
             form.fields().sshEnabled = true;
             form.fields().sshHost = "bastion.example.com";
             form.fields().sshUser = "deploy";
             // The SSH fields were written directly, so the change signal is sent by hand, once
             // after the last of them; listeners then see all three values together.
             emit form.fieldsChanged();
         });
     }},
    {"studio-sidebar-staging", windowSize, [] { return stagingShop(VornLanguage::en); }},
    {"studio-sidebar-filtered", windowSize,
     [] {
         auto screen = stagingShop(VornLanguage::en);
         // The filter is set once the shop is connected, so there is a schema for "ord" to narrow
         // down.
         screen->model->browser().setSchemaSearchQuery("ord");
         return std::unique_ptr<QWidget>(std::move(screen));
     }},
    {"studio-sidebar-tr", windowSize, [] { return stagingShop(VornLanguage::tr); }},
    {"studio-discovery-env", windowSize, [] { return discovery(); }},
}};

} // namespace
