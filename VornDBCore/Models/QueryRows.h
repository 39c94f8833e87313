#pragma once

#include "VornDBCore/Models/DBCellValue.h"
#include "VornDBCore/Models/DBCellView.h"
#include "VornDBCore/Models/PayloadMemory.h"
#include "VornDBCore/Models/QueryRow.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vorndb {

// The cells of one row, borrowed from where the row is held.
class QueryCells {
public:
    using value_type = DBCellValue;
    using const_iterator = const DBCellValue *;
    using iterator = const_iterator;

    QueryCells() = default;
    QueryCells(const DBCellValue *cells, std::size_t count) : cells_(cells), count_(count) {}
    QueryCells(const std::vector<DBCellValue> &cells) : cells_(cells.data()), count_(cells.size()) {} // NOLINT

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const DBCellValue &operator[](std::size_t index) const { return cells_[index]; }
    const DBCellValue &at(std::size_t index) const;
    const DBCellValue &front() const { return cells_[0]; }
    const DBCellValue &back() const { return cells_[count_ - 1]; }
    const_iterator begin() const { return cells_; }
    const_iterator end() const { return cells_ + count_; }
    std::vector<DBCellValue> copied() const { return {begin(), end()}; }

    friend bool operator==(QueryCells lhs, QueryCells rhs);

private:
    const DBCellValue *cells_ = nullptr;
    std::size_t count_ = 0;
};

// One row where it is held: a result's rows, or a QueryRow of its own.
struct QueryRowRef {
    std::int64_t id = 0;
    QueryCells values{};
    std::optional<std::int64_t> rowID{};

    QueryRowRef() = default;
    QueryRowRef(std::int64_t id_, QueryCells values_, std::optional<std::int64_t> rowID_)
        : id(id_), values(values_), rowID(rowID_)
    {
    }
    QueryRowRef(const QueryRow &row) : id(row.id), values(row.values), rowID(row.rowID) {} // NOLINT

    // A row of its own with copies of the cells.
    QueryRow copied() const { return QueryRow{.id = id, .values = values.copied(), .rowID = rowID}; }

    bool operator==(const QueryRowRef &) const = default;
};

// Every row of a result. The cells lie side by side in large blocks and payloads too long for a cell in
// byte blocks beside them, so a row costs its cells and a few bytes of bookkeeping, and holding a
// million rows makes a few hundred allocations, not millions. Rows are read as QueryRowRef, valid while
// the rows live unchanged; rows are only ever added.
class QueryRows {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = QueryRowRef;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = QueryRowRef;

        const_iterator() = default;
        const_iterator(const QueryRows *rows, std::size_t index) : rows_(rows), index_(index) {}
        QueryRowRef operator*() const { return (*rows_)[index_]; }
        QueryRowRef operator[](difference_type offset) const { return (*rows_)[index_ + static_cast<std::size_t>(offset)]; }
        const_iterator &operator++() { return ++index_, *this; }
        const_iterator operator++(int) { return {rows_, index_++}; }
        const_iterator &operator--() { return --index_, *this; }
        const_iterator operator--(int) { return {rows_, index_--}; }
        const_iterator &operator+=(difference_type offset) { return index_ += static_cast<std::size_t>(offset), *this; }
        const_iterator &operator-=(difference_type offset) { return index_ -= static_cast<std::size_t>(offset), *this; }
        friend const_iterator operator+(const_iterator at, difference_type offset) { return at += offset; }
        friend const_iterator operator+(difference_type offset, const_iterator at) { return at += offset; }
        friend const_iterator operator-(const_iterator at, difference_type offset) { return at -= offset; }
        friend difference_type operator-(const_iterator lhs, const_iterator rhs)
        {
            return static_cast<difference_type>(lhs.index_) - static_cast<difference_type>(rhs.index_);
        }
        friend bool operator==(const const_iterator &lhs, const const_iterator &rhs) { return lhs.index_ == rhs.index_; }
        friend auto operator<=>(const const_iterator &lhs, const const_iterator &rhs) { return lhs.index_ <=> rhs.index_; }

    private:
        const QueryRows *rows_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;
    using value_type = QueryRowRef;
    using size_type = std::size_t;

