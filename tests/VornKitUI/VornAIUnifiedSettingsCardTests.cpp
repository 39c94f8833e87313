// The AI settings card over real credits and catalog stores talking to fake services: what it shows,
// what a pick writes through its binding, the key actions' outcomes, the manual fields and the refreshes
// it starts when it is shown.
#include "AISettingsFakes.h"
#include "OffscreenApp.h"

#include "VornKit/Credits/VornCreditsGateway.h"
#include "VornKit/UI/AI/VornAIModelListView.h"
#include "VornKit/UI/AI/VornAIUnifiedSettingsCard.h"
#include "VornKit/UI/Credits/VornAppBudgetEditorBlock.h"
#include "VornKit/UI/Credits/VornCreditsAuthBlock.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "support/TestSupport.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using Change = VornAIModelCatalogStore::Change;

// Plays the host of the card: it keeps the configuration, records writes and key actions, and
// answers the key actions when a test says so. Set config_ or hasSavedKey_ and sign in before
// open() when the card should start from them. The order of the members counts: the application
// comes first because widgets need one, and the card comes last because it uses what stands above
// it.
class AICard : public ::testing::Test {
protected:
    // The getter returns the current config_, so a test can assign it directly before opening the
    // card. The setter logs the value and then stores it, so writes_ holds the card's writes
    // alone, in order.
    AICard()
        : binding_([this] { return config_; },
                   [this](const VornAIConfig &config) {
                       writes_.push_back(config);
                       config_ = config;
                   })
    {
    }
    // Destroys the card while the stores, the binding and the members its actions capture are
    // still alive.
    void TearDown() override { card_.reset(); }

    // Builds and shows a card over the fake stores. The language is English unless a test asks
    // otherwise, so the expected texts don't hang on the machine's locale.
    VornAIUnifiedSettingsCard &open(std::optional<VornLanguage> language = VornLanguage::en)
    {
        VornAIUnifiedSettingsCard::Actions actions;
        // Only records the key and keeps the callback, so the save stays unanswered until the test
        // calls pendingKeyAnswer_ with true or false. That lets a test look at the card between
        // the click and the answer.
        actions.saveAPIKey = [this](const std::string &key, VornAIUnifiedSettingsCard::Finished finished) {
            savedKeys_.push_back(key);
            pendingKeyAnswer_ = std::move(finished);
        };
        // Shares the one answer slot with saving: a second action replaces the callback of the
        // first, so answer one before starting the next.
        actions.clearAPIKey = [this](VornAIUnifiedSettingsCard::Finished finished) {
            ++clears_;
            pendingKeyAnswer_ = std::move(finished);
        };
        actions.connectVornMind = [this] { ++presets_; };
        // If a card is already open, the new one is fully built before the assignment destroys the
        // old. Reset card_ first where two must not exist together.
        card_ = std::make_unique<VornAIUnifiedSettingsCard>(binding_, hasSavedKey_, std::move(actions),
                                                            VornGlassTokens::accentViolet(), language, fakes_.credits,
                                                            fakes_.catalog);
        card_->resize(760, 1400);
        // Qt reports a widget as visible only when its window is shown, so the visibility checks
        // need this call.
        card_->show();
        return *card_;
    }
    // The refresh the card starts when shown has ended with the local models in.
    bool settled()
    {
        // Runs the event loop while it waits and gives false after 20 seconds, so callers assert
        // on it.
        return QTest::qWaitFor(
            [this] {
                // Not syncing is also true before a sync has begun; asking for a discovered local
                // model as well keeps the wait from ending too early. The credits part has no such
                // guard, so a test that needs the profile waits for it separately.
                return !fakes_.catalog.isSyncing() && !fakes_.catalog.discoveredLocalModels().empty() &&
                       !fakes_.credits.isRefreshing();
            },
            20000);
    }
    template <typename Widget = QWidget> Widget *find(const char *name) const
    {
        return findWidget<Widget>(card_.get(), name);
    }
    // The header is a button whose words sit in a child label, so the text is read from there.
    QString headerTitle(const char *name) const { return find(name)->findChild<QLabel *>("title")->text(); }
    // Keeps the order of the filtered rows, so comparing with a list checks the order too.
    std::vector<std::string> listedIDs() const
    {
        std::vector<std::string> ids;
        for (const auto &row : card_->filteredRows()) {
            ids.push_back(row.id);
        }
        return ids;
    }
    // Clicks a row as a user would, which needs the list unfolded and laid out. The assertion
    // leaves only this helper: after an unknown id the calling test goes on.
    void clickRow(const std::string &id)
    {
        auto *list = card_->modelList();
        const auto &rows = list->listModel().rows();
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto &row) { return row.id == id; });
        ASSERT_NE(found, rows.end()) << id;
        // The position among the rows serves as the model's row number, so the third row gives
        // index(2, 0). This holds as long as the model presents its rows in that same order.
        const QModelIndex index = list->model()->index(static_cast<int>(found - rows.begin()), 0);
        // visualRect() is in viewport coordinates, so for a row scrolled out of view its centre
        // would lie outside and the click would miss.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }

    OffscreenApp app_;
    AISettingsFakes fakes_;
    VornAIConfig config_ = VornAIConfig{VornAIProvider::halvanOnCredits, "", "halvanon-auto"};
    std::vector<VornAIConfig> writes_;
    VornBinding<VornAIConfig> binding_;
    bool hasSavedKey_ = false;
    std::vector<std::string> savedKeys_;
    int clears_ = 0;
    int presets_ = 0;
    // The answer still owed to the latest save or removal; empty until the card has asked for one,
    // so call it only after a click.
    VornAIUnifiedSettingsCard::Finished pendingKeyAnswer_;
    std::unique_ptr<VornAIUnifiedSettingsCard> card_;
};

