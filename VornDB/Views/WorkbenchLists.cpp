/*
 * Shows the workbench's history or its saved snippets as a list of painted cards. The model copies
 * no rows: it reads them from the workbench each time, so reload() has to follow a change there
 * for the view to notice it. The delegate paints a card and also computes where its buttons lie,
 * and the view tests clicks against the same buttonRect(), so drawing and clicking cannot drift
 * apart. The view itself changes nothing: it emits a row number and leaves the action to whoever
 * is connected.
 */
#include "VornDB/Views/WorkbenchLists.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioWorkbench.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Roles = vorn::VornGlassRoles;
using Tokens = vorn::VornGlassTokens;

namespace {

// Inset of a card's content from its edges. sizeHint(), paint() and buttonRect() share it, so the
// height asked for fits what is drawn.
constexpr int padding = Metrics::spacingM;

// In a history row the SQL is the main text and gets the caption style; in a snippet it stands
// below the title in caption2.
QFont sqlFont(WorkbenchListModel::Kind kind)
{
    return kind == WorkbenchListModel::Kind::history ? vorn::vornMonospacedFont(vorn::VornTextStyle::caption)
                                                     : vorn::vornMonospacedFont(vorn::VornTextStyle::caption2);
}

// A history row has no title, so its first line is the SQL itself; a snippet starts with its title
// in bold.
QFont firstLineFont(WorkbenchListModel::Kind kind)
{
    return kind == WorkbenchListModel::Kind::history ? sqlFont(kind)
                                                     : vorn::vornFont(vorn::VornTextStyle::caption, QFont::Bold);
}

// buttonRect() measures the label with this font and paintButton() draws with it, so both have to
// use the same one for the label to fit.
QFont buttonFont()
{
    return vorn::vornFont(vorn::VornTextStyle::caption);
}

// The label also sets the button's width in buttonRect(), so the button differs in width between
// languages.
QString useText(const WorkbenchListModel &model)
{
    return model.kind() == WorkbenchListModel::Kind::history ? studioText(model.context(), "Load", "Yükle")
                                                             : studioText(model.context(), "Use", "Kullan");
}

// The facts line reads the same in every language; the number has a point whatever the locale.
QString facts(const QueryHistoryEntry &entry)
{
    // An entry of 12.34 ms with one row reads "name · 12.3 ms · 1 row"; a count of 0 takes the
    // plural.
    return qText(entry.connectionName) + QStringLiteral(" · ") + QString::number(entry.executionMs, 'f', 1) +
           QStringLiteral(" ms · ") + QString::number(entry.rowCount) +
           (entry.rowCount == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"));
}

void paintButton(QPainter &painter, const QRectF &rect, const QString &text, const QString &symbol, const QColor &color)
{
    QPainterPath shape;
    // Pulled in by half a pixel, as a stroke is centred on its path: a line one pixel wide then
    // stays inside the rectangle.
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), Metrics::radiusMedium, Metrics::radiusMedium);
    painter.fillPath(shape, Tokens::surface2());
    painter.setPen(QPen(Tokens::borderSubtle(), Metrics::border));
    painter.drawPath(shape);
    // A symbol takes the place of the text: with both given, the text is not drawn.
    if (!symbol.isEmpty()) {
        const QRectF at(rect.center().x() - Roles::rowSymbolSide / 2.0, rect.center().y() - Roles::rowSymbolSide / 2.0,
                        Roles::rowSymbolSide, Roles::rowSymbolSide);
        painter.drawPixmap(at.toRect(), vorn::vornSymbolPixmap(symbol.toStdString(),
                                                               QSize(Roles::rowSymbolSide, Roles::rowSymbolSide), color,
                                                               painter.device()->devicePixelRatioF()));
        return;
    }
    painter.setPen(color);
    painter.setFont(buttonFont());
    painter.drawText(rect, Qt::AlignCenter, text);
}

