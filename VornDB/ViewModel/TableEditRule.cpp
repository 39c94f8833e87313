/*
 * Gives the first reason that bars a binary value from being edited.
 */
#include "VornDB/ViewModel/TableEditRule.h"

namespace vorndb {

TableEditRule::Refusal TableEditRule::bytesRefusal(bool rowDeleted, std::size_t size) const
{
    // Tested first: a read-only page also fails cellEditable and would otherwise be reported as
    // notInFull.
    if (page_.readOnly) {
        return Refusal::readOnly;
    }
    if (keylessTable()) {
        return Refusal::keyless;
    }
    if (!cellEditable(rowDeleted)) {
        return Refusal::notInFull;
    }
    return size > editableBytes ? Refusal::tooLarge : Refusal::none;
}

} // namespace vorndb
