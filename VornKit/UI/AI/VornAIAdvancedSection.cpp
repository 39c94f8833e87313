/*
 * Builds and refreshes the part of the AI card that shows the state of the model catalog and takes
 * a hand-typed endpoint and model. The constructor creates the widgets once, mostly without
 * wording, and render then fills in texts, values and visibility from the config binding and the
 * catalog store. Edits travel the other way: a keystroke reads the config, changes one field and
 * writes the whole back. The section keeps no config of its own, so a render shows whatever the
 * binding holds at that moment.
 */
#include "VornKit/UI/AI/VornAIAdvancedSection.h"

#include "VornKit/AI/VornAIModelSelection.h"
#include "VornKit/UI/AI/VornAIUnifiedSettingsCard.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassInputField.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vorn {

using namespace aicard;

VornAIAdvancedSection::VornAIAdvancedSection(VornBinding<VornAIConfig> &config, VornAIModelCatalogStore &catalogStore,
                                             VornAIUnifiedSettingsUIState &uiState, aicard::Texts texts,
                                             QWidget *parent)
    : VornAIDisclosureSection("aiCardAdvancedHeader", &VornAIUnifiedSettingsUIState::showAdvancedSettings, uiState,
                              parent),
      config_(config), catalogStore_(catalogStore), texts_(std::move(texts))
{
    setObjectName("aiCardAdvanced");
    auto *content = boxOn<QVBoxLayout>(body(), Metrics::spacingL);

    auto *catalogRow = new QWidget(body());
    auto *catalogLayout = boxOn<QHBoxLayout>(catalogRow, Metrics::spacingM);
    catalogSummary_ = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), catalogRow, true);
    catalogSummary_->setObjectName("aiCardCatalogSummary");
    catalogLayout->addWidget(catalogSummary_, 1);
    // Created without text because the wording depends on the language; render supplies it.
    updateCatalog_ = new VornGlassButton(QString(), false, catalogRow);
    updateCatalog_->setObjectName("aiCardUpdateCatalog");
    updateCatalog_->setSymbol("arrow.triangle.2.circlepath");
    updateCatalog_->setFont(vornFont(VornTextStyle::caption, QFont::Medium));
    catalogLayout->addWidget(updateCatalog_, 0, Qt::AlignVCenter);
    // The click does not disable the button itself; render does that when the store says it is
    // syncing.
    connect(updateCatalog_, &QAbstractButton::clicked, this, [this] { catalogStore_.refresh(true, true); });
    content->addWidget(catalogRow);
    content->addWidget(divider(body()));
    content->addWidget(buildManualFields(body()));
}

// Sets the label and field members that render uses without null checks, so it has to run before
// the first render. The constructor takes care of that.
QWidget *VornAIAdvancedSection::buildManualFields(QWidget *parent)
{
    auto *manual = new QWidget(parent);
    auto *manualColumn = boxOn<QVBoxLayout>(manual, Metrics::spacingM);
    manualHeading_ =
        textLabel(vornFont(VornTextStyle::caption, QFont::DemiBold), VornGlassTokens::textSecondary(), manual);
    manualColumn->addWidget(manualHeading_);
    // The label and field parameters are references to the member pointers, so a call both builds
    // a row and stores its widgets. The connections below rely on the fields being set by then.
    const auto fieldRow = [&](QLabel *&label, QLineEdit *&field, const char *name) {
        auto *row = new QWidget(manual);
        auto *layout = boxOn<QHBoxLayout>(row, Metrics::spacingL);
        label = textLabel(vornFont(VornTextStyle::caption, QFont::Medium), VornGlassTokens::textSecondary(), row);
        // The same fixed width in both rows makes the two input fields start at the same left
        // edge, whatever the label's language.
        label->setFixedWidth(72);
        layout->addWidget(label, 0, Qt::AlignVCenter);
        field = new QLineEdit(row);
        field->setObjectName(name);
        vornGlassInputField(*field, Metrics::radiusLarge, Metrics::spacingM + 1, Metrics::spacingS);
        field->setFont(vornMonospacedFont(VornTextStyle::callout));
        layout->addWidget(field, 1);
        manualColumn->addWidget(row);
    };
    fieldRow(endpointLabel_, endpoint_, "aiCardEndpoint");
    fieldRow(modelLabel_, modelID_, "aiCardModelID");
    // Every keystroke goes to the host as typed; it decides when to save.
    connect(endpoint_, &QLineEdit::textEdited, this, [this](const QString &text) {
        // The config is read anew for each edit, so changes made elsewhere to its other fields are
        // not overwritten with old values.
        VornAIConfig config = config_.get();
        config.endpointURL = text.toStdString();
        config_.set(config);
    });
    connect(modelID_, &QLineEdit::textEdited, this, [this](const QString &text) {
        VornAIConfig config = config_.get();
        config.model = text.toStdString();
        config_.set(config);
    });
    endpointWarning_ = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::warning(), manual, true);
    endpointWarning_->setObjectName("aiCardEndpointWarning");
    manualColumn->addWidget(endpointWarning_);
    return manual;
}

