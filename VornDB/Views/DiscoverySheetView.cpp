/*
 * Builds the discovery sheet and keeps it in step with the StudioDiscovery it is given. The
 * constructor creates the widgets with empty texts, and retranslate then fills them in and ends
 * with refresh, which shows the current state. After that a settings change runs retranslate and a
 * discovery change runs refresh alone. Candidates and driver rows are compared with copies of what
 * was last shown, so they are rebuilt only when they differ. Rescan and import requests go
 * straight to StudioDiscovery.
 */
#include "VornDB/Views/DiscoverySheetView.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioDiscovery.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/DiscoveryCandidateList.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornKit/UI/Emblems/VornBrandMark.h"
#include "VornKit/UI/Glass/VornActivitySpinner.h"
#include "VornKit/UI/Glass/VornDisplayText.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassCard.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSurface.h"
#include "VornKit/UI/Glass/VornSymbolButton.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Roles = vorn::VornGlassRoles;

namespace {

constexpr int sheetInset = Metrics::spacingXl + Metrics::spacingXs; // around the header and the cards

// A label that shows its whole text when it fits and loses the middle when it does not.
class MiddleElidedLabel : public QLabel {
public:
    // The ignored horizontal policy keeps a long path from widening the sheet: the label takes the
    // width it is given and cuts its text to that. Plain text format stops a path or hint that
    // looks like markup from being rendered as such, and the tool tip still holds the whole text.
    MiddleElidedLabel(QString text, QWidget *parent) : QLabel(parent), full_(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(vorn::vornPlainToolTip(full_));
        setText(full_);
    }
    const QString &fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Cuts from full_ and not from the text on show, so characters come back when the label
        // grows. Setting a text here cannot start a cycle of width changes, since the layout
        // ignores the label's width hint.
        setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
    }

private:
    // The uncut text; QLabel's own text may be the shortened one.
    QString full_;
};

} // namespace

// A file path wins over host and port when both are set. Otherwise the form is
// "localhost:5432/app", and an empty database name leaves the slash at the end, as in
// "localhost:6379/". The candidate list uses it for the endpoint line, the tool tip and the
// accessible text.
QString DiscoverySheetView::endpointLine(const DiscoveredDatabaseCandidate &candidate)
{
    if (candidate.filePath) {
        return QString::fromStdString(*candidate.filePath);
    }
    return QString::fromStdString(candidate.host + ":" + std::to_string(candidate.port) + "/" + candidate.database);
}

