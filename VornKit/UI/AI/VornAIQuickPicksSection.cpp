/*
 * Shows up to four shortcut tiles (automatic, fast, most capable, local) and a chip naming the
 * active model. The constructor builds the tiles once without words or models. render() then
 * derives the picks from the given rows, stores each pick in its tile, and fills, places or hides
 * the tile. A click emits rowPicked with the row stored by the latest render(); the selection
 * itself is not changed here, so render() must be called again with the new config to move the
 * mark.
 */
#include "VornKit/UI/AI/VornAIQuickPicksSection.h"

#include "VornKit/AI/VornAIModelSelection.h"
#include "VornKit/Platform/HttpURL.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/UI/AI/VornAICardShapeButton.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornDisplayText.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vorn {

using namespace aicard;

namespace {

// The host of an endpoint for the active chip's tooltip; the text itself when it is no address.
std::string endpointHost(const std::string &endpoint)
{
    // Trimming serves only the parsing. An endpoint with a host and a path gives just the host,
    // while text that does not parse comes back exactly as it was, including spaces around it.
    const auto url = HttpURL::parse(UnicodeText::trimmed(endpoint));
    return url ? url->host : endpoint;
}

} // namespace

// Keeps its own accent and texts for later render() calls. The language is not applied here, so
// labels stay blank until then.
VornAIQuickPicksSection::VornAIQuickPicksSection(const QColor &accent, aicard::Texts texts, QWidget *parent)
    : VornGlassCard(sectionPadding, cardRadius, nullptr, parent), accent_(accent), texts_(std::move(texts))
{
    setObjectName("aiCardQuickPicks");
    // Created without a parent and handed to the card by setContent() once the whole tree is
    // built.
    auto *content = new QWidget;
    auto *column = boxOn<QVBoxLayout>(content, Metrics::spacingL + 1);
    auto *header = new QWidget(content);
    auto *headerRow = boxOn<QHBoxLayout>(header, Metrics::spacingM);
    auto *titles = new QWidget(header);
    auto *titleColumn = boxOn<QVBoxLayout>(titles, Metrics::spacing2xs);
    title_ = textLabel(vornFont(VornTextStyle::headline, QFont::Bold), VornGlassTokens::textPrimary(), titles);
    subtitle_ = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), titles, true);
    titleColumn->addWidget(title_);
    titleColumn->addWidget(subtitle_);
    headerRow->addWidget(titles, 1, Qt::AlignTop);
    activeChip_ =
        capsule(vornFont(VornTextStyle::caption, QFont::DemiBold), accent_, vornOpacity(accent_, Metrics::tintOpacity),
                Metrics::spacingM + 1, Metrics::spacingXs, header);
    activeChip_->setObjectName("aiCardActiveModel");
    headerRow->addWidget(activeChip_, 0, Qt::AlignTop);
    column->addWidget(header);

    auto *grid = new QWidget(content);
    grid_ = new QGridLayout(grid);
    grid_->setContentsMargins(QMargins());
    grid_->setHorizontalSpacing(Metrics::spacingM);
    grid_->setVerticalSpacing(Metrics::spacingM);
    // Equal stretch lets the two columns share spare width evenly; a lone tile in the last row
    // keeps to the left column.
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, 1);
    // The index is the tile's identity: names here, and texts and rows in render(), must all keep
    // the order automatic, fast, best, local.
    const std::array<const char *, 4> names{"aiCardQuickPickAuto", "aiCardQuickPickFast", "aiCardQuickPickBest",
                                            "aiCardQuickPickLocal"};
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        Tile &tile = tiles_[i];
        auto *button = new VornAICardShapeButton(Metrics::radiusLarge + 3, grid);
        button->setObjectName(names[i]);
        button->setMinimumHeight(84);
        auto *tileColumn = boxOn<QVBoxLayout>(button, Metrics::spacingXs + 1);
        tileColumn->setContentsMargins(Metrics::spacingL + 1, Metrics::spacingL + 1, Metrics::spacingL + 1,
                                       Metrics::spacingL + 1);
        auto *top = new QWidget(button);
        // Lets clicks on the title and badge reach the button underneath.
        top->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *topRow = boxOn<QHBoxLayout>(top, Metrics::spacingS);
        tile.title = textLabel(vornFont(VornTextStyle::control, QFont::DemiBold), VornGlassTokens::textPrimary(), top);
        topRow->addWidget(tile.title, 0, Qt::AlignVCenter);
        topRow->addStretch(1);
        tile.badge = capsule(vornFont(VornTextStyle::caption2, QFont::DemiBold), VornGlassTokens::success(),
                             vornOpacity(VornGlassTokens::success(), Metrics::tintOpacity), Metrics::spacingS + 0.5,
                             Metrics::spacing2xs, top);
        tile.badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        topRow->addWidget(tile.badge, 0, Qt::AlignVCenter);
        tileColumn->addWidget(top);
        tile.description = textLabel(vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), button, true);
        tileColumn->addWidget(tile.description);
        // Takes up the spare height, so the model name sits at the bottom of the tile however many
        // lines the description needs.
        tileColumn->addStretch(1);
        tile.modelName =
            textLabel(vornFont(VornTextStyle::caption2, QFont::Medium), VornGlassTokens::textMuted(), button);
        tileColumn->addWidget(tile.modelName);
        tile.button = button;
        // Captures the index and not a row, because render() replaces the rows; the click thus
        // reports the row currently shown. A tile without a row emits nothing.
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            if (tiles_[i].row) {
                emit rowPicked(*tiles_[i].row);
            }
        });
    }
    column->addWidget(grid);
    setContent(content);
}

