#pragma once

#include "VornDBCore/Models/TableSchema.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;

namespace vorn {
class VornGlassButton;
class VornPrimaryButton;
} // namespace vorn

namespace vorndb {

class ERCanvasView;
class StudioContext;
class StudioTableBrowser;

// The Structure & ER workspace: the selected table's columns, foreign keys, indexes and DDL, or the ER
// diagram of every described table, drawn on a zoomable canvas or shown as its Mermaid text.
class TableStructureAndERView : public QWidget {
    Q_OBJECT

public:
    enum class SubMode { structure, erDiagram };
    static constexpr int zoomStepPercent = 15;
    static constexpr int minimumZoomPercent = 50;
    static constexpr int maximumZoomPercent = 200;

    // `copyMermaidForCanvas` puts the diagram's Mermaid text on the clipboard for the diagram program.
    TableStructureAndERView(StudioContext &context, StudioTableBrowser &browser,
                            std::function<void()> copyMermaidForCanvas, QColor accent, QWidget *parent = nullptr);

    SubMode subMode() const { return subMode_; }
    // The zoom in whole percent, so steps never drift ("199%").
    int zoomPercent() const { return zoomPercent_; }
    bool showsMermaidSource() const { return showMermaid_; }
    bool canvasIsInstalled() const { return canvasInstalled_; }
    ERCanvasView &canvas() const { return *canvas_; }

signals:
    // The diagram program's installation was looked up (off the GUI thread).
    void canvasLookupFinished();
    // A launch of the diagram program was asked for and has returned.
    void canvasLaunchFinished(bool launched);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeHeaderItems();
    void setSubMode(SubMode mode);
    void setZoomPercent(int percent);
    void refreshHeader();
    void refreshStructure();
    void refreshDiagram();
    void retranslate();
    void lookUpCanvas();
    void copyDDL();
    void openCanvas();

    StudioContext &context_;
    StudioTableBrowser &browser_;
    std::function<void()> copyMermaidForCanvas_;
    QColor accent_;
    SubMode subMode_ = SubMode::structure;
    int zoomPercent_ = 100;
    bool showMermaid_ = false;
    bool canvasInstalled_ = false;
    std::optional<TableSchema> shownSchema_; // the description the cards show

    QWidget *header_;
    QBoxLayout *bar_;
    QWidget *modes_;
    vorn::VornGlassButton *structureButton_;
    vorn::VornGlassButton *erButton_;
    QWidget *erControls_;
    vorn::VornGlassButton *zoomOut_;
    QLabel *zoomLabel_;
    vorn::VornGlassButton *zoomIn_;
    vorn::VornGlassButton *mermaidToggle_;
    vorn::VornPrimaryButton *copyForCanvas_;
    vorn::VornGlassButton *openCanvas_;
    QStackedWidget *content_;
    QLabel *noTable_;
    QScrollArea *details_;
    QStackedWidget *diagram_;
    QScrollArea *canvasArea_;
    ERCanvasView *canvas_;
    QPlainTextEdit *mermaid_;
};

} // namespace vorndb
