/*
 * Shows AI models as a scrolling list of painted rows, without a widget per row. setRows() gives
 * the model its rows, selection marks and language; the delegate reads these from the model
 * directly, measures a row in sizeHint() and draws it in paint(), both through geometryFor(). A
 * click or Space emits rowPicked() and changes nothing in the list. The mark moves when setRows()
 * is called again with a predicate that picks another row.
 */
#include "VornKit/UI/AI/VornAIModelListView.h"

#include "VornKit/AI/VornAIModelSelection.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Qt/VornQtText.h"
#include "VornKit/UI/Credits/VornCreditsUIFormatter.h"
#include "VornKit/UI/Glass/VornDisplayText.h"
#include "VornKit/UI/Glass/VornFlowLayout.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace vorn {

namespace {

using Metrics = VornGlassMetrics;

constexpr int rowGap = Metrics::spacingS;      // between rows
constexpr int rowPaddingX = Metrics::spacingL; // inside a row
constexpr int rowPaddingY = Metrics::spacingM;
constexpr int lineGap = Metrics::spacingXs + 1;     // between the row's lines
constexpr int chipSpacing = Metrics::spacingXs + 1; // between chips
constexpr int chipLineSpacing = Metrics::spacingXs; // between chip rows
// In pixels, both the size of the check mark and the least height of the name line.
constexpr int checkSide = 13;

// The fonts come from these small functions so that measuring and painting use the same one; a
// different font in either place would clip or misplace text.
QFont nameFont()
{
    return vornFont(VornTextStyle::callout, QFont::DemiBold);
}
QFont summaryFont()
{
    return vornFont(VornTextStyle::caption);
}
QFont vendorFont()
{
    return vornFont(VornTextStyle::caption2, QFont::Medium);
}
QFont chipFont()
{
    return vornFont(VornTextStyle::caption2, QFont::Medium);
}

// The text's size plus padding on each side. Text 40 wide takes 40 plus twice the horizontal
// padding.
QSizeF chipSize(const QString &text)
{
    const QFontMetricsF metrics(chipFont());
    return {metrics.horizontalAdvance(text) + 2 * Metrics::spacingS, metrics.height() + 2 * Metrics::spacing2xs};
}

// The rectangle should come from chipSize(), which leaves room for the text. Half its height as
// radius gives round ends, and one tint serves both the text and, made fainter, the fill.
void paintChip(QPainter &painter, const QRectF &rect, const VornAIModelRowDelegate::Chip &chip)
{
    paintVornGlassShape(painter, rect, rect.height() / 2, vornOpacity(chip.tint, Metrics::tintOpacity),
                        Qt::transparent);
    painter.setFont(chipFont());
    painter.setPen(chip.tint);
    painter.drawText(rect, Qt::AlignCenter, chip.text);
}

// Sizes in the same order as the chips: paint() pairs size, place and chip by index.
std::vector<QSizeF> chipSizes(const std::vector<VornAIModelRowDelegate::Chip> &chips)
{
    std::vector<QSizeF> sizes;
    for (const auto &chip : chips) {
        sizes.push_back(chipSize(chip.text));
    }
    return sizes;
}

// The summary's height: as many lines as it takes, two at most.
qreal summaryHeight(const QString &summary, qreal width)
{
    if (summary.isEmpty()) {
        return 0;
    }
    const QFontMetricsF metrics(summaryFont());
    const QRectF needed = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, summary);
    // With a line spacing of 14, a summary needing 42 gets 28, and one needing 14 keeps 14.
    return std::min(needed.height(), 2 * metrics.lineSpacing());
}

// Heights of a row's parts. Zero means that the part is absent, and then the gap above it is left
// out too.
struct RowGeometry {
    qreal nameLine = 0;
    qreal summary = 0;
    qreal chips = 0;
    qreal height() const
    {
        // A name line of 16, a summary of 28 and chips of 18 give 62, plus two paddings and two
        // line gaps; without a summary it is 34, two paddings and one gap.
        qreal total = 2 * rowPaddingY + nameLine;
        if (summary > 0) {
            total += lineGap + summary;
        }
        if (chips > 0) {
            total += lineGap + chips;
        }
        return total;
    }
};

