// The settings sheet's AI & Credits tab: the kit's AI card over the real view model, a settings file in a
// temporary folder, and credits and catalog stores talking to fake services.
#include "VornDB/StudioTestSupport.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBSettingsView.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDBApp/GuiApplication.h"
#include "VornKit/Foundation/VornKeychainStore.h"
#include "VornKit/UI/AI/VornAIModelListView.h"
#include "VornKit/UI/AI/VornAIUnifiedSettingsCard.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKitUI/AISettingsFakes.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vorndb::test {
namespace {

using vorn::test::findWidget;

// Works the AI tab of the settings sheet by clicks and typing, and checks that the provider, model
// and key picked there reach the settings, their file and the keyring. Each test calls open()
// first: it gives the view model the fake stores, builds the view and clicks the tab, so the card
// never shows other stores. Catalog and credit refreshes run on the event loop, and settled()
// waits for them. The tests that store a key share one keyring account, so they hold a lock or run
// in a private keyring. The application object is made first, before the fixture's view model.
struct GuiFirst {
    GuiFirst() { ensureGuiApplication(); }
};

// The members stand from longest to shortest lived, since they are destroyed in reverse: the view
// goes before the view model, that before the fake stores, and the application last.
class AISettingsTab : public ::testing::Test {
protected:
    void TearDown() override
    {
        view.reset();
        // A tab's discarded content goes later; it goes before the stores it shows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    vorn::VornAIUnifiedSettingsCard &open()
    {
        model().ai().useAccountStores(fakes.credits, fakes.catalog);
        view = std::make_unique<DBSettingsView>(model(), std::function<void()>{}, DBVisualStyle::accent());
        view->resize(view->sizeHint());
        view->show();
        vorn::test::click(view->tabButton(DBSettingsTab::localAI));
        // Lets the tab's content be built and laid out, so that the clicks that follow find their
        // widgets in place.
        QCoreApplication::processEvents();
        EXPECT_NE(view->aiCard(), nullptr);
        return *view->aiCard();
    }
    bool settled()
    {
        return QTest::qWaitFor(
            [this] {
                // Not syncing is also true before a sync has begun, so the local models must have
                // arrived too. Without that the wait could end at once on an empty catalog.
                return !fakes.catalog.isSyncing() && !fakes.catalog.discoveredLocalModels().empty() &&
                       !fakes.credits.isRefreshing();
            },
            20000);
    }
    DBStudioViewModel &model() { return *fixture.model; }
    template <typename Widget = QWidget> Widget *find(const char *name) const
    {
        return findWidget<Widget>(view.get(), name);
    }
    std::string settingsFile()
    {
        // The file is read only after pending saves are written, otherwise it could still hold the
        // settings from before the click.
        EXPECT_TRUE(waitForSaves(model()));
        std::ifstream in(fixture.store->settingsURL());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void pickRow(const std::string &id)
    {
        auto *list = view->aiCard()->modelList();
        // The row is looked up in the list's own model, so its position there is also its row in
        // the view, whatever filter or search is on.
        const auto &rows = list->listModel().rows();
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto &row) { return row.id == id; });
        ASSERT_NE(found, rows.end()) << id;
        const QModelIndex index = list->model()->index(static_cast<int>(found - rows.begin()), 0);
        // A row scrolled out of sight has its rectangle outside the viewport and a click on it
        // would miss, so it is brought into view first. The click goes to the viewport, which is
        // where an item view takes its mouse events.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }
    void openOwnKeyWithOpenAI()
    {
        // The provider buttons are in the section this header opens, so the header is clicked
        // first.
        vorn::test::click(find<QAbstractButton>("aiCardOwnKeyHeader"));
        vorn::test::click(find<QAbstractButton>("aiCardProvider_openAI"));
        QCoreApplication::processEvents();
    }

    GuiFirst gui;
    vorn::test::AISettingsFakes fakes; // outlives the view model that points at its stores
    StudioFixture fixture;
    std::unique_ptr<DBSettingsView> view;
};

TEST_F(AISettingsTab, TheCardReplacesThePlaceholderAndPicksReachTheSettingsFile)
{
    auto &card = open();
    EXPECT_EQ(find("aiSettingsPlaceholder"), nullptr);
    ASSERT_TRUE(settled());
    QCoreApplication::processEvents();
    // The number is taken from the card itself, so the title is checked without tying the test to
    // the size of the fake catalog.
    const QString all = QString::number(card.allRows().size());
    EXPECT_EQ(find("aiCardAllModelsHeader")->findChild<QLabel *>("title")->text(),
              "Browse & search all models (" + all + " models)");
    vorn::test::click(find<QAbstractButton>("aiCardAllModelsHeader"));
    // Spaces around the text and its capitals are ignored: this finds the ids that contain gpt.
    vorn::test::type(find("aiCardModelSearch"), "  GPT ");
    // The loop below would pass on an empty list, so there must be rows first.
    ASSERT_FALSE(card.filteredRows().empty());
    for (const auto &row : card.filteredRows()) {
        EXPECT_NE(row.id.find("gpt"), std::string::npos) << row.id;
    }
    // A search left in place would narrow the local models' list below as well.
    find<QLineEdit>("aiCardModelSearch")->clear();

    vorn::test::click(find<QAbstractButton>("aiCardOwnKeyHeader"));
    vorn::test::click(find<QAbstractButton>("aiCardProvider_ollamaLocal"));
    EXPECT_EQ(model().context().settings().aiProvider, vorn::VornAIProvider::ollamaLocal);
    QCoreApplication::processEvents();
    ASSERT_EQ(card.filteredRows().size(), 1U); // the installed filter
    pickRow(card.filteredRows().front().id);
    EXPECT_EQ(model().context().settings().aiModel, "llama3.2:latest");
    EXPECT_EQ(model().context().settings().aiEndpoint, "http://127.0.0.1:11434/api/chat");
    const std::string saved = settingsFile();
    EXPECT_NE(saved.find("\"ollamaLocal\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"llama3.2:latest\""), std::string::npos) << saved;

    // The host's preset reaches the card through the binding.
    vorn::test::click(find<QAbstractButton>("aiCardConnectVornMind"));
    QCoreApplication::processEvents();
    EXPECT_EQ(find<QLineEdit>("aiCardEndpoint")->text().toStdString(), model().context().settings().aiEndpoint);
    EXPECT_EQ(fakes.gauge.peak(), 1); // the showing's account and catalog refreshes ran one after the other
}

TEST_F(AISettingsTab, ASavedKeyIsInTheKeyringAndRemovedAgain)
{
    // Held to the end of the test, because other tests use the same keyring account and would see
    // or remove this key.
    const vorn::test::ExclusiveTestLock sharedKey("ai-api-key");
    VORN_REQUIRE_SERVICE(vorn::test::secretServiceReachable(), "a Secret Service (scripts/services session)");
    // A key left by an earlier run goes before the tab opens, so the card starts without one.
    vorn::VornKeychainStore::remove(std::string(ConnectionStore::keychainService),
                                    std::string(ConnectionStore::aiKeyAccount));
    open();
    openOwnKeyWithOpenAI();
    auto *field = find<QLineEdit>("aiCardKeyField");
    vorn::test::type(field, "sk-sheet-test");
    vorn::test::click(find<QAbstractButton>("aiCardSaveKey"));
    auto *feedback = find<QLabel>("aiCardKeyFeedback");
    // The feedback stays hidden until the save has answered, so its appearing marks the end of the
    // save.
    ASSERT_TRUE(QTest::qWaitFor([&] { return feedback->isVisible(); }, 10000));
    EXPECT_EQ(feedback->text(), "API key saved.");
    EXPECT_TRUE(view->uiState().hasSavedAIAPIKey());
    EXPECT_EQ(model().context().toastMessage(), "AI API key saved to keyring");
    QProcess search;
    // A separate program reads the keyring, so the key is shown to have left the application and
    // not just to be remembered by it.
    search.start("secret-tool",
                 {"search", "--all", "service", QString::fromUtf8(ConnectionStore::keychainService.data()), "account",
                  QString::fromUtf8(ConnectionStore::aiKeyAccount.data())});
    ASSERT_TRUE(search.waitForFinished(10000));
    EXPECT_TRUE(search.readAll().contains("secret = sk-sheet-test"));

    QCoreApplication::processEvents();
    vorn::test::click(find<QAbstractButton>("aiCardClearKey"));
    // The feedback is already visible from the save, so this wait is for its text to change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return feedback->text() == "API key removed."; }, 10000));
    EXPECT_FALSE(view->uiState().hasSavedAIAPIKey());
    EXPECT_EQ(model().context().toastMessage(), "AI API key removed from keyring");
}

TEST_F(AISettingsTab, WithoutASecretServiceTheFailureShowsAndTheKeyStays)
{
    const vorn::test::ExclusiveTestLock sharedKey("ai-api-key");
    // Set before the tab opens. No bus listens at this address, so the keyring cannot be reached,
    // whatever session the tests run in.
    const vorn::test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorndb-test-bus");
    open();
    openOwnKeyWithOpenAI();
    auto *field = find<QLineEdit>("aiCardKeyField");
    vorn::test::type(field, "sk-nowhere");
    vorn::test::click(find<QAbstractButton>("aiCardSaveKey"));
    auto *feedback = find<QLabel>("aiCardKeyFeedback");
    ASSERT_TRUE(QTest::qWaitFor([&] { return feedback->isVisible(); }, 10000));
    EXPECT_EQ(feedback->text(), "Could not save the API key.");
    // The typed key stays in the field after a failure, so the user can try again without entering
    // it a second time.
    EXPECT_EQ(field->text(), "sk-nowhere");
    EXPECT_FALSE(view->uiState().hasSavedAIAPIKey());
    EXPECT_TRUE(model().context().toastIsError());
}

// A locked keyring (a screen lock, or a daemon that stopped and came back locked) keeps the key: Clear says
// it could not remove it and the key stays marked saved.
TEST_F(AISettingsTab, ClearOnALockedKeyringKeepsTheKeyMarkedSaved)
{
    // Locking shuts the whole keyring, so this runs in one of its own and not in the one the other
    // tests use.
    VORN_IN_PRIVATE_KEYRING();
    open();
    openOwnKeyWithOpenAI();
    vorn::test::type(find<QLineEdit>("aiCardKeyField"), "sk-locked-in");
    vorn::test::click(find<QAbstractButton>("aiCardSaveKey"));
    auto *feedback = find<QLabel>("aiCardKeyFeedback");
    ASSERT_TRUE(QTest::qWaitFor([&] { return feedback->text() == "API key saved."; }, 10000))
        << feedback->text().toStdString();
    ASSERT_TRUE(view->uiState().hasSavedAIAPIKey());

    vorn::test::lockPrivateKeyring();
    QCoreApplication::processEvents();
    vorn::test::click(find<QAbstractButton>("aiCardClearKey"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return feedback->text() == "Could not remove the API key."; }, 10000))
        << feedback->text().toStdString();
    // The mark drops only when the key is really removed. Dropped on a failure, it would tell the
    // user that the key is gone while the keyring still has it.
    EXPECT_TRUE(view->uiState().hasSavedAIAPIKey());
    EXPECT_EQ(model().context().toastMessage(), "The AI API key could not be removed from the keyring");
    EXPECT_TRUE(model().context().toastIsError());
    QProcess search;
    // Both output streams are read as one, so it does not matter on which of them the tool prints
    // the attributes.
    search.setProcessChannelMode(QProcess::MergedChannels);
    search.start("secret-tool",
                 {"search", "--all", "service", QString::fromUtf8(ConnectionStore::keychainService.data()), "account",
                  QString::fromUtf8(ConnectionStore::aiKeyAccount.data())});
    ASSERT_TRUE(search.waitForFinished(10000));
    EXPECT_TRUE(search.readAll().contains("attribute.account = ai-api-key")); // still there, only locked
}

TEST_F(AISettingsTab, TheCardFollowsTheStudiosLanguage)
{
    open();
    // Switched with the card already open, so the card has to change its texts in place.
    model().context().setLanguage(vorn::VornLanguage::tr);
    QCoreApplication::processEvents();
    EXPECT_EQ(find<QLabel>("aiCardCreditsTitle")->text(), "1. HalvanOn Hesabı (En Kolay Yol)");
}

} // namespace
} // namespace vorndb::test