DiscoverySheetView::DiscoverySheetView(StudioContext &context, StudioDiscovery &discovery,
                                       std::function<void()> onClose, QColor accent, QWidget *parent)
    : vorn::VornGroundBackground(vorn::VornProductPalette::deepIndigo, parent), context_(context),
      discovery_(discovery), onClose_(std::move(onClose)), accent_(std::move(accent))
{
    setObjectName("discoverySheet");
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(QMargins());
    column->setSpacing(Metrics::spacingNone);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(sheetInset, sheetInset, sheetInset, sheetInset);
    header->addWidget(new vorn::VornBrandMark(Roles::sheetMarkSide,
                                              vorn::VornBrandMarkStyle::app(vorn::VornAppIdentity::vornDB), this),
                      0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(Metrics::spacing3xs);
    // Text labels start out empty here and elsewhere in the constructor; retranslate() fills them,
    // so each wording stands in one place for the first showing and for a later language change.
    title_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::headline), Qt::white, this);
    title_->setObjectName("discoveryTitle");
    subtitle_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption2),
                            vorn::VornGlassTokens::textSecondary(), this);
    subtitle_->setObjectName("discoverySubtitle");
    subtitle_->setWordWrap(true);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    rescan_ = new vorn::VornGlassButton(QString(), false, this);
    rescan_->setObjectName("discoveryRescanButton");
    rescan_->setSymbol("arrow.clockwise");
    header->addWidget(rescan_, 0, Qt::AlignVCenter);
    close_ = new vorn::VornSymbolButton("xmark.circle.fill", 18, vorn::VornGlassTokens::textSecondary(), 2, this);
    close_->setObjectName("discoveryCloseButton");
    header->addWidget(close_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(new StudioDivider(Qt::Horizontal, this));

    // Gives back the scroll area and the layout inside it: cards are added to the layout, while
    // the scroll area itself joins the sheet's column at the end.
    const auto [scroll, cards] = studioSheetBody("discoveryScroll", sheetInset, Metrics::spacing2xl, this);

    auto *candidates = new QWidget;
    auto *candidateColumn = new QVBoxLayout(candidates);
    candidateColumn->setContentsMargins(QMargins());
    candidateColumn->setSpacing(Metrics::spacingL);
    auto *candidateHeader = new QHBoxLayout;
    candidateHeader->setSpacing(Metrics::spacingS);
    candidateHeader->addWidget(
        new vorn::VornSymbolLabel("dot.radiowaves.left.and.right", Roles::titleSymbolSide, Qt::white, candidates));
    candidatesTitle_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::headline), Qt::white, candidates);
    candidatesTitle_->setObjectName("discoveryCandidatesTitle");
    candidateHeader->addWidget(candidatesTitle_);
    candidateHeader->addStretch(1);
    spinner_ = new vorn::VornActivitySpinner(vorn::VornGlassTokens::textPrimary(), Roles::spinnerSide, candidates);
    spinner_->setObjectName("discoverySpinner");
    candidateHeader->addWidget(spinner_);
    candidateColumn->addLayout(candidateHeader);
    empty_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption), vorn::VornGlassTokens::textMuted(),
                         candidates);
    empty_->setObjectName("discoveryEmpty");
    empty_->setWordWrap(true);
    candidateColumn->addWidget(empty_);
    candidateList_ = new DiscoveryCandidateList(accent_, candidates);
    candidateColumn->addWidget(candidateList_);
    auto *candidatesCard = new vorn::VornGlassCard(Metrics::spacing2xl, Metrics::radiusXl, candidates);
    candidatesCard->setObjectName("discoveryCandidatesCard");
    cards->addWidget(candidatesCard);

    auto *drivers = new QWidget;
    auto *driverColumn = new QVBoxLayout(drivers);
    driverColumn->setContentsMargins(QMargins());
    driverColumn->setSpacing(Metrics::spacingM);
    auto *driverHeader = new QHBoxLayout;
    driverHeader->setSpacing(Metrics::spacingS);
    driverHeader->addWidget(
        new vorn::VornSymbolLabel("wrench.and.screwdriver", Roles::titleSymbolSide, Qt::white, drivers));
    driversTitle_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::headline), Qt::white, drivers);
    driverHeader->addWidget(driversTitle_);
    driverHeader->addStretch(1);
    driverColumn->addLayout(driverHeader);
    // A layout of its own for the rows, so rebuildDrivers can empty and refill it without touching
    // the card's title above.
    driverRows_ = new QVBoxLayout;
    driverRows_->setSpacing(Metrics::spacingS);
    driverColumn->addLayout(driverRows_);
    auto *driversCard = new vorn::VornGlassCard(Metrics::spacing2xl, Metrics::radiusXl, drivers);
    driversCard->setObjectName("discoveryDriversCard");
    cards->addWidget(driversCard);
    // Takes up spare height, so the cards stay at the top instead of being spread out.
    cards->addStretch(1);
    column->addWidget(scroll, 1);

    // Called without a check, so the sheet must be given a callable onClose; an empty
    // std::function would throw here.
    connect(close_, &QAbstractButton::clicked, this, [this] { onClose_(); });
    connect(rescan_, &QAbstractButton::clicked, this, [this] { discovery_.runLocalDiscovery(); });
    // candidate() returns a reference into the list's model. The import may lead to
    // discoveryChanged, then refresh() and a model reset, which would leave that reference
    // dangling in the middle of the call, so a copy is passed.
    connect(candidateList_, &DiscoveryCandidateList::importRequested, this, [this](int row) {
        const DiscoveredDatabaseCandidate candidate = candidateList_->candidate(row); // the list may change
        discovery_.importDiscoveredCandidate(candidate, true);
    });
    // With this as the context object the connection ends together with the sheet, so a
    // longer-lived discovery or context does not call into a deleted view.
    connect(&discovery_, &StudioDiscovery::discoveryChanged, this, [this] { refresh(); });
    connect(&context_, &StudioContext::settingsChanged, this, [this] { retranslate(); });
    // Has to come last: it writes to the widgets made above, and through refresh() it also shows
    // candidates and drivers found before the sheet was opened.
    retranslate();
}