// The one place where a row's heights are worked out, for the size hint as well as for painting. A
// new line in the row has to be counted here, or it would run into the next row.
RowGeometry geometryFor(const VornUnifiedModelRowItem &row, VornLanguage language, const QColor &accent, qreal width)
{
    RowGeometry geometry;
    // At least 1, so a view narrower than the two paddings still gives a positive width to wrap
    // to.
    const qreal inner = std::max<qreal>(width - 2 * rowPaddingX, 1);
    // The check mark's height counts even for a row that isn't selected, so selecting a row
    // doesn't change its height.
    geometry.nameLine = std::max<qreal>(QFontMetricsF(nameFont()).height(), checkSide);
    geometry.summary = summaryHeight(qText(row.summaryText), inner);
    const auto sizes = chipSizes(VornAIModelRowDelegate::detailChips(row, language, accent));
    if (!sizes.empty()) {
        // Wraps the chips with the same spacings that paint() passes to placements(), which keeps
        // the reserved height and the drawn lines in step.
        geometry.chips = VornFlowLayout::sizeThatFits(sizes, inner, chipSpacing, chipLineSpacing).height();
    }
    return geometry;
}

} // namespace

VornAIModelListModel::VornAIModelListModel(QObject *parent) : QAbstractListModel(parent)
{
}

// Takes a new list, or just new marks when rows and language are the same. The predicate may be
// empty, in which case no row is marked.
void VornAIModelListModel::setRows(std::vector<VornUnifiedModelRowItem> rows,
                                   std::function<bool(const VornUnifiedModelRowItem &)> selected, VornLanguage language)
{
    std::vector<bool> marks;
    marks.reserve(rows.size());
    for (const auto &row : rows) {
        marks.push_back(selected && selected(row));
    }
    // The card redraws on every change; an unchanged list keeps its scroll position and current row.
    if (rows == rows_ && language == language_) {
        // Just the marks differ: the rows are reported as changed and repaint in place. If the
        // marks are the same too, nothing is emitted.
        if (marks != selected_ && !rows_.empty()) {
            selected_ = std::move(marks);
            emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
        }
        return;
    }
    // Rows, marks and language are replaced together inside the reset, so a view never sees new
    // rows with old marks. The language belongs here because chip texts, and with them row
    // heights, depend on it.
    beginResetModel();
    rows_ = std::move(rows);
    selected_ = std::move(marks);
    language_ = language;
    endResetModel();
}

// Any row out of range, -1 included, counts as not selected, so callers needn't check first.
bool VornAIModelListModel::isSelected(int row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < selected_.size() && selected_[static_cast<std::size_t>(row)];
}

int VornAIModelListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant VornAIModelListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto &row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return qText(row.displayName);
    // The full name and vendor, useful where paint() had to shorten the name.
    case Qt::ToolTipRole: return vornPlainToolTip(qText(row.displayName + " · " + row.vendor));
    case selectedRole: return isSelected(index.row());
    default: return {};
    }
}

VornAIModelRowDelegate::VornAIModelRowDelegate(QColor accent, QObject *parent)
    : QStyledItemDelegate(parent), accent_(std::move(accent))
{
}

// The order matters: when the name line runs short of room, paint() stops at the first badge that
// doesn't fit, so later ones go first.
std::vector<VornAIModelRowDelegate::Chip> VornAIModelRowDelegate::badges(const VornUnifiedModelRowItem &row,
                                                                         VornLanguage language, const QColor &accent)
{
    std::vector<Chip> chips;
    if (row.isManagedAutoRouter) {
        chips.push_back({qText(vornText("Recommended", "Önerilen", language)), accent});
    }
    if (row.isInstalledLocally) {
        chips.push_back({qText(vornText("Ready locally", "Yerelde hazır", language)), VornGlassTokens::success()});
    }
    return chips;
}

