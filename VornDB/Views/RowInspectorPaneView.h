#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace vorn {
class VornGlassButton;
} // namespace vorn

namespace vorndb {

class StudioContext;
class StudioStagedEdits;
struct SelectedCellContext;

// The inspector column: the picked cell's value (pretty JSON when it holds an object or array) and every
// column of its row, copied as text or as row JSON. It only reads the pick; the grids make it.
class RowInspectorPaneView : public QWidget {
    Q_OBJECT

public:
    RowInspectorPaneView(StudioContext &context, StudioStagedEdits &stagedEdits, QColor accent,
                         QWidget *parent = nullptr);

private:
    void refresh();
    void retranslate();
    QWidget *makeSelection(const SelectedCellContext &cell);
    void copyCell();
    void copyRowAsJSON();

    StudioContext &context_;
    StudioStagedEdits &stagedEdits_;
    QColor accent_;
    QLabel *title_;
    vorn::VornGlassButton *rowJSONButton_;
    QStackedWidget *content_;
    QLabel *hint_;
    QScrollArea *selection_;
};

} // namespace vorndb