DiscoverySheetView::~DiscoverySheetView() = default;

// Sets every text that depends on the language. The title with the candidate count is left to
// refresh(), which this calls at the end.
void DiscoverySheetView::retranslate()
{
    title_->setText(studioText(context_, "Local & VornServe Database Discovery", "Yerel & VornServe Veritabanı Keşfi"));
    subtitle_->setText(studioText(
        context_,
        "Live localhost ports (5432, 3306, 6379), VornServe & workspace .env files, and installed CLI drivers",
        "Canlı yerel portlar (5432, 3306, 6379), VornServe & proje .env dosyaları ve kurulu CLI sürücüleri"));
    rescan_->setText(studioText(context_, "Rescan", "Yeniden Tara"));
    const QString closeText = studioText(context_, "Close", "Kapat");
    // The key is named in the tool tip only; the accessible name stays the plain word.
    close_->setToolTip(closeText + " (Esc)");
    close_->setAccessibleName(closeText);
    empty_->setText(studioText(context_,
                               "No open local DB ports or .env databases detected. Add a connection manually or open "
                               "an existing SQLite/DuckDB file.",
                               "Açık yerel DB portu veya .env veritabanı algılanmadı. Elle bağlantı ekleyin veya "
                               "mevcut bir SQLite/DuckDB dosyası açın."));
    driversTitle_->setText(studioText(context_, "Engine Drivers Status", "Motor Sürücü Durumu"));
    // This also sets the list's height again, which is 0 while it has no rows.
    candidateList_->setImportText(studioText(context_, "Import & Connect", "İçe Aktar & Bağlan"));
    // Driver rows carry texts of the language: they are made again.
    shownDrivers_.clear();
    for (QWidget *row : driverWidgets_) {
        discardWidget(row);
    }
    driverWidgets_.clear();
    // With shownDrivers_ emptied, any statuses at all now count as different, so refresh() builds
    // their rows in the new language. The candidates need no such step, because their rows hold no
    // translated text but the button's.
    refresh();
}

// Brings the sheet up to date with the discovery's present state. It can be called at any time and
// as often as wanted, since the costly parts are skipped when nothing changed.
void DiscoverySheetView::refresh()
{
    const StudioDiscovery &discovery = discovery_;
    const bool scanning = discovery.isScanningDiscovery();
    const auto &candidates = discovery.discoveredCandidates();
    // Set here and not in retranslate() because the count is part of the text, as in "Discovered
    // Databases (3)".
    candidatesTitle_->setText(studioText(context_, "Discovered Databases", "Keşfedilen Veritabanları") + " (" +
                              QString::number(candidates.size()) + ")");
    spinner_->setVisible(scanning);
    // Disabled during a scan, so a second one cannot be started from this button.
    rescan_->setEnabled(!scanning);
    // Held back while scanning, since the text says that nothing was found and that is not known
    // until the scan ends.
    empty_->setVisible(candidates.empty() && !scanning);
    // discoveryChanged also arrives for changes that leave the candidates alone, such as a scan
    // starting. Without the comparison each would reset the list and lose its current row.
    if (candidates != shownCandidates_) {
        rebuildCandidates();
    }
    if (discovery.driverStatuses() != shownDrivers_) {
        rebuildDrivers();
    }
}