std::vector<VornAIModelRowDelegate::Chip>
VornAIModelRowDelegate::detailChips(const VornUnifiedModelRowItem &row, VornLanguage language, const QColor &accent)
{
    std::vector<Chip> chips;
    // The price chip is added without a condition, so a row has at least one detail chip.
    chips.push_back({qText(VornAIModelSelection::priceLabel(row, language)),
                     row.isLocal ? VornGlassTokens::success() : VornGlassTokens::textSecondary()});
    // The memory chip wins over the file size: the size is shown only when there is no memory text
    // and at least one byte is known.
    if (const auto memory = VornAIModelSelection::memoryChipText(row)) {
        QColor tint = VornGlassTokens::textSecondary();
        switch (row.ramFit) {
        case VornAIRamFit::comfortable: tint = VornGlassTokens::success(); break;
        case VornAIRamFit::tight: tint = VornGlassTokens::warning(); break;
        case VornAIRamFit::exceeds: tint = VornGlassTokens::danger(); break;
        // Keeps the neutral tint set above, since memory fit says nothing about a cloud model.
        case VornAIRamFit::cloud: break;
        }
        chips.push_back({qText(*memory), tint});
    } else if (row.localSizeBytes && *row.localSizeBytes >= 1) {
        chips.push_back({VornCreditsUIFormatter::formatBytes(*row.localSizeBytes), VornGlassTokens::success()});
    }
    // A model with both abilities gets one combined chip in place of two, which saves width on the
    // chip line.
    if (row.supportsVision && row.supportsReasoning) {
        chips.push_back({qText(vornText("Vision & Deep Thinking", "Görsel & Derin Düşünme", language)), accent});
    } else if (row.supportsVision) {
        chips.push_back({qText(vornText("Vision", "Görsel", language)), VornGlassTokens::textSecondary()});
    } else if (row.supportsReasoning) {
        chips.push_back({qText(vornText("Deep Thinking", "Derin Düşünme", language)), accent});
    }
    return chips;
}

// Works only with VornAIModelListModel itself, since the rows are read from it and not through
// data(). With another model, such as a proxy, the cast gives null and the row gets no height.
QSize VornAIModelRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const VornAIModelListModel *>(index.model());
    const qreal width = option.widget != nullptr ? option.widget->width() : option.rect.width();
    if (model == nullptr || index.row() >= model->rowCount()) {
        return {static_cast<int>(width), 0};
    }
    const auto &row = model->rows()[static_cast<std::size_t>(index.row())];
    const RowGeometry geometry = geometryFor(row, model->language(), accent_, width);
    // Rounded up before the gap is added, so 70.2 becomes 71 and the last line doesn't lose part
    // of a pixel.
    return {static_cast<int>(width), static_cast<int>(std::ceil(geometry.height())) + rowGap};
}