TEST_F(AICard, TheListCountsEveryModelAndTheSearchAndChipsFilterIt)
{
    auto &card = open();
    ASSERT_TRUE(settled());
    // Runs what is still queued once the stores have settled, so the rows are counted after it.
    QCoreApplication::processEvents();
    // Taken before any filter and used for the header and the summary below, so the test needn't
    // fix an exact number of models.
    const std::size_t all = card.allRows().size();
    EXPECT_GE(all, 7U); // three managed, the Ollama model, the catalog's four
    EXPECT_EQ(headerTitle("aiCardAllModelsHeader"), QString("Browse & search all models (%1 models)").arg(all));
    EXPECT_FALSE(find("aiCardModelSearch")->isVisible());
    click(find<QAbstractButton>("aiCardAllModelsHeader"));
    EXPECT_TRUE(find("aiCardModelSearch")->isVisible());

    // The blanks around the word and its capitals must not matter: "  GPT " finds both ids
    // containing gpt.
    type(find("aiCardModelSearch"), "  GPT ");
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{"openai/gpt-5", "openai/gpt-5-mini"}));
    EXPECT_TRUE(find("aiCardSearchClear")->isVisible());
    // type() adds to what the field holds, so the search is now for "GPT zzz" and matches nothing.
    type(find("aiCardModelSearch"), "zzz");
    EXPECT_TRUE(listedIDs().empty());
    EXPECT_TRUE(find("aiCardNoModels")->isVisible());
    EXPECT_EQ(find<QLabel>("aiCardNoModels")->text(), "No models match this filter.");
    // The header counts all models, not the matches, so the number stays the same with an empty
    // list.
    EXPECT_EQ(headerTitle("aiCardAllModelsHeader"), QString("Browse & search all models (%1 models)").arg(all));
    click(find<QAbstractButton>("aiCardSearchClear"));
    EXPECT_TRUE(find<QLineEdit>("aiCardModelSearch")->text().isEmpty());
    EXPECT_FALSE(find("aiCardSearchClear")->isVisible());
    EXPECT_EQ(card.filteredRows().size(), all);

    click(find<QAbstractButton>("aiCardFilter_installed"));
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{"ollama/llama3.2:latest"}));
    click(find<QAbstractButton>("aiCardFilter_installed")); // again: stays selected
    EXPECT_EQ(card.uiState().selectedCategory, VornAIModelFilterCategory::installed);
    // The version comes from the fake catalog document, and the one local model from the fake
    // Ollama listing.
    EXPECT_EQ(find<QLabel>("aiCardCatalogSummary")->text(),
              QString("2025.07-test · %1 models · 1 local installed").arg(all));
}

