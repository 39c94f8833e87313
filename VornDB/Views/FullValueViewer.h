#pragma once

#include <QColor>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace vorndb {

class StudioContext;
class StudioSheetPresenter;

// The full-value sheet of a grid's text cell: the whole value laid out on a worker behind a spinner, its
// size, and Copy and Save giving the bytes as stored. It belongs to the view whose grid it reads.
class FullValueViewer : public QObject {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 760;
    static constexpr int sheetHeight = 520;

    // Fills `into`, already the value's size, with its bytes; false when the value is gone since it was shown.
    using CopyBytes = std::function<bool(std::string &into)>;
    using SaveBytes = std::function<void(std::shared_ptr<const std::string> bytes)>;

    FullValueViewer(StudioContext &context, StudioSheetPresenter &sheets, QColor accent, SaveBytes save,
                    QObject *parent);

    // Shows the sheet for a value of `size` bytes in the column named `column`.
    void show(std::string column, std::size_t size, CopyBytes copy);
    void close();
    bool isShown() const { return shown_.has_value(); }

signals:
    void changed(); // the sheet's value, or none

private:
    struct Shown {
        std::string column;
        std::size_t size = 0;
        CopyBytes copy;
        std::uint64_t serial = 0; // of the showing: a worker's late answer for an earlier sheet is dropped
    };
    QWidget *build(QDialog &dialog);

    StudioContext &context_;
    QColor accent_;
    SaveBytes save_;
    std::optional<Shown> shown_;
    std::uint64_t serial_ = 0;
};

} // namespace vorndb