// Works from the full state passed in and reuses the existing buttons, so it can be repeated after
// any change of rows, model or language.
void VornAIQuickPicksSection::render(const std::vector<VornUnifiedModelRowItem> &allRows, const VornAIConfig &config)
{
    const auto &t = texts_.t;
    setTextIfChanged(title_, t("2. Quick Model Selection", "2. Hızlı Model Seçimi"));
    setTextIfChanged(subtitle_, t("Not sure which to pick? Auto selects the best model for each task.",
                                  "Emin değilseniz Otomatik seçeneği sizin için en uygun modeli seçer."));
    activeChip_->setText(t("Active", "Aktif") + ": " + qs(VornAIModelSelection::activeLabel(allRows, config.model)));
    // The chip has room for the model only, so the endpoint's host goes into the tooltip.
    activeChip_->setToolTip(vornPlainToolTip(t("Endpoint", "Uç Nokta") + ": " + qs(endpointHost(config.endpointURL))));

    const VornAIQuickPicks picks = VornAIModelSelection::quickPicks(allRows);
    struct Texts {
        // Views are enough, since they point to string literals, which live as long as the
        // program.
        std::string_view titleEn, titleTr, badgeEn, badgeTr, descriptionEn, descriptionTr;
        QColor tint;
    };
    // The optional is tested before it is read. Without a local pick this is false and the offline
    // wording is chosen, but that tile is hidden anyway.
    const bool localInstalled = picks.local && picks.local->isInstalledLocally;
    const std::array<Texts, 4> texts{{
        {"Auto", "Otomatik", "Recommended", "Önerilen",
         "Picks fast models for simple tasks and strong models for complex ones.",
         "Basit işlerde hızlı, zor işlerde güçlü modeli sizin yerinize kendi seçer.", VornGlassTokens::success()},
        {"Fast & Economical", "Hızlı & Ekonomik", "Everyday", "Günlük",
         "Great for summaries, quick answers, and everyday tasks.",
         "Özetleme, hızlı yanıtlar ve günlük kullanım için ideal.", VornGlassTokens::accentCyan()},
        {"Most Capable", "En Güçlü", "Detailed", "Detaylı",
         "Best for deep analysis, coding, and complex multi-step work.",
         "Detaylı analiz, kodlama ve karmaşık görevler için.", accent_},
        localInstalled
            ? Texts{"Free (Local)", "Ücretsiz (Yerel)", "Ready locally", "Yerelde hazır",
                    "Runs right on this computer with zero credits.",
                    "Kredi harcamadan doğrudan bilgisayarınızda çalışır.", VornGlassTokens::success()}
            : Texts{"Free (Local)", "Ücretsiz (Yerel)", "Offline", "Çevrimdışı",
                    "Runs free on this computer when Ollama is open.",
                    "Ollama kuruluysa kredi harcamadan bilgisayarınızda ücretsiz çalışır.", VornGlassTokens::success()},
    }};
    // Pointers into picks avoid copying the rows into the array; they are valid because picks
    // lives until the end of this function.
    const std::array<const std::optional<VornUnifiedModelRowItem> *, 4> rows{&picks.automatic, &picks.fast, &picks.best,
                                                                             &picks.local};
    // Counts only the tiles shown, while i runs over all four.
    int cell = 0;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        Tile &tile = tiles_[i];
        tile.row = *rows[i];
        // Takes the button out of the layout only; it remains a child of the grid widget and is
        // reused. This is done for each tile because its cell can shift when another pick appears
        // or vanishes.
        grid_->removeWidget(tile.button);
        tile.button->setVisible(tile.row.has_value());
        // A hidden tile keeps its old words, but its row is now empty, so nothing outdated can be
        // picked from it.
        if (!tile.row) {
            continue;
        }
        // If only the fast pick is missing, automatic gets cell 0 (row 0, column 0), best gets
        // cell 1 (row 0, column 1) and local gets cell 2 (row 1, column 0).
        grid_->addWidget(tile.button, cell / 2, cell % 2); // an absent pick leaves no gap
        ++cell;
        // Judged for each tile separately, so two picks that hold the same row are both marked.
        const bool selected = VornAIModelSelection::isRowSelected(*tile.row, config.model);
        setTextIfChanged(tile.title, t(texts[i].titleEn, texts[i].titleTr));
        // The selected mark takes the place of the tile's usual badge: "Recommended" on the
        // automatic tile becomes "✓ Selected", in the success colour.
        tile.badge->setText(selected ? "✓ " + t("Selected", "Seçili") : t(texts[i].badgeEn, texts[i].badgeTr));
        setCapsuleTint(tile.badge, selected ? VornGlassTokens::success() : texts[i].tint);
        setTextIfChanged(tile.description, t(texts[i].descriptionEn, texts[i].descriptionTr));
        setTextIfChanged(tile.modelName, qs(tile.row->displayName));
        // Reads the labels back, so it has to come after both were set; otherwise a screen reader
        // would get the previous language or model.
        tile.button->setAccessibleName(tile.title->text() + " · " + tile.modelName->text());
        tile.button->setLook(selected ? vornOpacity(accent_, Metrics::tintOpacity) : VornGlassTokens::surface1(),
                             selected ? vornOpacity(accent_, 0.8) : VornGlassTokens::borderSubtle());
    }
}

} // namespace vorn