    QueryRows() = default;
    QueryRows(std::initializer_list<QueryRow> rows);
    QueryRows(const std::vector<QueryRow> &rows); // NOLINT: rows built one by one become a result's rows
    QueryRows(const QueryRows &other);
    QueryRows &operator=(const QueryRows &other);
    QueryRows(QueryRows &&other) noexcept;
    QueryRows &operator=(QueryRows &&other) noexcept;
    ~QueryRows() = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    QueryRowRef operator[](std::size_t index) const
    {
        const Entry &at = entry(index);
        return {at.id, QueryCells(at.cells, at.count), rowIDs_.empty() ? std::nullopt : rowIDs_[index]};
    }
    QueryRowRef at(std::size_t index) const;
    QueryRowRef front() const { return (*this)[0]; }
    QueryRowRef back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Adds a row; its cells and payloads are copied in. A template only so that a braced row means a
    // QueryRow below.
    template <typename = void> void push_back(QueryRowRef row) { pushBack(row); }
    void push_back(const QueryRow &row) { pushBack(row); }
    // Adds a row, taking over its large payloads instead of copying them.
    void push_back(QueryRow &&row);
    void append(std::int64_t id, std::span<const DBCellView> cells, std::optional<std::int64_t> rowID = {});
    void clear();
    // The bytes the rows hold: their blocks and bookkeeping.
    std::size_t heldBytes() const { return heldBytes_; }
    // The bookkeeping of one row.
    static constexpr std::size_t bytesPerRow = 24;

    friend bool operator==(const QueryRows &lhs, const QueryRows &rhs);

private:
    struct Entry {
        const DBCellValue *cells;
        std::uint32_t count;
        std::int64_t id;
    };
    // Rows' bookkeeping lies in blocks of 64, 128, ... 4096 entries, then 4096 each: a result of one row
    // stays small and a large one neither moves nor wastes its entries as it grows.
    static constexpr std::size_t firstEntryBlock = 64;
    static constexpr std::size_t growingEntryBlocks = 7;
    static constexpr std::size_t largestEntryBlock = firstEntryBlock << (growingEntryBlocks - 1);
    static constexpr std::size_t growingEntries = firstEntryBlock * ((std::size_t{1} << growingEntryBlocks) - 1);
    Entry &entry(std::size_t index) const
    {
        if (index < growingEntries) {
            const auto block = static_cast<std::size_t>(std::bit_width(index / firstEntryBlock + 1) - 1);
            return entryBlocks_[block][index - firstEntryBlock * ((std::size_t{1} << block) - 1)];
        }
        const std::size_t rest = index - growingEntries;
        return entryBlocks_[growingEntryBlocks + rest / largestEntryBlock][rest % largestEntryBlock];
    }
    static std::size_t entryBlockSize(std::size_t block)
    {
        return block < growingEntryBlocks ? firstEntryBlock << block : largestEntryBlock;
    }

    // Adds a row whose cells `placeCellAt(i, place)` constructs at their places.
    template <typename PlaceCell>
    void appendRow(std::int64_t id, std::size_t count, PlaceCell placeCellAt, std::optional<std::int64_t> rowID);
    void placeCell(void *place, const DBCellView &cell);
    void pushBack(QueryRowRef row);
    DBCellValue *newCells(std::size_t count);
    const unsigned char *keptBytes(const void *bytes, std::size_t size);

    static_assert(sizeof(Entry) == bytesPerRow);

    std::vector<std::unique_ptr<Entry[]>> entryBlocks_;
    std::size_t size_ = 0;
    std::size_t entryCapacity_ = 0;
    std::vector<std::optional<std::int64_t>> rowIDs_; // empty until a row has one
    // Raw storage: the cells in it hold no heap bytes of their own, so they need no destruction.
    std::vector<std::unique_ptr<std::byte[]>> cellBlocks_;
    struct ReleasePayload {
        std::size_t size = 0;
        void operator()(unsigned char *payload) const noexcept { PayloadMemory::release(payload, size); }
    };
    using Payload = std::unique_ptr<unsigned char, ReleasePayload>;
    std::vector<Payload> byteBlocks_;
    std::vector<Payload> adopted_;    // large payloads taken from rows
    std::vector<DBCellValue> shared_; // the owners of shared payloads, which cells of the rows alias
    DBCellValue *freeCells_ = nullptr;
    std::size_t freeCellCount_ = 0;
    unsigned char *freeBytes_ = nullptr;
    std::size_t freeByteCount_ = 0;
    static constexpr std::size_t firstCellBlock = 64;
    static constexpr std::size_t firstByteBlock = 1024;
    std::size_t nextCellBlock_ = firstCellBlock;
    std::size_t nextByteBlock_ = firstByteBlock;
    std::size_t heldBytes_ = 0;
};

} // namespace vorndb