// The built-in stand-in address of the account service is never shown: the credits tile says plainly
// that no service is configured, and with one configured it names that address's host (the account
// when the address names none).
TEST_F(AICard, TheCreditsTileNeverShowsTheStandInAddress)
{
    // A host name reads the same in both languages, while the other two subtitles are the card's
    // own words and need a row for each. Text without a scheme yields no host, so the tile falls
    // back to the account's name.
    const struct {
        std::optional<std::string> gateway;
        VornLanguage language;
        const char *subtitle;
    } cases[] = {
        {std::nullopt, VornLanguage::en, "Not configured"},
        {std::nullopt, VornLanguage::tr, "Ayarlanmamış"},
        {"https://gateway.example.test", VornLanguage::en, "gateway.example.test"},
        {"https://gateway.example.test", VornLanguage::tr, "gateway.example.test"},
        {"gateway without a scheme", VornLanguage::en, "HalvanOn account"},
        {"gateway without a scheme", VornLanguage::tr, "HalvanOn hesabı"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(std::string(row.gateway.value_or("no service")) + " " + std::string(row.language.rawValue()));
        // Set before the card is built and held until the row ends, so the card sees this row's
        // address throughout; nullopt means the variable is absent.
        ScopedEnv gateway(VornCreditsGateway::gatewayURLEnvironmentVariable, row.gateway);
        open(row.language);
        QCoreApplication::processEvents();
        auto *tile = find("aiCardProvider_halvanOnCredits");
        EXPECT_EQ(tile->findChild<QLabel *>("subtitle")->text(), QString::fromUtf8(row.subtitle));
        // Goes through hidden labels too, since findChildren() doesn't look at visibility. The
        // ending .invalid is a reserved top-level domain that no real host has, so finding it
        // means a placeholder got through.
        for (const QLabel *label : card_->findChildren<QLabel *>()) {
            EXPECT_FALSE(label->text().contains(".invalid")) << label->text().toStdString();
        }
        // Accessible names and tool tips reach the user without being label text, so the sweep
        // above would miss them.
        for (const QWidget *widget : card_->findChildren<QWidget *>()) {
            EXPECT_FALSE(widget->accessibleName().contains(".invalid")) << widget->accessibleName().toStdString();
            EXPECT_FALSE(widget->toolTip().contains(".invalid")) << widget->toolTip().toStdString();
        }
        // Ends the card while its row's variable is still set, and before the next row builds
        // another.
        card_.reset();
    }
}

// Signed out, the account section promises a way in only where the account service has an address;
// without one it says how to set it, as the sign-in controls are not offered.
TEST_F(AICard, WithoutAnAccountServiceTheSignedOutSectionSaysHowToSetIt)
{
    // The store below is given a folder but no address, so a variable set on the machine running
    // the test must not supply one.
    ScopedEnv gateway(VornCreditsGateway::gatewayURLEnvironmentVariable, std::nullopt);
    TempDir folder;
    // A store over an empty private folder, so it starts signed out. The folder is declared first
    // and so outlives it.
    VornCreditsAccountStore bare{std::make_shared<VornCreditsAccountManager>(folder.path())};
    ASSERT_FALSE(bare.isServiceConfigured());
    const struct {
        // The last row uses the fake account service, which has an address but no token because
        // signIn() isn't called. Both stores are signed out, and only the address tells them
        // apart.
        VornCreditsAccountStore *store;
        VornLanguage language;
        const char *intro;
    } cases[] = {
        {&bare, VornLanguage::en, "No address is configured for the HalvanOn credits account."},
        {&bare, VornLanguage::tr, "HalvanOn kredi hesabı için bir adres ayarlanmamış."},
        {&fakes_.credits, VornLanguage::en, "Use all AI models right away with one account"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.intro);
        // Built here because open() always passes the fake credits store. No action is supplied,
        // as the test presses nothing.
        VornAIUnifiedSettingsCard card(binding_, false, {}, VornGlassTokens::accentViolet(), row.language,
                                       *row.store, fakes_.catalog);
        card.show();
        QCoreApplication::processEvents();
        const QString shown = findWidget<QLabel>(&card, "aiCardSignedOutIntro")->text();
        // Fixes only the opening words, so the rest of the sentence may change freely.
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(row.intro))) << shown.toStdString();
    }
}