// Draws a row from the outside in: the shape and focus ring, then the name line, the summary and
// the chips. The painter is shared between rows, so its state is saved here and restored at the
// end.
void VornAIModelRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const auto *model = qobject_cast<const VornAIModelListModel *>(index.model());
    if (model == nullptr || index.row() >= model->rowCount()) {
        return;
    }
    const auto &row = model->rows()[static_cast<std::size_t>(index.row())];
    const bool selected = model->isSelected(index.row());
    const VornLanguage language = model->language();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Half the gap comes off the top and half off the bottom, so neighbouring boxes end up a whole
    // rowGap apart, matching what sizeHint() added.
    const QRectF box = QRectF(option.rect).adjusted(0, rowGap / 2.0, 0, -rowGap / 2.0);
    paintVornGlassShape(*painter, box, Metrics::radiusLarge,
                        selected ? VornGlassTokens::surface3() : VornGlassTokens::surface1(),
                        selected ? vornOpacity(accent_, 0.8) : VornGlassTokens::borderSubtle());
    // The ring marks the row the keyboard is on, which needn't be the selected one.
    if (option.state & QStyle::State_HasFocus) {
        paintVornFocusRing(*painter, box, Metrics::radiusLarge);
    }
    const QRectF inner = box.adjusted(rowPaddingX, rowPaddingY, -rowPaddingX, -rowPaddingY);
    const RowGeometry geometry = geometryFor(row, language, accent_, option.rect.width());

    // Name line: the name and badges from the left, the vendor and check mark from the right.
    qreal right = inner.right();
    const QRectF nameLine(inner.left(), inner.top(), inner.width(), geometry.nameLine);
    if (selected) {
        const QRectF check(right - checkSide, nameLine.center().y() - checkSide / 2.0, checkSide, checkSide);
        // The device pixel ratio is passed along so that the symbol stays sharp on high-density
        // screens.
        painter->drawPixmap(check.topLeft(), vornSymbolPixmap("checkmark.circle.fill", QSize(checkSide, checkSide),
                                                              accent_, painter->device()->devicePixelRatioF()));
        right = check.left() - Metrics::spacingS;
    }
    const QString vendor = qText(row.vendor);
    // The vendor is measured and drawn before the name and isn't shortened; the name gives way
    // instead.
    const qreal vendorWidth = QFontMetricsF(vendorFont()).horizontalAdvance(vendor);
    painter->setFont(vendorFont());
    painter->setPen(VornGlassTokens::textMuted());
    painter->drawText(QRectF(right - vendorWidth, nameLine.top(), vendorWidth, nameLine.height()),
                      Qt::AlignRight | Qt::AlignVCenter, vendor);
    right -= vendorWidth + Metrics::spacingXs;

    std::vector<Chip> badgeChips = badges(row, language, accent_);
    qreal badgesWidth = 0;
    for (const auto &chip : badgeChips) {
        badgesWidth += chipSize(chip.text).width() + Metrics::spacingS;
    }
    // The badges' width is set aside before the name is measured. With 300 free and 80 for badges
    // the name gets 220 and is cut with an ellipsis beyond that; the floor of 0 covers badges
    // wider than the space.
    const qreal nameRoom = std::max<qreal>(right - inner.left() - badgesWidth, 0);
    painter->setFont(nameFont());
    painter->setPen(VornGlassTokens::textPrimary());
    const QString name = QFontMetricsF(nameFont()).elidedText(qText(row.displayName), Qt::ElideRight, nameRoom);
    const qreal nameWidth = QFontMetricsF(nameFont()).horizontalAdvance(name);
    // The extra pixel keeps a rounding difference in the measured width from clipping the last
    // letter.
    painter->drawText(QRectF(inner.left(), nameLine.top(), nameWidth + 1, nameLine.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, name);
    qreal x = inner.left() + nameWidth + Metrics::spacingS;
    for (const auto &chip : badgeChips) {
        const QSizeF size = chipSize(chip.text);
        // Matters when the name room was floored at 0: a badge that would run into the vendor is
        // dropped, along with those after it.
        if (x + size.width() > right) {
            break;
        }
        paintChip(*painter, QRectF(QPointF(x, nameLine.center().y() - size.height() / 2), size), chip);
        x += size.width() + Metrics::spacingS;
    }

    qreal y = nameLine.bottom();
    if (geometry.summary > 0) {
        y += lineGap;
        painter->setFont(summaryFont());
        painter->setPen(VornGlassTokens::textSecondary());
        painter->save();
        const QRectF summaryRect(inner.left(), y, inner.width(), geometry.summary);
        // The text is drawn whole and may run longer than the two lines reserved, so the clip cuts
        // it there. The inner save and restore keep the clip from hiding the chips.
        painter->setClipRect(summaryRect);
        painter->drawText(summaryRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, qText(row.summaryText));
        painter->restore();
        y += geometry.summary;
    }
    const auto chips = detailChips(row, language, accent_);
    if (!chips.empty()) {
        y += lineGap;
        const auto sizes = chipSizes(chips);
        // The chips are laid out from the height geometryFor() found, then drawn at the returned
        // places with the sizes they were measured at.
        const auto places = VornFlowLayout::placements(sizes, QRectF(inner.left(), y, inner.width(), geometry.chips),
                                                       chipSpacing, chipLineSpacing);
        for (std::size_t i = 0; i < chips.size() && i < places.size(); ++i) {
            paintChip(*painter, QRectF(places[i], sizes[i]), chips[i]);
        }
    }
    painter->restore();
}

// The model and the delegate get this view as parent because Qt's item views don't take ownership
// of either.
VornAIModelListView::VornAIModelListView(QColor accent, QWidget *parent)
    : QListView(parent), model_(new VornAIModelListModel(this))
{
    setModel(model_);
    setItemDelegate(new VornAIModelRowDelegate(std::move(accent), this));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the room for the rows doesn't change when the list grows past the visible
    // height; a bar that came and went would make summaries and chips wrap anew.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Qt's own selection is off: the chosen row is marked by the model. The view still has a
    // current row, which the arrow keys move and Space picks.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setResizeMode(QListView::Adjust); // row heights follow the width
    // Rows differ in height with their summaries and chip lines, so Qt mustn't reuse the first
    // row's size for the rest.
    setUniformItemSizes(false);
    setMinimumHeight(minimumListHeight);
    setMaximumHeight(maximumListHeight);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet("QListView { background: transparent; }");
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < model_->rowCount()) {
            emit rowPicked(model_->rows()[static_cast<std::size_t>(index.row())]);
        }
    });
}

void VornAIModelListView::keyPressEvent(QKeyEvent *event)
{
    // Space picks the current row, as it presses a focused button; Return stays with the window.
    if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
        emit rowPicked(model_->rows()[static_cast<std::size_t>(currentIndex().row())]);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An ignored key event goes on to the parent widget, so a dialog's default button can
        // still answer Return.
        event->ignore();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace vorn
