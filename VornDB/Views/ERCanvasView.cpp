/*
 * Draws an entity-relationship graph as boxes joined by curves and lets a mouse drag scroll it.
 * The geometry functions work out curves, column lines and the frame from the graph's own points.
 * Setting a different graph or zoom stores it, fixes the widget's size again and asks for a
 * repaint, which ends in render. There the painter is scaled once, so later drawing code uses
 * unzoomed coordinates. Dragging leaves the graph alone and moves only the scroll bars of the
 * enclosing area.
 */
#include "VornDB/Views/ERCanvasView.h"

#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

namespace vorndb {

using Tokens = vorn::VornGlassTokens;
using Roles = vorn::VornGlassRoles;

namespace erGeometry {

// Both control points sit at the middle x, so the curve leaves and arrives horizontally. With
// `from` at x 0, `to` at x 300 and both 100 wide, it starts at 100, ends at 300 and bends around
// 200.
EdgePath edgePath(const ERNode &from, const ERNode &to)
{
    const bool rightward = from.x + from.width / 2 < to.x + to.width / 2;
    const double startX = rightward ? from.x + from.width : from.x;
    const double endX = rightward ? to.x : to.x + to.width;
    const double startY = from.y + attachHeight;
    const double endY = to.y + attachHeight;
    const double middle = (startX + endX) / 2;
    return {{startX, startY}, {middle, startY}, {middle, endY}, {endX, endY}};
}

// The lines point into the node's own columns, so they hold only while that node lives and its
// columns stay unchanged.
std::vector<ColumnLine> columnLines(const ERNode &node)
{
    std::vector<ColumnLine> lines;
    const std::size_t count = std::min(node.columns.size(), maximumLines);
    lines.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        lines.push_back({&node.columns[index], node.y + firstLine + lineSpacing * static_cast<double>(index)});
    }
    return lines;
}

QSizeF frameSize(const ERDiagramGraph &graph, double zoom)
{
    return {std::max(graph.canvasWidth * zoom, minimumWidth), std::max(graph.canvasHeight * zoom, minimumHeight)};
}

} // namespace erGeometry

ERCanvasView::ERCanvasView(QColor accent, QWidget *parent) : QWidget(parent), accent_(std::move(accent))
{
    setObjectName("erCanvas");
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Rendered once, at the pixel ratio known during construction; render only draws this stored
    // pixmap.
    key_ = vorn::vornSymbolPixmap("key.fill", {Roles::inlineSymbolSide, Roles::inlineSymbolSide}, Tokens::warning(),
                                  devicePixelRatioF());
    setCursor(Qt::OpenHandCursor);
    applySize();
}

void ERCanvasView::setGraph(const ERDiagramGraph &graph)
{
    // An equal graph costs a comparison but no resize or repaint.
    if (graph == graph_) {
        return;
    }
    graph_ = graph;
    applySize();
    update();
}

void ERCanvasView::setZoom(double zoom)
{
    // render divides by the zoom, so callers must pass a value above zero.
    if (zoom == zoom_) {
        return;
    }
    zoom_ = zoom;
    applySize();
    update();
}

QSize ERCanvasView::sizeHint() const
{
    return erGeometry::frameSize(graph_, zoom_).toSize();
}

void ERCanvasView::applySize()
{
    const QSizeF frame = erGeometry::frameSize(graph_, zoom_);
    // Rounding up keeps the last fraction of a point inside the widget: 800.2 becomes 801.
    setFixedSize(static_cast<int>(std::ceil(frame.width())), static_cast<int>(std::ceil(frame.height())));
}

void ERCanvasView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    render(painter, QRectF(event->rect()));
}