TEST_F(AICard, PickingRowsAndTilesWritesWholeConfigurations)
{
    auto &card = open();
    ASSERT_TRUE(settled());
    QCoreApplication::processEvents();
    // The list starts folded. Opening it and running the events gives the rows the places that
    // clickRow() clicks on.
    click(find<QAbstractButton>("aiCardAllModelsHeader"));
    QCoreApplication::processEvents();

    // One click must replace provider, endpoint and model together. The endpoint is Ollama's usual
    // local port, not the fake server's, which here only lists the models.
    clickRow("ollama/llama3.2:latest");
    EXPECT_EQ(config_,
              (VornAIConfig{VornAIProvider::ollamaLocal, "http://127.0.0.1:11434/api/chat", "llama3.2:latest"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(find<VornCapsuleLabel>("aiCardActiveModel")->text(), "Active: llama3.2:latest (Ollama)");
    EXPECT_EQ(find("aiCardActiveModel")->toolTip(), "Endpoint: 127.0.0.1");

    // The row's id is openai/gpt-5, but the configuration takes the catalog's apiModelId, gpt-5,
    // as that is the name for the provider's own endpoint.
    clickRow("openai/gpt-5");
    EXPECT_EQ(config_, (VornAIConfig{VornAIProvider::openAI, "https://api.openai.com/v1/chat/completions", "gpt-5"}));

    click(find<QAbstractButton>("aiCardOwnKeyHeader"));
    // A provider tile names no particular model, so it writes the provider's default llama3.2, not
    // the installed llama3.2:latest.
    click(find<QAbstractButton>("aiCardProvider_ollamaLocal"));
    EXPECT_EQ(config_, (VornAIConfig{VornAIProvider::ollamaLocal, "http://127.0.0.1:11434/api/chat", "llama3.2"}));
    EXPECT_EQ(card.uiState().selectedCategory, VornAIModelFilterCategory::installed); // a local model was found
    click(find<QAbstractButton>("aiCardProvider_halvanOnCredits"));
    EXPECT_EQ(config_.provider, VornAIProvider::halvanOnCredits);
    EXPECT_EQ(config_.model, "halvanon-auto");
    EXPECT_EQ(card.uiState().selectedCategory, VornAIModelFilterCategory::halvanOn);
    QCoreApplication::processEvents();
    EXPECT_TRUE(find("aiCardCreditsNotice")->isVisible());
    // The own-key section was opened above, yet its key block goes away once credits are the
    // provider.
    EXPECT_FALSE(find("aiCardKeyBlock")->isVisible());

    // Under credits the model keeps its whole id, openai/gpt-5-mini, where the row picked for
    // OpenAI itself was shortened. The endpoint is taken as it stands, so this fixes provider and
    // model.
    click(find<QAbstractButton>("aiCardQuickPickFast"));
    EXPECT_EQ(config_, (VornAIConfig{VornAIProvider::halvanOnCredits, config_.endpointURL, "openai/gpt-5-mini"}));
    click(find<QAbstractButton>("aiCardConnectVornMind"));
    EXPECT_EQ(presets_, 1);
}

TEST_F(AICard, TheKeyIsConfirmedOnlyOnceTheHostStoredIt)
{
    // Assigned before open(), so the card starts with a provider that takes a key of the user's
    // own.
    config_ = VornAIConfig{VornAIProvider::openAI, "https://api.openai.com/v1/chat/completions", "gpt-4o-mini"};
    auto &card = open();
    click(find<QAbstractButton>("aiCardOwnKeyHeader"));
    QCoreApplication::processEvents();
    auto *field = find<QLineEdit>("aiCardKeyField");
    auto *save = find<QAbstractButton>("aiCardSaveKey");
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(find("aiCardClearKey")->isVisible());
    EXPECT_FALSE(find("aiCardKeySaved")->isVisible());
    // Blanks alone count as no key, so there is nothing to save.
    type(field, "   ");
    EXPECT_FALSE(save->isEnabled());
    // setText() replaces the blanks typed before, where type() would add to them. Saving must cut
    // the space at both ends and hand over sk-test-1.
    field->setText(" \n sk-test-1 \t");
    EXPECT_TRUE(save->isEnabled());
    QTest::keyClick(field, Qt::Key_Return); // the field has no submit
    EXPECT_TRUE(savedKeys_.empty());

    click(save);
    EXPECT_EQ(savedKeys_, std::vector<std::string>{"sk-test-1"});
    EXPECT_FALSE(find("aiCardKeyFeedback")->isVisible()); // nothing is claimed before the answer
    // The answer is given on this thread, so the feedback must have changed by the time the call
    // returns, without running events.
    pendingKeyAnswer_(false);
    // Looked up once and read after each later answer, so the card has to keep using this same
    // label.
    auto *feedback = find<QLabel>("aiCardKeyFeedback");
    EXPECT_EQ(feedback->text(), "Could not save the API key.");
    EXPECT_EQ(feedback->palette().color(QPalette::WindowText), VornGlassTokens::danger());
    EXPECT_EQ(field->text(), " \n sk-test-1 \t"); // the typed key stays

    // A second try needs no retyping, because the refused key is still in the field. Only a
    // successful save empties it.
    click(save);
    pendingKeyAnswer_(true);
    EXPECT_EQ(feedback->text(), "API key saved.");
    EXPECT_EQ(feedback->palette().color(QPalette::WindowText), VornGlassTokens::success());
    EXPECT_TRUE(field->text().isEmpty());

    // That a key exists is told to the card by a call of its own, apart from the answer to a save.
    // The badge and the placeholder are checked against this call.
    card.setHasSavedAPIKey(true);
    EXPECT_TRUE(find("aiCardKeySaved")->isVisible());
    EXPECT_EQ(field->placeholderText(), "Saved in the keyring — enter a new key to replace…");
    // front() is the block's first label in child order, so a label created ahead of the title
    // would be read in its place.
    EXPECT_EQ(find("aiCardKeyBlock")->findChildren<QLabel *>().front()->text(), "API Key (system keyring)");
    click(find<QAbstractButton>("aiCardClearKey"));
    EXPECT_EQ(clears_, 1);
    pendingKeyAnswer_(false);
    EXPECT_EQ(feedback->text(), "Could not remove the API key.");
    click(find<QAbstractButton>("aiCardClearKey"));
    pendingKeyAnswer_(true);
    EXPECT_EQ(feedback->text(), "API key removed.");

    // An answer after the card is gone reaches nothing.
    click(find<QAbstractButton>("aiCardClearKey"));
    // Moving the callback out lets it outlive the card. Were it to hold a bare pointer to the
    // card, the call below would use a destroyed object.
    auto late = std::move(pendingKeyAnswer_);
    card_.reset();
    late(true);
}

TEST_F(AICard, ManualFieldsWriteEveryKeystrokeAndWarnOfCleartextSecrets)
{
    // With an empty endpoint the field shows the provider's default address as a placeholder only;
    // the configuration stays empty.
    config_ = VornAIConfig{VornAIProvider::openAI, "", "m"};
    open();
    click(find<QAbstractButton>("aiCardAdvancedHeader"));
    QCoreApplication::processEvents();
    auto *endpoint = find<QLineEdit>("aiCardEndpoint");
    EXPECT_EQ(endpoint->placeholderText(), "https://api.openai.com/v1/chat/completions");
    const QString typed = "http://gpu.lan:8000/v1/chat/completions";
    type(endpoint, typed);
    // The address has 39 characters, so there are 39 writes, from "h" up to the whole text. The
    // exact count also shows that opening the card writes nothing.
    EXPECT_EQ(writes_.size(), static_cast<std::size_t>(typed.size()));
    EXPECT_EQ(config_.endpointURL, typed.toStdString());
    EXPECT_EQ(config_.model, "m");
    QCoreApplication::processEvents();
    // Two things bring the warning up together: plain http and a host other than this computer.
    EXPECT_TRUE(find("aiCardEndpointWarning")->isVisible());
    EXPECT_EQ(find<QLabel>("aiCardEndpointWarning")->text(),
              "This address is plain http to another computer: your API key will not be sent there.");
    // Deleting the selection is a single edit, and it must write the empty address too, which
    // takes the warning away.
    endpoint->selectAll();
    QTest::keyClick(endpoint, Qt::Key_Backspace);
    EXPECT_EQ(config_.endpointURL, "");
    QCoreApplication::processEvents();
    EXPECT_FALSE(find("aiCardEndpointWarning")->isVisible());
    type(find("aiCardModelID"), "x");
    // The new letter joins the model already there, so m becomes mx.
    EXPECT_EQ(config_.model, "mx");
}

TEST_F(AICard, TurkishTextsAndAFollowingLanguageChange)
{
    auto &card = open(VornLanguage::tr);
    // The block is reached through a pointer that may be null, so the test stops here rather than
    // use it on the next line.
    ASSERT_NE(card.authBlock(), nullptr); // signed out: the sign-in block under the intro
    EXPECT_TRUE(card.authBlock()->isVisible());
    EXPECT_EQ(find<QLabel>("aiCardCreditsTitle")->text(), "1. HalvanOn Hesabı (En Kolay Yol)");
    EXPECT_EQ(find<VornCapsuleLabel>("aiCardNotConnected")->text(), "Bağlı değil");
    // The sync isn't waited for, so only the words ahead of the changing model count are compared.
    EXPECT_TRUE(headerTitle("aiCardAllModelsHeader").startsWith("Tüm modelleri gör ve ara ("));
    EXPECT_EQ(headerTitle("aiCardOwnKeyHeader"), "Kendi API anahtarımı kullanmak istiyorum (İsteğe bağlı)");
    // Changes the open card in place: the title is read right after the call, with no events run
    // between.
    card.setLanguage(VornLanguage::en);
    EXPECT_EQ(find<QLabel>("aiCardCreditsTitle")->text(), "1. HalvanOn Account (Easiest Way)");
}

// The keyring and local-model texts, read in Turkish from the widgets that show them, one step after another.
TEST_F(AICard, TheKeyringAndLocalTextsInTurkish)
{
    config_ = VornAIConfig{VornAIProvider::openAI, "https://api.openai.com/v1/chat/completions", "gpt-4o-mini"};
    auto &card = open(VornLanguage::tr);
    // The badge and the chip below exist only for a local model, so the listing has to be in
    // first.
    ASSERT_TRUE(settled());
    click(find<QAbstractButton>("aiCardOwnKeyHeader"));
    QCoreApplication::processEvents();
    auto *field = find<QLineEdit>("aiCardKeyField");
    auto *feedback = find<QLabel>("aiCardKeyFeedback");
    // Returns a copy, or a default row when nothing is installed, so a missing model shows up as a
    // failed comparison and not as a read past the end.
    const auto installedRow = [&] {
        const auto &rows = card.modelList()->listModel().rows();
        const auto found =
            std::find_if(rows.begin(), rows.end(), [](const auto &row) { return row.isInstalledLocally; });
        return found == rows.end() ? VornUnifiedModelRowItem{} : *found;
    };
    // The functions run in the loop below, not while the table is built, and in this order: they
    // act on one card, and the removal at the end relies on the key marked as saved earlier. Put a
    // new row where the card's state suits it.
    const struct {
        const char *where;
        std::function<QString()> read;
        QString expected;
    } rows[] = {
        {"the local quick pick's badge",
         [&] { return find("aiCardQuickPickLocal")->findChild<VornCapsuleLabel *>()->text(); }, "Yerelde hazır"},
        {"an installed row's chip in the list",
         [&] {
             // List rows are painted by a delegate and are not widgets, so the chips are asked of
             // it directly. The installed chip is the last one; the colour doesn't matter, as only
             // the text is read.
             const auto chips = VornAIModelRowDelegate::badges(installedRow(), VornLanguage::tr, QColor());
             return chips.empty() ? QString() : chips.back().text;
         },
         "Yerelde hazır"},
        {"the key block's title", [&] { return find("aiCardKeyBlock")->findChildren<QLabel *>().front()->text(); },
         "API Anahtarı (sistem anahtarlığı)"},
        {"the key field with a key saved",
         [&] {
             card.setHasSavedAPIKey(true);
             return field->placeholderText();
         },
         "Anahtarlıkta kayıtlı — değiştirmek için yeni anahtar girin…"},
        {"a save the keyring refused",
         [&] {
             type(field, "sk-tr");
             click(find<QAbstractButton>("aiCardSaveKey"));
             pendingKeyAnswer_(false);
             return feedback->text();
         },
         "API anahtarı kaydedilemedi."},
        {"a removal the keyring refused",
         [&] {
             click(find<QAbstractButton>("aiCardClearKey"));
             pendingKeyAnswer_(false);
             return feedback->text();
         },
         "API anahtarı silinemedi."},
    };
    for (const auto &row : rows) {
        // Both sides become standard strings so that a failure prints readable text.
        EXPECT_EQ(row.read().toStdString(), row.expected.toStdString()) << row.where;
    }
    EXPECT_EQ(feedback->palette().color(QPalette::WindowText), VornGlassTokens::danger());
}

TEST_F(AICard, SignedInTheBalanceShowsAndTheShowingRefreshesNeverOverlap)
{
    // The token has to be stored before the card is shown, so that its first refresh already asks
    // as a signed-in account.
    fakes_.signIn();
    open();
    ASSERT_TRUE(settled());
    // settled() says nothing about the profile, so its arrival is waited for here.
    ASSERT_TRUE(QTest::qWaitFor([this] { return fakes_.credits.profile().has_value(); }, 20000));
    QCoreApplication::processEvents();
    // The fake account has 12,345,678 micros at 1,000 to a credit: 12,345.678 credits, shown as
    // 12,346. At a million micros to the dollar that is 12.345678, shown as 12.35.
    EXPECT_EQ(find<QLabel>("aiCardBalance")->text(), "12,346 cr");
    EXPECT_EQ(find<QLabel>("aiCardDollars")->text(), "≈ $12.35");
    EXPECT_EQ(find<QLabel>("aiCardEmail")->text(), "ada@example.test");
    EXPECT_FALSE(find("aiCardSignedOut")->isVisible());
    EXPECT_FALSE(card_->budgetEditor()->isVisible()); // behind the spending-limit toggle
    click(find<QAbstractButton>("aiCardBudgetToggle"));
    EXPECT_TRUE(card_->budgetEditor()->isVisible());
    for (int i = 0; i < 3; ++i) { // showings while the last ones' refreshes still run add nothing
        card_->hide();
        card_->show();
    }
    ASSERT_TRUE(settled());
    // The gauge is shared by the account, catalog and Ollama servers and holds each request for 40
    // ms, so two refreshes running together would raise the peak to 2.
    EXPECT_EQ(fakes_.gauge.peak(), 1);
    // These lower bounds show that requests really were made, as a peak of 1 would mean little if
    // one of the services had never been asked.
    EXPECT_GE(fakes_.accountRequests(), 2U);
    EXPECT_GE(fakes_.catalogRequests(), 1U);
}

} // namespace
} // namespace vorn::test
