/*
 * Stores a result's rows in blocks that grow with it, instead of allocating for each row. An
 * append takes a run of cells, builds each cell in place, then records an entry with the run, its
 * length and the row's id. Short payloads sit inside the cell; longer ones are copied into byte
 * blocks, shared, or taken over from the incoming row, and the cell only refers to them. Blocks
 * stay at their addresses while rows are added, so earlier cells remain valid until the rows are
 * cleared, overwritten or destroyed.
 */
#include "VornDBCore/Models/QueryRows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace vorndb {
namespace {

constexpr std::size_t largestCellBlock = std::size_t{1} << 16; // cells, 1 MiB
// Shared byte blocks double up to this size.
constexpr std::size_t largestByteBlock = std::size_t{1} << 20;
// A payload this long gets a block of its own, so a block's unused tail stays small.
constexpr std::size_t ownBlockBytes = largestByteBlock / 16;

} // namespace

const DBCellValue &QueryCells::at(std::size_t index) const
{
    // A row of 3 cells takes 0 to 2; an index equal to the count is already past the end.
    if (index >= count_) {
        throw std::out_of_range("A row has no cell at that column.");
    }
    return cells_[index];
}

bool operator==(QueryCells lhs, QueryCells rhs)
{
    // The four-iterator form also compares lengths, so a row never equals a longer one that starts
    // with the same cells.
    return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end());
}

QueryRows::QueryRows(std::initializer_list<QueryRow> rows)
{
    for (const QueryRow &row : rows) {
        pushBack(row);
    }
}

QueryRows::QueryRows(const std::vector<QueryRow> &rows)
{
    for (const QueryRow &row : rows) {
        pushBack(row);
    }
}

// Appends row by row so that the copy's cells refer to its own blocks; cells copied as they stand
// would point into `other`.
QueryRows::QueryRows(const QueryRows &other)
{
    for (const QueryRowRef row : other) {
        pushBack(row);
    }
}

QueryRows &QueryRows::operator=(const QueryRows &other)
{
    if (this != &other) {
        // Copied aside first, so a throw while copying leaves these rows unchanged.
        QueryRows copy(other);
        *this = std::move(copy);
    }
    return *this;
}

QueryRows::QueryRows(QueryRows &&other) noexcept
{
    *this = std::move(other);
}

QueryRows &QueryRows::operator=(QueryRows &&other) noexcept
{
    // Without this check a self-move would end in clear() and lose the rows.
    if (this != &other) {
        // Only ownership of the blocks moves, not their contents, so the pointers in entries and
        // cells stay right.
        entryBlocks_ = std::move(other.entryBlocks_);
        size_ = other.size_;
        entryCapacity_ = other.entryCapacity_;
        rowIDs_ = std::move(other.rowIDs_);
        cellBlocks_ = std::move(other.cellBlocks_);
        byteBlocks_ = std::move(other.byteBlocks_);
        adopted_ = std::move(other.adopted_);
        shared_ = std::move(other.shared_);
        freeCells_ = other.freeCells_;
        freeCellCount_ = other.freeCellCount_;
        freeBytes_ = other.freeBytes_;
        freeByteCount_ = other.freeByteCount_;
        nextCellBlock_ = other.nextCellBlock_;
        nextByteBlock_ = other.nextByteBlock_;
        heldBytes_ = other.heldBytes_;
        other.clear(); // empty, and able to take rows again
    }
    return *this;
}

QueryRowRef QueryRows::at(std::size_t index) const
{
    if (index >= size()) {
        throw std::out_of_range("A result has no row at that index.");
    }
    return (*this)[index];
}

DBCellValue *QueryRows::newCells(std::size_t count)
{
    // A row's cells must be contiguous: if 5 are asked for and 3 are left, a new block starts and
    // those 3 stay unused.
    if (count > freeCellCount_) {
        // Blocks grow with the result, so a result of a few rows stays small.
        const std::size_t size = std::max(count, nextCellBlock_);
        nextCellBlock_ = std::min(nextCellBlock_ * 2, largestCellBlock);
        cellBlocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size * sizeof(DBCellValue)));
        heldBytes_ += size * sizeof(DBCellValue);
        freeCells_ = reinterpret_cast<DBCellValue *>(cellBlocks_.back().get());
        freeCellCount_ = size;
    }
    // A row without cells asks for 0, opens no block and gets the current pointer, which may be
    // null.
    DBCellValue *cells = freeCells_;
    freeCells_ += count;
    freeCellCount_ -= count;
    return cells;
}

