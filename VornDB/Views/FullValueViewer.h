#pragma once

#include "VornDB/ViewModel/TableEditRule.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDialog;
class QPlainTextEdit;
class QVBoxLayout;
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
    // How a binary value may change: staged from the viewer (NULL or new bytes; false when the row is gone
    // since it was shown), or the reason it may not, shown in the sheet.
    struct ByteEditing {
        QString refusal; // empty when the value may be edited
        std::function<bool(std::optional<std::string> bytes)> stage;
    };
    // The largest binary value edited as hexadecimal digits here.
    static constexpr std::size_t editableBytes = TableEditRule::editableBytes;

    FullValueViewer(StudioContext &context, StudioSheetPresenter &sheets, QColor accent, SaveBytes save,
                    QObject *parent);

    // Shows the sheet for a value of `size` bytes in the column named `column`.
    void show(std::string column, std::size_t size, CopyBytes copy);
    // Shows a binary value as hexadecimal digits, sixteen bytes a line, with its size and how it may change;
    // `null`: the value is NULL, shown as no digits to enter some.
    void showBytes(std::string column, std::size_t size, CopyBytes copy, ByteEditing editing, bool null = false);
    void close();
    bool isShown() const { return shown_.has_value(); }

signals:
    void changed();   // the sheet's value, or none
    void textShown(); // the value is laid out in the sheet

private:
    struct Shown {
        std::string column;
        std::size_t size = 0;
        CopyBytes copy;
        std::uint64_t serial = 0;         // of the showing: a worker's late answer for an earlier sheet is dropped
        std::optional<ByteEditing> bytes; // for a binary value
        bool null = false;
    };
    QWidget *build(QDialog &dialog);
    // The footer of a binary value's sheet: why it is not edited, or Set NULL and Stage with its check.
    void addByteEditing(QDialog &dialog, QWidget *ground, QVBoxLayout *layout, QPlainTextEdit *text);

    StudioContext &context_;
    QColor accent_;
    SaveBytes save_;
    std::optional<Shown> shown_;
    std::uint64_t serial_ = 0;
};

} // namespace vorndb
