#pragma once

#include <cstddef>

namespace vorndb {

// What the Data view may change of the page it shows, and why not: whose cells open an editor or take
// NULL, whose rows may be staged for deletion, and the reason a binary value is only shown.
class TableEditRule {
public:
    // What is known of the page shown.
    struct Page {
        bool shown = false;    // a page is in
        bool ownTable = false; // the selected table's own rows (not a view's), on an open connection
        bool readOnly = false; // the connection is read-only
        bool keyed = false;    // a primary key picks out one row
    };
    // Why a binary value is shown but not edited as digits.
    enum class Refusal {
        none,
        readOnly,  // the connection is read-only
        keyless,   // the table has no primary key
        notInFull, // not the rows of a table shown in full (a view, a deleted row)
        tooLarge,  // over the largest value edited as digits
    };
    // The largest binary value edited as hexadecimal digits: twice its size in text to lay out.
    static constexpr std::size_t editableBytes = 1024 * 1024;

    TableEditRule() = default;
    explicit TableEditRule(Page page) : page_(page) {}

    // Whether the page's rows may change: the table's own rows, writable, picked out by a key.
    bool rowsEditable() const { return writableTable() && page_.keyed; }
    // A writable table's own page whose rows cannot be told apart for want of a key.
    bool keylessTable() const { return page_.shown && writableTable() && !page_.keyed; }
    // Whether a cell of a row opens an editor and takes NULL: not on a row staged for deletion.
    bool cellEditable(bool rowDeleted) const { return rowsEditable() && !rowDeleted; }
    // Why a binary value of `size` bytes on a row is only shown; Refusal::none when it may be edited.
    Refusal bytesRefusal(bool rowDeleted, std::size_t size) const;

private:
    bool writableTable() const { return page_.ownTable && !page_.readOnly; }

    Page page_;
};

} // namespace vorndb