const unsigned char *QueryRows::keptBytes(const void *bytes, std::size_t size)
{
    unsigned char *kept = nullptr;
    // The current shared block is left alone, so later short payloads still fill its free space.
    if (size >= ownBlockBytes) {
        // Room is made before allocating: if the list had to grow afterwards and threw, the new
        // payload would have no owner.
        byteBlocks_.reserve(byteBlocks_.size() + 1);
        kept = byteBlocks_.emplace_back(PayloadMemory::allocate(size), ReleasePayload{size}).get();
        heldBytes_ += size;
    } else {
        if (size > freeByteCount_) {
            const std::size_t blockSize = std::max(size, nextByteBlock_);
            nextByteBlock_ = std::min(nextByteBlock_ * 2, largestByteBlock);
            byteBlocks_.reserve(byteBlocks_.size() + 1);
            byteBlocks_.emplace_back(PayloadMemory::allocate(blockSize), ReleasePayload{blockSize});
            heldBytes_ += blockSize;
            freeBytes_ = byteBlocks_.back().get();
            freeByteCount_ = blockSize;
        }
        // Payloads are packed without padding, as they are plain bytes.
        kept = freeBytes_;
        freeBytes_ += size;
        freeByteCount_ -= size;
    }
    std::memcpy(kept, bytes, size);
    return kept;
}

// Builds a cell in raw memory at `place`. The cell blocks are byte arrays, so no destructor runs
// for the cells in them; a placed cell must therefore own nothing and leave its payload to one of
// the lists here.
void QueryRows::placeCell(void *place, const DBCellView &cell)
{
    const auto keptPayload = [&](DBCellValue::Kind kind, const void *bytes, std::size_t size) {
        // Checked first, since a payload that fits inside the cell needs no storage elsewhere.
        if (size <= DBCellValue::inlineCapacity) {
            return DBCellValue(kind, bytes, size);
        }
        if (size >= DBCellValue::sharedFrom) {
            // Kept by a cell of the rows' own, so that copies taken from the rows share it.
            shared_.reserve(shared_.size() + 1);
            shared_.push_back(DBCellValue(kind, bytes, size));
            heldBytes_ += size;
            return DBCellValue::alias(shared_.back());
        }
        return DBCellValue::borrowing(kind, keptBytes(bytes, size), size);
    };
    const DBCellView::Storage &storage = cell.storage();
    // The kind decides which alternative of the storage is read, from 1 for an integer to 5 for a
    // decimal. For text, blobs and decimals a mismatch would dereference a null pointer.
    switch (cell.kind()) {
    case DBCellValue::Kind::null: ::new (place) DBCellValue(); break;
    case DBCellValue::Kind::integer: ::new (place) DBCellValue(cell.kind(), std::get_if<1>(&storage)); break;
    case DBCellValue::Kind::real: ::new (place) DBCellValue(cell.kind(), std::get_if<2>(&storage)); break;
    case DBCellValue::Kind::text: {
        const std::string_view text = *std::get_if<3>(&storage);
        ::new (place) DBCellValue(keptPayload(DBCellValue::Kind::text, text.data(), text.size()));
        break;
    }
    case DBCellValue::Kind::blob: {
        const DBCellView::Bytes bytes = *std::get_if<4>(&storage);
        ::new (place) DBCellValue(keptPayload(DBCellValue::Kind::blob, bytes.data(), bytes.size()));
        break;
    }
    case DBCellValue::Kind::decimal: {
        const std::string_view digits = std::get_if<5>(&storage)->digits;
        ::new (place) DBCellValue(keptPayload(DBCellValue::Kind::decimal, digits.data(), digits.size()));
        break;
    }
    }
}