// Refreshes every text and state from one config snapshot, so the fields, placeholders and warning
// agree with each other. The row count is the caller's, while the local model count is read from
// the store. It can run repeatedly, since it only updates existing widgets.
void VornAIAdvancedSection::render(std::size_t allRowCount)
{
    const auto &t = texts_.t;
    const VornAIConfig config = config_.get();
    renderHeader(t("Advanced settings (Catalog sync & manual endpoint)",
                   "Gelişmiş ayarlar (Katalog güncelleme ve özel uç nokta)"));
    // With catalog version 7, 120 rows and 2 local models, the English line reads "7 · 120 models
    // · 2 local installed".
    QString summary = qs(catalogStore_.document().catalogVersion) + " · " + QString::number(allRowCount) + " " +
                      t("models", "model") + " · " + QString::number(catalogStore_.discoveredLocalModels().size()) +
                      " " + t("local installed", "yerel yüklü");
    const bool syncing = catalogStore_.isSyncing();
    // Without a catalog address the bundled list stays; the card says how to set one rather than offer a sync.
    const bool remote = catalogStore_.registry()->hasRemoteCatalog();
    if (!remote) {
        summary += QStringLiteral("\n") +
                   t("No address is configured for the model catalog. Set HALVANON_AI_MODELS_URL in the "
                     "environment (or com.halvanon.aiModelsURL in the settings) to update the list.",
                     "Model kataloğu için bir adres ayarlanmamış. Listeyi güncellemek için ortamda "
                     "HALVANON_AI_MODELS_URL değişkenini (ya da ayarlarda com.halvanon.aiModelsURL anahtarını) "
                     "ayarlayın.");
    }
    setTextIfChanged(catalogSummary_, summary);
    updateCatalog_->setVisible(remote);
    // Disabling during a sync keeps a second click from asking for another refresh.
    updateCatalog_->setEnabled(!syncing && remote);
    const QString updateText = t("Update Model List", "Model Listesini Güncelle"); // disabled while a sync runs
    if (updateCatalog_->text() != updateText) {
        updateCatalog_->setText(updateText);
        // A new text can need a different width, so the layout is told to ask for the size hint
        // again. Doing it only on a change spares a layout pass on other renders.
        updateCatalog_->updateGeometry();
    }
    setTextIfChanged(manualHeading_, t("Manual Endpoint & Model Override", "Manuel Uç Nokta & Model Ayarı"));
    setTextIfChanged(endpointLabel_, t("Endpoint", "Uç Nokta"));
    setTextIfChanged(modelLabel_, t("Model ID", "Model Kimliği"));
    // Both placeholders follow the provider, so switching it changes them at the next render. They
    // show only while the field is empty and never enter the config.
    endpoint_->setPlaceholderText(qs(defaultEndpoint(config.provider)));
    modelID_->setPlaceholderText(QString::fromUtf8(defaultModel(config.provider).data()));
    // setText moves the cursor to the end and drops the selection and undo history, so it must not
    // run while field and config already agree, as they do when the binding returns what was just
    // typed. If the config was changed elsewhere, its value replaces the field's text.
    if (endpoint_->text() != qs(config.endpointURL)) {
        endpoint_->setText(qs(config.endpointURL));
    }
    if (modelID_->text() != qs(config.model)) {
        modelID_->setText(qs(config.model));
    }
    const bool exposes = VornAIModelSelection::wouldExposeSecret(config);
    // The label only informs; it neither blocks typing nor changes the config. Its text is set
    // even while hidden, so it is right as soon as it appears.
    endpointWarning_->setVisible(exposes);
    setTextIfChanged(endpointWarning_,
                     config.provider == VornAIProvider::halvanOnCredits
                         ? t("This address is plain http to another computer: your HalvanOn token will not be sent "
                             "there.",
                             "Bu adres başka bir bilgisayara şifresiz http: HalvanOn jetonunuz oraya gönderilmez.")
                         : t("This address is plain http to another computer: your API key will not be sent there.",
                             "Bu adres başka bir bilgisayara şifresiz http: API anahtarınız oraya gönderilmez."));
}

} // namespace vorn
