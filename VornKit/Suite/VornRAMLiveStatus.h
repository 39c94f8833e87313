/*
 * Holds a snapshot of memory, swap and virtual disk figures as plain data, with a nested record
 * for an offload. A writer fills the fields and calls toJSON; a reader calls fromJSON and then
 * isFresh, because the text can outlast the program that wrote it. The small inline methods derive
 * their answers from the fields and store nothing.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// A memory offload of the suite's memory program, running or just finished.
struct VornRAMOffloadLiveProgress {
    std::chrono::system_clock::time_point timestamp{};
    bool isRunning = false;
    bool isCompletedSummary = false;
    std::int64_t stepIndex = 0;
    // Starts at the same lower bound that limited() enforces, so dividing by the default is
    // defined.
    std::int64_t totalSteps = 1;
    double fractionCompleted = 0;
    std::string phaseTitleEN{};
    std::string phaseTitleTR{};
    std::string detailEN{};
    std::string detailTR{};
    std::int64_t allocatedBytes = 0;
    std::int64_t targetBytes = 0;
    std::vector<std::string> frozenAppNames{};
    std::string livePressure{};

    // The timestamp takes part, so equal progress recorded at two different times compares as
    // unequal.
    bool operator==(const VornRAMOffloadLiveProgress &) const = default;

    // At least one step, the fraction within 0...1; a decoded record is taken as written.
    VornRAMOffloadLiveProgress limited() const;
};

// The memory program's live state, "vornram-live.json" in the telemetry folder.
struct VornRAMLiveStatus {
    static constexpr const char *fileName = "vornram-live.json";

    std::chrono::system_clock::time_point timestamp{};
    std::int32_t senderPID = 0;
    std::int64_t physicalTotalBytes = 0;
    std::int64_t physicalUsedBytes = 0;
    std::int64_t compressedBytes = 0;
    double usedPercent = 0;
    std::int64_t swapTotalBytes = 0;
    std::int64_t swapUsedBytes = 0;
    std::int64_t swapFileCount = 0;
    bool swapEncrypted = false;
    std::string pressureLevel = "normal";
    std::int64_t healthScore = 0;
    std::int64_t activeDiskPoolCount = 0;
    std::int64_t diskPoolVirtualBytes = 0;
    std::int64_t diskPoolActualDiskBytes = 0;
    std::vector<std::string> diskPoolNames{};
    std::int64_t mountedSparseDiskCount = 0;
    std::int64_t sparseDiskVirtualBytes = 0;
    std::int64_t sparseDiskActualBytes = 0;
    std::vector<std::string> sparseDiskNames{};
    std::int64_t mountedRAMDiskCount = 0;
    std::int64_t ramDiskTotalBytes = 0;
    std::vector<std::string> ramDiskNames{};
    std::int64_t frozenAppCount = 0;
    std::vector<std::int32_t> frozenPIDs{};
    std::int64_t reclaimedFromFrozenBytes = 0;
    // Empty means that there is no offload to report.
    std::optional<VornRAMOffloadLiveProgress> offloadProgress{};

    bool operator==(const VornRAMLiveStatus &) const = default;

    // A RAM disk alone is enough for true, although the two byte sums below leave RAM disks out.
    bool hasVirtualDiskExpansion() const
    {
        return activeDiskPoolCount > 0 || mountedSparseDiskCount > 0 || mountedRAMDiskCount > 0;
    }
    // Pools of 100 and sparse disks of 50 give 150; RAM disk bytes stay separate in
    // ramDiskTotalBytes.
    std::int64_t totalVirtualPoolCapacityBytes() const { return diskPoolVirtualBytes + sparseDiskVirtualBytes; }
    // Covers the same two kinds as the capacity above, so the two sums can be set against each
    // other.
    std::int64_t totalVirtualDiskActualBytes() const { return diskPoolActualDiskBytes + sparseDiskActualBytes; }

    bool isFresh(std::chrono::system_clock::time_point now, double maxAgeSeconds) const;
    // None when a real is not finite.
    std::optional<std::string> toJSON() const;
    static std::optional<VornRAMLiveStatus> fromJSON(std::string_view text);
};

} // namespace vorn