// The shared path of all appends; `placeCellAt` builds cell i at the given address. The entry is
// written after the cells, so if building one throws, the row count is unchanged and only the
// space taken is lost.
template <typename PlaceCell>
void QueryRows::appendRow(std::int64_t id, std::size_t count, PlaceCell placeCellAt, std::optional<std::int64_t> rowID)
{
    // The entry keeps the count in 32 bits.
    if (count > UINT32_MAX) {
        throw std::length_error("A row cannot hold 2^32 cells or more.");
    }
    DBCellValue *kept = newCells(count);
    for (std::size_t i = 0; i < count; ++i) {
        placeCellAt(i, static_cast<void *>(kept + i));
    }
    // A full entry list gains another block and is not reallocated, so existing entries stay put.
    if (size_ == entryCapacity_) {
        const std::size_t blockSize = entryBlockSize(entryBlocks_.size());
        entryBlocks_.push_back(std::make_unique_for_overwrite<Entry[]>(blockSize));
        entryCapacity_ += blockSize;
        heldBytes_ += blockSize * sizeof(Entry);
    }
    entry(size_) = Entry{kept, static_cast<std::uint32_t>(count), id};
    ++size_;
    // Kept only once a row has one: the rows before it are given none.
    if (rowID || !rowIDs_.empty()) {
        // If rows 0 to 2 had no id and row 3 has 7, the list grows from 0 to three empty values
        // and then 7. From then on each row adds one, keeping list and rows in step.
        const std::size_t before = rowIDs_.size();
        rowIDs_.resize(size_ - 1);
        rowIDs_.push_back(rowID);
        heldBytes_ += (rowIDs_.size() - before) * sizeof(std::optional<std::int64_t>);
    }
}

void QueryRows::append(std::int64_t id, std::span<const DBCellView> cells, std::optional<std::int64_t> rowID)
{
    // Payloads are copied before this returns, so the borrowed cells need not outlive the call.
    appendRow(id, cells.size(), [&](std::size_t i, void *place) { placeCell(place, cells[i]); }, rowID);
}

void QueryRows::pushBack(QueryRowRef row)
{
    // The row may be one of these rows: its cells stay where they are, since blocks are only added.
    appendRow(
        row.id, row.values.size(), [&](std::size_t i, void *place) { placeCell(place, row.values[i]); }, row.rowID);
}

// Takes large payloads out of `row` where it can, so the caller must not count on its cells
// afterwards.
void QueryRows::push_back(QueryRow &&row)
{
    appendRow(
        row.id, row.values.size(),
        [&](std::size_t i, void *place) {
            DBCellValue &cell = row.values[i];
            const std::size_t size = cell.outOfLineBytes();
            // Below 64 KiB, copying into a shared block is preferred to keeping a separate
            // allocation.
            if (size < ownBlockBytes) {
                placeCell(place, cell);
                return;
            }
            // A large payload the row owns becomes the rows' own instead of being copied.
            if (cell.sharesHeap()) {
                shared_.reserve(shared_.size() + 1);
                // The moved cell keeps the shared payload alive, and the placed cell is an alias
                // of it.
                shared_.push_back(std::move(cell));
                heldBytes_ += size;
                ::new (place) DBCellValue(DBCellValue::alias(shared_.back()));
                return;
            }
            // Read before the payload is taken from the cell, because the new cell needs it.
            const DBCellValue::Kind kind = cell.kind();
            adopted_.reserve(adopted_.size() + 1); // so that taking the payload cannot be followed by a throw
            // The size goes along because a payload must be released with the size it was
            // allocated with.
            adopted_.emplace_back(cell.takeHeapPayload(), ReleasePayload{size});
            heldBytes_ += size;
            ::new (place) DBCellValue(DBCellValue::borrowing(kind, adopted_.back().get(), size));
        },
        row.rowID);
}

void QueryRows::clear()
{
    // Entries go first, then the cells and payloads they lead to.
    entryBlocks_.clear();
    size_ = 0;
    entryCapacity_ = 0;
    rowIDs_.clear();
    cellBlocks_.clear();
    byteBlocks_.clear();
    adopted_.clear();
    freeCells_ = nullptr;
    shared_.clear();
    // With both free counts at 0, the next append that needs space opens a new block and never
    // writes into a freed one.
    freeCellCount_ = 0;
    freeBytes_ = nullptr;
    freeByteCount_ = 0;
    // Growth starts over from the small sizes, so reusing the object for a short result stays
    // cheap.
    nextCellBlock_ = firstCellBlock;
    nextByteBlock_ = firstByteBlock;
    heldBytes_ = 0;
}

bool operator==(const QueryRows &lhs, const QueryRows &rhs)
{
    // Compares rows in order; how they are spread over blocks plays no part.
    return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end());
}

} // namespace vorndb