// Up to two lines of the text, wrapped anywhere, the second cut with an ellipsis when more follows.
void paintTwoLines(QPainter &painter, const QRect &rect, const QString &text)
{
    // Measures with the font already set on the painter, so the caller has to set it first.
    const QFontMetrics metrics(painter.font());
    QString rest = text;
    rest.replace(QLatin1Char('\t'), QLatin1Char(' '));
    int y = rect.top();
    for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
        const qsizetype newline = rest.indexOf(QLatin1Char('\n'));
        QString part = newline < 0 ? rest : rest.left(newline);
        qsizetype taken = part.size();
        // Cuts a quarter off until the text fits, so a long statement needs few measurements: 1000
        // characters go to 750, 562, 421 and so on. It stops at one character, so even a very
        // narrow card makes progress.
        while (taken > 1 && metrics.horizontalAdvance(part.left(taken)) > rect.width()) {
            taken = taken * 3 / 4;
        }
        // The cut above may have gone too far, so characters are added back one by one while they
        // fit.
        while (taken < part.size() && metrics.horizontalAdvance(part.left(taken + 1)) <= rect.width()) {
            ++taken;
        }
        QString shown = part.left(taken);
        // The line break is skipped only when everything before it was drawn. After a wrap the
        // rest begins at the first character not drawn, with its break still ahead.
        rest = rest.mid(taken == part.size() && newline >= 0 ? taken + 1 : taken);
        // The line already fits, so eliding it alone would leave it unmarked. With the ellipsis
        // appended it is either drawn as it is or shortened until it ends in one.
        if (line == 1 && !rest.isEmpty()) {
            shown = metrics.elidedText(shown + QStringLiteral("…"), Qt::ElideRight, rect.width());
        }
        painter.drawText(QRect(rect.left(), y, rect.width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                         shown);
        y += metrics.lineSpacing();
    }
}

} // namespace

// The context and the workbench are kept as references, so both have to outlive the model.
WorkbenchListModel::WorkbenchListModel(const StudioContext &context, const StudioWorkbench &workbench, Kind kind,
                                       QObject *parent)
    : QAbstractListModel(parent), context_(context), workbench_(workbench), kind_(kind)
{
}

// The list is flat, so a valid parent has no children. The count comes from the live container and
// changes with it, even before reload() is called.
int WorkbenchListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid()) {
        return 0;
    }
    return static_cast<int>(kind_ == Kind::history ? workbench_.history().size() : workbench_.snippets().size());
}

// An index may be older than the last change of the workbench, so its row is checked against the
// present count before the container is read.
QVariant WorkbenchListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    return qText(kind_ == Kind::history ? workbench_.history()[row].sql : workbench_.snippets()[row].sql);
}

// There is nothing to fetch between the two calls, as no row is held here. The reset makes
// attached views drop what they remember of the rows, the current index included.
void WorkbenchListModel::reload()
{
    beginResetModel();
    endResetModel();
}

WorkbenchListDelegate::WorkbenchListDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
}

// Lays the buttons out from the right edge of the card. Painting, mouse handling and
// buttonCentre() all take their rectangles from here.
QRect WorkbenchListDelegate::buttonRect(const WorkbenchListModel &model, const QRect &row, Button button)
{
    const bool snippets = model.kind() == WorkbenchListModel::Kind::snippets;
    // Zero for history, which moves the Load button to the right edge where a snippet has its
    // trash button.
    const int removeWidth = snippets ? Roles::compactButtonHeight + Metrics::spacingXs : 0;
    // QRect::right() is the last pixel inside, hence the 1: a row starting at 0 and 300 wide has
    // right() 299, and this gives 300 less the padding.
    const int right = row.right() - padding + 1;
    if (button == Button::remove) {
        // The empty rectangle contains no point, so the mouse code can test for this button
        // without asking for the kind.
        return snippets ? QRect(right - removeWidth, row.top() + padding, removeWidth, Roles::compactButtonHeight)
                        : QRect();
    }
    const int width = QFontMetrics(buttonFont()).horizontalAdvance(useText(model)) + 2 * Metrics::spacingL;
    const int gap = snippets ? Metrics::spacingM : 0;
    return {right - removeWidth - gap - width, row.top() + padding, width, Roles::compactButtonHeight};
}

