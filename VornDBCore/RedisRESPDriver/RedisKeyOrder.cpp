/*
 * Sorts key names in place with an ICU collator, trying the default locale first and the root
 * locale next.
 */
#include "VornDBCore/RedisRESPDriver/RedisKeyOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>

namespace vorndb {

void RedisKeyOrder::sortIgnoringCase(std::vector<std::string> &keys)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !collator) {
        // ICU calls do nothing when handed a status that already holds a failure, so it is cleared
        // before the second try.
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    // Without a collator the keys stay in the order they came in.
    if (U_FAILURE(status) || !collator) {
        return;
    }
    // Secondary strength tells accents apart but not case.
    collator->setStrength(icu::Collator::SECONDARY);
    std::stable_sort(keys.begin(), keys.end(), [&](const std::string &a, const std::string &b) {
        UErrorCode compareStatus = U_ZERO_ERROR;
        return collator->compareUTF8(a, b, compareStatus) == UCOL_LESS;
    });
}

} // namespace vorndb
