/*
 * Turns the memory status record and its optional nested offload progress into JSON text and back.
 * Writing and reading are separate hand-kept field lists, one pair for the outer record and one
 * for the nested one, and they are tied together by nothing but the key strings. A field added or
 * renamed on one side therefore needs the same change on the other. The conversion to and from
 * text runs through encode and decode, which receive the field lists as lambdas. The remaining
 * methods bring progress values into range and decide whether a record still counts as live.
 */
#include "VornKit/Suite/VornRAMLiveStatus.h"

#include "VornKit/Suite/VornSuiteFiles.h"
#include "VornKit/Suite/VornSuiteJsonFields.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

using namespace suitejson;
using Json = nlohmann::json;

VornRAMOffloadLiveProgress readProgress(const Json &json)
{
    // An array or a string is rejected up front, so the error names offloadProgress itself instead
    // of a field inside it.
    if (!json.is_object()) {
        throw Json::type_error::create(302, "\"offloadProgress\" must be an object", &json);
    }
    // Designated initializers must follow the declaration order of the struct, so moving a field
    // in the header means moving its line here too.
    return {.timestamp = date(json, "timestamp"),
            .isRunning = flag(json, "isRunning"),
            .isCompletedSummary = flag(json, "isCompletedSummary"),
            .stepIndex = int64(json, "stepIndex"),
            .totalSteps = int64(json, "totalSteps"),
            .fractionCompleted = real(json, "fractionCompleted"),
            .phaseTitleEN = text(json, "phaseTitleEN"),
            .phaseTitleTR = text(json, "phaseTitleTR"),
            .detailEN = text(json, "detailEN"),
            .detailTR = text(json, "detailTR"),
            .allocatedBytes = int64(json, "allocatedBytes"),
            .targetBytes = int64(json, "targetBytes"),
            .frozenAppNames = texts(json, "frozenAppNames"),
            .livePressure = text(json, "livePressure")};
}

Json writeProgress(const VornRAMOffloadLiveProgress &progress)
{
    // nlohmann builds an object from this list because its entries are pairs that start with a
    // string. One entry of another shape would turn the whole value into an array.
    return {{"timestamp", dateText(progress.timestamp)},
            {"isRunning", progress.isRunning},
            {"isCompletedSummary", progress.isCompletedSummary},
            {"stepIndex", progress.stepIndex},
            {"totalSteps", progress.totalSteps},
            {"fractionCompleted", finite(progress.fractionCompleted)},
            {"phaseTitleEN", progress.phaseTitleEN},
            {"phaseTitleTR", progress.phaseTitleTR},
            {"detailEN", progress.detailEN},
            {"detailTR", progress.detailTR},
            {"allocatedBytes", progress.allocatedBytes},
            {"targetBytes", progress.targetBytes},
            {"frozenAppNames", progress.frozenAppNames},
            {"livePressure", progress.livePressure}};
}

} // namespace

VornRAMOffloadLiveProgress VornRAMOffloadLiveProgress::limited() const
{
    auto copy = *this;
    copy.totalSteps = std::max<std::int64_t>(copy.totalSteps, 1);
    // NaN is tested first because the comparisons inside std::clamp are false for it, and it would
    // come back unchanged. Infinities need no test of their own, since they clamp to 0 or 1.
    copy.fractionCompleted = std::isnan(copy.fractionCompleted) ? 0 : std::clamp(copy.fractionCompleted, 0.0, 1.0);
    return copy;
}

// Both conditions must hold: a recent record whose writer has ended is not fresh. The age is
// tested first, so an old record skips the process lookup.
bool VornRAMLiveStatus::isFresh(std::chrono::system_clock::time_point now, double maxAgeSeconds) const
{
    return VornSuiteFiles::isRecent(timestamp, now, maxAgeSeconds) && VornSuiteFiles::isPIDAlive(senderPID);
}