QSize WorkbenchListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is unchecked, here and in paint(): the index has to come straight from a
    // WorkbenchListModel, so no proxy model may stand between it and the view.
    const auto &model = static_cast<const WorkbenchListModel &>(*index.model());
    const int first = QFontMetrics(firstLineFont(model.kind())).lineSpacing();
    const int sql = QFontMetrics(sqlFont(model.kind())).lineSpacing();
    const int facts = QFontMetrics(vorn::vornFont(vorn::VornTextStyle::caption2)).lineSpacing();
    // Room for two SQL lines is kept even when the statement has one, and for an engine pill even
    // when the snippet has none. The height thus depends on the kind and the fonts but not on the
    // row, which setUniformItemSizes() relies on.
    const int height = model.kind() == WorkbenchListModel::Kind::history
                           ? 2 * sql + Roles::twoLineGap + facts
                           : std::max(first, DBEnginePill::height()) + Roles::twoLineGap + 2 * sql;
    return {option.rect.width(), 2 * padding + std::max(height, Roles::compactButtonHeight)};
}

void WorkbenchListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &model = static_cast<const WorkbenchListModel &>(*index.model());
    // The workbench may have lost rows since the view last heard of it, and the element access
    // below does not check its range.
    if (index.row() >= model.rowCount()) {
        return;
    }
    const auto row = static_cast<std::size_t>(index.row());
    const bool history = model.kind() == WorkbenchListModel::Kind::history;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), Metrics::radiusLarge, Metrics::radiusLarge);
    painter->fillPath(shape, Tokens::surface1());
    // The view turns selection off, so this ring is what marks the row that Return and Delete act
    // on.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        painter->setPen(QPen(Metrics::focusRing(), Metrics::focusRingWidth));
        painter->drawPath(shape);
    }

    // Needed before any text is drawn, as the left edge of this button limits the text's width.
    const QRect use = buttonRect(model, card, Button::use);
    int left = card.left() + padding;
    if (history) {
        const auto &entry = model.workbench().history()[row];
        const QColor tone = entry.succeeded ? Tokens::success() : Tokens::danger();
        const QRectF at(left, card.top() + padding + 1, Roles::rowSymbolSide, Roles::rowSymbolSide);
        painter->drawPixmap(at.toRect(),
                            vorn::vornSymbolPixmap(entry.succeeded ? "checkmark.circle.fill" : "xmark.circle.fill",
                                                   QSize(Roles::rowSymbolSide, Roles::rowSymbolSide), tone,
                                                   painter->device()->devicePixelRatioF()));
        left += Roles::rowSymbolSide + Metrics::spacingM;
        // The height is generous, as paintTwoLines() uses only the top, the left and the width of
        // this rectangle.
        const QRect text(left, card.top() + padding, use.left() - Metrics::spacingM - left, card.height());
        painter->setFont(sqlFont(model.kind()));
        painter->setPen(Qt::white);
        paintTwoLines(*painter, text, qText(entry.sql));
        const int sqlHeight = 2 * QFontMetrics(sqlFont(model.kind())).lineSpacing();
        painter->setFont(vorn::vornFont(vorn::VornTextStyle::caption2));
        painter->setPen(Tokens::textMuted());
        const QFontMetrics metrics(painter->font());
        // Placed below two SQL lines whether or not both were used, so the facts sit at the same
        // height on each card.
        painter->drawText(QRect(left, text.top() + sqlHeight + Roles::twoLineGap, text.width(), metrics.lineSpacing()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(facts(entry), Qt::ElideRight, text.width()));
    } else {
        const auto &snippet = model.workbench().snippets()[row];
        const int width = use.left() - Metrics::spacingM - left;
        painter->setFont(firstLineFont(model.kind()));
        painter->setPen(Qt::white);
        const QFontMetrics titleMetrics(painter->font());
        // The pill's room is taken off before the title is elided, so a long title shortens
        // instead of pushing the pill under the buttons.
        const int pillWidth = snippet.engine ? DBEnginePill::sizeFor(*snippet.engine).width() + Metrics::spacingS : 0;
        const int firstHeight = std::max(titleMetrics.lineSpacing(), DBEnginePill::height());
        const QString title = titleMetrics.elidedText(qText(snippet.title), Qt::ElideRight, width - pillWidth);
        painter->drawText(QRect(left, card.top() + padding, width, firstHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          title);
        if (snippet.engine) {
            const QSize pill = DBEnginePill::sizeFor(*snippet.engine);
            // The pill follows the title as elided, not the full one, and is centred on the first
            // line's height.
            DBEnginePill::paint(*painter,
                                QPointF(left + titleMetrics.horizontalAdvance(title) + Metrics::spacingS,
                                        card.top() + padding + (firstHeight - pill.height()) / 2.0),
                                *snippet.engine);
        }
        painter->setFont(sqlFont(model.kind()));
        painter->setPen(Tokens::textSecondary());
        paintTwoLines(*painter,
                      QRect(left, card.top() + padding + firstHeight + Roles::twoLineGap, width, card.height()),
                      qText(snippet.sql));
        paintButton(*painter, buttonRect(model, card, Button::remove), QString(), QStringLiteral("trash"),
                    Tokens::danger());
    }
    // Drawn after the branch, as both kinds have this button, with only its label differing.
    paintButton(*painter, use, useText(model), QString(), Tokens::textPrimary());
    painter->restore();
}

// The model and the delegate are children of the view and are deleted with it.
WorkbenchListView::WorkbenchListView(const StudioContext &context, const StudioWorkbench &workbench,
                                     WorkbenchListModel::Kind kind, QWidget *parent)
    : QListView(parent), model_(new WorkbenchListModel(context, workbench, kind, this))
{
    setModel(model_);
    setItemDelegate(new WorkbenchListDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A scroll bar that is always there keeps the viewport's width, and so the cards' width, the
    // same as rows come and go.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSpacing(Metrics::spacingS / 2);
    setFrameShape(QFrame::NoFrame);
    // The list pads its items with the spacing set above, so that much is taken off the margins,
    // leaving the cards spacingL from the edge.
    setViewportMargins(Metrics::spacingL - Metrics::spacingS / 2, Metrics::spacingL - Metrics::spacingS / 2,
                       Metrics::spacingL - Metrics::spacingS / 2, Metrics::spacingL - Metrics::spacingS / 2);
    // Lets the view ask for one row's size and use it for all, so a height that varied by row
    // would be laid out wrongly.
    setUniformItemSizes(true);
    QPalette palette = this->palette();
    // With a transparent base and no automatic fill, what lies behind the list shows between the
    // cards.
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

// The point is in viewport coordinates and moves with scrolling. For the remove button of a
// history row it lies in no button.
QPoint WorkbenchListView::buttonCentre(int row, WorkbenchListDelegate::Button button) const
{
    return WorkbenchListDelegate::buttonRect(*model_, visualRect(model_->index(row)), button).center();
}

// Finds the row under the pointer, then asks the delegate which button of it was hit. The row
// number is not used again once a signal is out, as a slot may change the list.
void WorkbenchListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        const QRect row = visualRect(index);
        const QPoint at = event->position().toPoint();
        if (WorkbenchListDelegate::buttonRect(*model_, row, WorkbenchListDelegate::Button::use).contains(at)) {
            emit used(index.row());
        } else if (WorkbenchListDelegate::buttonRect(*model_, row, WorkbenchListDelegate::Button::remove)
                       .contains(at)) {
            emit removed(index.row());
        }
    }
    QListView::mouseReleaseEvent(event);
}

void WorkbenchListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Returning here keeps the key from the base class, which could otherwise treat it as an
        // activation of its own.
        emit used(current.row());
        return;
    }
    // On a history row Delete goes on to the base class, in line with the missing trash button.
    if (current.isValid() && event->key() == Qt::Key_Delete && model_->kind() == WorkbenchListModel::Kind::snippets) {
        emit removed(current.row());
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace vorndb
