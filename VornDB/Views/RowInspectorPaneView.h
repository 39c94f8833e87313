#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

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
struct ValuePreview;

// The inspector column: the picked cell's value (pretty JSON when it holds an object or array) and every
// column of its row, copied as text or as row JSON. It only reads the pick; the grids make it. A large
// value is shown as a bounded preview with its size; Copy still takes the whole stored value.
class RowInspectorPaneView : public QWidget {
    Q_OBJECT

public:
    RowInspectorPaneView(StudioContext &context, StudioStagedEdits &stagedEdits, QColor accent,
                         QWidget *parent = nullptr);

private:
    // The pick when it was made in the workspace shown: a table cell in Data, a result cell in SQL.
    const SelectedCellContext *shownPick() const;
    void refresh();
    void retranslate();
    QWidget *makeSelection(const SelectedCellContext &cell);
    // Puts the pretty JSON in the value card in place of the raw preview.
    void showPrettyJSON(const ValuePreview &preview);
    // The true size under a value the card shows cut.
    void addCaption(const ValuePreview &preview);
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
    QPointer<QWidget> valueHolder_;
    std::optional<std::string> pretty_; // of the pick, once laid out
    std::uint64_t generation_ = 0;      // of the pick shown: a worker's late JSON for an earlier one is dropped
    std::uint64_t rowCopies_ = 0;       // asked for: only the last one's JSON reaches the clipboard
};

} // namespace vorndb
