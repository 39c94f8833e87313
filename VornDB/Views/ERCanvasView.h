#pragma once

#include "VornDBCore/ERDiagram/ERDiagramGraph.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QScrollArea>
#include <QWidget>

#include <optional>
#include <vector>

namespace vorndb {

// The drawing of the ER graph, as plain geometry in the graph's own (unzoomed) points.
namespace erGeometry {

inline constexpr double attachHeight = vorn::VornGlassRoles::canvasAttachHeight;
inline constexpr double titleBand = vorn::VornGlassRoles::canvasTitleBand;
inline constexpr double firstLine = vorn::VornGlassRoles::canvasFirstLine;
inline constexpr double lineSpacing = vorn::VornGlassRoles::canvasLineSpacing;
inline constexpr std::size_t maximumLines = 12;
inline constexpr double minimumWidth = vorn::VornGlassRoles::canvasMinimumWidth;
inline constexpr double minimumHeight = vorn::VornGlassRoles::canvasMinimumHeight;

// A connecting line: a cubic curve from the referencing box's side to the referenced box's side.
struct EdgePath {
    QPointF start;
    QPointF control1;
    QPointF control2;
    QPointF end;
    bool operator==(const EdgePath &) const = default;
};

// The line from `from` (the table holding the key) to `to`: it leaves the side of `from` that faces
// `to`; equal centres leave the left side and enter the right one.
EdgePath edgePath(const ERNode &from, const ERNode &to);

// The columns a box lists (at most twelve; the rest are not drawn) and each line's vertical centre.
struct ColumnLine {
    const TableColumnInfo *column;
    double centreY;
};
std::vector<ColumnLine> columnLines(const ERNode &node);

// The canvas frame for a graph at a zoom, in points.
QSizeF frameSize(const ERDiagramGraph &graph, double zoom);

} // namespace erGeometry

// Paints the ER graph scaled by the zoom, only where it is exposed; sized to the zoomed frame. A drag pans
// the scroll area it lives in.
class ERCanvasView : public QWidget {
    Q_OBJECT

public:
    ERCanvasView(QColor accent, QWidget *parent = nullptr);

    void setGraph(const ERDiagramGraph &graph);
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    QSize sizeHint() const override;
    // Paints the whole canvas onto `painter` (used by the widget and by pictures of it).
    void render(QPainter &painter, const QRectF &exposed) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applySize();

    QColor accent_;
    ERDiagramGraph graph_;
    double zoom_ = 1.0;
    QPixmap key_;
    std::optional<QPoint> dragFrom_;
};

} // namespace vorndb