void DiscoverySheetView::rebuildCandidates()
{
    // The copy is what the next refresh() compares with, so it must be updated together with the
    // list.
    shownCandidates_ = discovery_.discoveredCandidates();
    candidateList_->setCandidates(shownCandidates_);
}

// Replaces all rows at once instead of matching old with new. driverWidgets_ must be cleared after
// the discards, or the next rebuild would discard the same widgets again.
void DiscoverySheetView::rebuildDrivers()
{
    for (QWidget *row : driverWidgets_) {
        discardWidget(row);
    }
    driverWidgets_.clear();
    shownDrivers_ = discovery_.driverStatuses();
    // Runs over the sheet's own copy, taken just before, so the rows match what later comparisons
    // are made against.
    for (const InstalledCLIDriverStatus &status : shownDrivers_) {
        QWidget *row = driverRow(status);
        driverRows_->addWidget(row);
        driverWidgets_.push_back(row);
    }
}

// Builds one row: icon, engine pill, binary name over a detail line, and a state word. The row is
// made without a parent and gets one when the caller adds it to driverRows_, so a caller must not
// drop it.
QWidget *DiscoverySheetView::driverRow(const InstalledCLIDriverStatus &status)
{
    auto *row = new vorn::VornSurface(vorn::VornGlassTokens::surface1(), Metrics::radiusLarge);
    row->setObjectName("discoveryDriver-" + qText(status.id()));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(Metrics::spacingM, Metrics::spacingM, Metrics::spacingM, Metrics::spacingM);
    layout->setSpacing(Metrics::spacingL);
    const bool available = status.isAvailable();
    // One tone for both the icon and the state word, so the two cannot contradict each other.
    const QColor tone = available ? vorn::VornGlassTokens::success() : vorn::VornGlassTokens::warning();
    QLabel *icon = new vorn::VornSymbolLabel(available ? "checkmark.circle.fill" : "exclamationmark.circle.fill",
                                             Roles::availabilitySymbolSide, tone, row);
    icon->setObjectName("discoveryDriverIcon");
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(new DBEnginePill(status.engine, row), 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(Metrics::spacing3xs);
    auto *binary = studioLabel(QString::fromStdString(status.binaryName),
                               vorn::vornFont(vorn::VornTextStyle::caption, QFont::DemiBold), Qt::white, row);
    binary->setTextFormat(Qt::PlainText);
    lines->addWidget(binary);
    // Shows where the binary was found or, failing that, how to install it. The hint depends on
    // the language, which is one reason why retranslate() has the rows made anew.
    auto *detail = new MiddleElidedLabel(
        QString::fromStdString(status.resolvedPath.value_or(status.installHintIn(context_.language()))), row);
    detail->setObjectName("discoveryDriverDetail");
    // Set before the row is laid out, so the label's resizeEvent measures and cuts the text in the
    // font it is drawn with.
    detail->setFont(vorn::vornMonospacedFont(vorn::VornTextStyle::caption2));
    QPalette palette = detail->palette();
    palette.setColor(QPalette::WindowText, vorn::VornGlassTokens::textMuted());
    detail->setPalette(palette);
    lines->addWidget(detail);
    layout->addLayout(lines, 1);
    // Built-in is tested first, so a built-in driver that also has a path still reads "Built-in".
    // A path alone gives "Ready", and neither gives "Optional".
    const QString state = status.isBuiltIn      ? studioText(context_, "Built-in", "Dahili")
                          : status.resolvedPath ? studioText(context_, "Ready", "Hazır")
                                                : studioText(context_, "Optional", "İsteğe Bağlı");
    auto *word = studioLabel(state, vorn::vornFont(vorn::VornTextStyle::caption2, QFont::Bold), tone, row);
    word->setObjectName("discoveryDriverState");
    layout->addWidget(word, 0, Qt::AlignVCenter);
    return row;
}

} // namespace vorndb