// Lines are painted before boxes, so a box lies over the lines that cross it. The painter's clip,
// scale, pen, brush and font stay changed afterwards; a caller that goes on painting must save and
// restore them.
void ERCanvasView::render(QPainter &painter, const QRectF &exposed) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The clip comes before the scale because `exposed` is in zoomed coordinates; set afterwards,
    // it would be scaled a second time.
    painter.setClipRect(exposed);
    painter.scale(zoom_, zoom_);
    // What is exposed, in the graph's own points; boxes and lines wholly outside it are skipped.
    const QRectF visible(exposed.x() / zoom_, exposed.y() / zoom_, exposed.width() / zoom_, exposed.height() / zoom_);

    // The keys borrow the table names held in graph_, so no strings are copied; the map must not
    // outlive this call.
    std::map<std::string_view, const ERNode *> byName;
    for (const auto &node : graph_.nodes) {
        byName.emplace(node.tableName, &node); // two boxes of one name: lines attach to the first
    }
    QPen line(vorn::vornOpacity(accent_, Roles::connectorOpacity), Roles::connectorWidth, Qt::SolidLine, Qt::RoundCap,
              Qt::MiterJoin);
    line.setMiterLimit(Roles::connectorMitreLimit);
    for (const auto &edge : graph_.edges) {
        const auto from = byName.find(edge.fromTable);
        const auto to = byName.find(edge.toTable);
        // An edge naming a table that has no box is left out.
        if (from == byName.end() || to == byName.end()) {
            continue;
        }
        const erGeometry::EdgePath path = erGeometry::edgePath(*from->second, *to->second);
        QPainterPath curve(path.start);
        curve.cubicTo(path.control1, path.control2, path.end);
        // The margin covers the pen's width and the end dot. It also gives height to a level line
        // between boxes at equal y, since an empty rectangle never intersects anything.
        const QRectF reach = curve.boundingRect().adjusted(-Roles::connectorDotDiameter, -Roles::connectorDotDiameter,
                                                           Roles::connectorDotDiameter, Roles::connectorDotDiameter);
        if (!reach.intersects(visible)) {
            continue;
        }
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(curve);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Tokens::success());
        painter.drawEllipse(path.end, Roles::connectorDotDiameter / 2, Roles::connectorDotDiameter / 2);
    }

    const QFont title = vorn::vornMonospacedFont(vorn::VornTextStyle::control, QFont::Bold);
    const QFont column = vorn::vornMonospacedFont(vorn::VornTextStyle::caption);
    const QFont type = vorn::vornMonospacedFont(vorn::VornTextStyle::caption2);
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF columnMetrics(column);
    const QFontMetricsF typeMetrics(type);
    for (const auto &node : graph_.nodes) {
        const QRectF box(node.x, node.y, node.width, node.height);
        // Texts run past a box at their natural width, so a box's neighbourhood counts as its extent.
        if (!box.adjusted(-node.width, 0, node.width, 0).intersects(visible)) {
            continue;
        }
        painter.setPen(QPen(vorn::vornOpacity(accent_, Roles::accentEdgeOpacity), Roles::canvasBoxEdgeWidth));
        painter.setBrush(vorn::vornOpacity(Roles::canvasBoxGround(), Roles::canvasBoxFillOpacity));
        painter.drawRoundedRect(box, Roles::canvasBoxRadius, Roles::canvasBoxRadius);
        painter.setPen(Qt::NoPen);
        painter.setBrush(vorn::vornOpacity(accent_, Roles::titleBandTint));
        painter.drawRoundedRect(QRectF(node.x, node.y, node.width, erGeometry::titleBand), Roles::canvasBoxRadius,
                                Roles::canvasBoxRadius);

        // drawText takes a baseline, not a centre. With ascent 12, descent 4 and centre 20 the
        // baseline is 24, so the text spans 12 to 28.
        const auto baseline = [](const QFontMetricsF &metrics, double centreY) {
            return centreY + (metrics.ascent() - metrics.descent()) / 2;
        };
        painter.setFont(title);
        painter.setPen(Qt::white);
        painter.drawText(
            QPointF(node.x + Roles::canvasTitleInset, baseline(titleMetrics, node.y + erGeometry::titleBand / 2)),
            QString::fromStdString(node.tableName));
        for (const auto &entry : erGeometry::columnLines(node)) {
            const TableColumnInfo &info = *entry.column;
            double x = node.x + Roles::canvasTextInset;
            painter.setFont(column);
            if (info.isPrimaryKey) {
                // The kit's drawn key, not a picture character: the same on every machine.
                painter.drawPixmap(QRectF(x, entry.centreY - Roles::inlineSymbolSide / 2.0, Roles::inlineSymbolSide,
                                          Roles::inlineSymbolSide),
                                   key_, key_.rect());
                x += Roles::inlineSymbolSide + columnMetrics.horizontalAdvance(QLatin1Char(' '));
                painter.setPen(Tokens::warning());
            } else {
                // Three blanks stand in for the key symbol and its gap, keeping other names
                // roughly in line with key names.
                x += columnMetrics.horizontalAdvance(QStringLiteral("   "));
                painter.setPen(vorn::vornOpacity(Qt::white, Roles::canvasTextOpacity));
            }
            painter.drawText(QPointF(x, baseline(columnMetrics, entry.centreY)), QString::fromStdString(info.name));
            const QString dataType = QString::fromStdString(info.dataType);
            painter.setFont(type);
            painter.setPen(vorn::vornOpacity(accent_, Roles::canvasTypeOpacity));
            // Types are right-aligned by subtracting their measured width: a box from 100 to 300
            // with inset 10 starts a 40-wide type at 250. Neither name nor type is shortened to
            // fit.
            painter.drawText(
                QPointF(node.x + node.width - Roles::canvasTextInset - typeMetrics.horizontalAdvance(dataType),
                        baseline(typeMetrics, entry.centreY)),
                dataType);
        }
    }
}

void ERCanvasView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Global positions are used because the widget itself moves while scrolling, which would
        // shift local ones under a still pointer.
        dragFrom_ = event->globalPosition().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
    QWidget::mousePressEvent(event);
}

void ERCanvasView::mouseMoveEvent(QMouseEvent *event)
{
    // A scroll area holds its widget inside a viewport, so the area is the grandparent; placed
    // elsewhere, the canvas does not pan.
    auto *area = qobject_cast<QScrollArea *>(parentWidget() != nullptr ? parentWidget()->parentWidget() : nullptr);
    if (dragFrom_ && area != nullptr) {
        const QPoint now = event->globalPosition().toPoint();
        const QPoint moved = now - *dragFrom_;
        // Moving the anchor makes each step count only the distance since the last event.
        dragFrom_ = now;
        // Subtracting makes the drawing follow the pointer: 10 to the right lowers the value by
        // 10. The scroll bar clamps at its ends.
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() - moved.x());
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() - moved.y());
    }
    QWidget::mouseMoveEvent(event);
}

void ERCanvasView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing any button ends the drag, not just the left one.
    dragFrom_.reset();
    setCursor(Qt::OpenHandCursor);
    QWidget::mouseReleaseEvent(event);
}

} // namespace vorndb