std::optional<std::string> VornRAMLiveStatus::toJSON() const
{
    return encode([&](Json &json) {
        // The reals pass through finite because JSON has no notation for NaN or infinity, and
        // nlohmann would write null in their place.
        json = {{"timestamp", dateText(timestamp)},
                {"senderPID", senderPID},
                {"physicalTotalBytes", physicalTotalBytes},
                {"physicalUsedBytes", physicalUsedBytes},
                {"compressedBytes", compressedBytes},
                {"usedPercent", finite(usedPercent)},
                {"swapTotalBytes", swapTotalBytes},
                {"swapUsedBytes", swapUsedBytes},
                {"swapFileCount", swapFileCount},
                {"swapEncrypted", swapEncrypted},
                {"pressureLevel", pressureLevel},
                {"healthScore", healthScore},
                {"activeDiskPoolCount", activeDiskPoolCount},
                {"diskPoolVirtualBytes", diskPoolVirtualBytes},
                {"diskPoolActualDiskBytes", diskPoolActualDiskBytes},
                {"diskPoolNames", diskPoolNames},
                {"mountedSparseDiskCount", mountedSparseDiskCount},
                {"sparseDiskVirtualBytes", sparseDiskVirtualBytes},
                {"sparseDiskActualBytes", sparseDiskActualBytes},
                {"sparseDiskNames", sparseDiskNames},
                {"mountedRAMDiskCount", mountedRAMDiskCount},
                {"ramDiskTotalBytes", ramDiskTotalBytes},
                {"ramDiskNames", ramDiskNames},
                {"frozenAppCount", frozenAppCount},
                {"frozenPIDs", frozenPIDs},
                {"reclaimedFromFrozenBytes", reclaimedFromFrozenBytes}};
        // This has to follow the assignment above, which replaces the whole value. Without an
        // offload the key is left out rather than written as null.
        if (offloadProgress) {
            json["offloadProgress"] = writeProgress(*offloadProgress);
        }
    });
}

std::optional<VornRAMLiveStatus> VornRAMLiveStatus::fromJSON(std::string_view bytes)
{
    return decode<VornRAMLiveStatus>(bytes, [](const Json &json) {
        VornRAMLiveStatus status{
            .timestamp = date(json, "timestamp"),
            .senderPID = int32(json, "senderPID"),
            .physicalTotalBytes = int64(json, "physicalTotalBytes"),
            .physicalUsedBytes = int64(json, "physicalUsedBytes"),
            .compressedBytes = int64(json, "compressedBytes"),
            .usedPercent = real(json, "usedPercent"),
            .swapTotalBytes = int64(json, "swapTotalBytes"),
            .swapUsedBytes = int64(json, "swapUsedBytes"),
            .swapFileCount = int64(json, "swapFileCount"),
            .swapEncrypted = flag(json, "swapEncrypted"),
            .pressureLevel = text(json, "pressureLevel"),
            .healthScore = int64(json, "healthScore"),
            .activeDiskPoolCount = int64(json, "activeDiskPoolCount"),
            .diskPoolVirtualBytes = int64(json, "diskPoolVirtualBytes"),
            .diskPoolActualDiskBytes = int64(json, "diskPoolActualDiskBytes"),
            .diskPoolNames = texts(json, "diskPoolNames"),
            .mountedSparseDiskCount = int64(json, "mountedSparseDiskCount"),
            .sparseDiskVirtualBytes = int64(json, "sparseDiskVirtualBytes"),
            .sparseDiskActualBytes = int64(json, "sparseDiskActualBytes"),
            .sparseDiskNames = texts(json, "sparseDiskNames"),
            .mountedRAMDiskCount = int64(json, "mountedRAMDiskCount"),
            .ramDiskTotalBytes = int64(json, "ramDiskTotalBytes"),
            .ramDiskNames = texts(json, "ramDiskNames"),
            .frozenAppCount = int64(json, "frozenAppCount"),
            .frozenPIDs = int32s(json, "frozenPIDs"),
            .reclaimedFromFrozenBytes = int64(json, "reclaimedFromFrozenBytes"),
            .offloadProgress = std::nullopt};
        // at() throws on a missing key, so presence is tested first. A record written without an
        // offload keeps the nullopt set above.
        if (present(json, "offloadProgress")) {
            status.offloadProgress = readProgress(json.at("offloadProgress"));
        }
        // Moving spares a copy of the strings and lists collected in the record.
        return std::optional(std::move(status));
    });
}

} // namespace vorn
