#pragma once

#include "VornDBCore/Models/DBCellView.h"
#include "VornDBCore/Models/QueryColumn.h"

#include <span>
#include <vector>

namespace vorndb {

// Takes a result's rows one at a time while the statement is being stepped, for callers that need
// no QueryResult holding them all. Cells are borrowed: valid only during the call.
class QueryRowSink {
public:
    virtual ~QueryRowSink() = default;

    // A statement that returns columns starts; its rows follow.
    virtual void beginResult(const std::vector<QueryColumn> &columns) = 0;
    virtual void row(std::span<const DBCellView> cells) = 0;
    // True for a sink that takes text as stored, which may not be UTF-8, and repairs it as the session
    // would (cut at the first NUL, then each bad sequence U+FFFD) in a pass it makes anyway.
    virtual bool repairsText() const { return false; }
};

} // namespace vorndb
