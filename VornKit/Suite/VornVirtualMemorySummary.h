#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vorn {

class VornSuiteTelemetryBus;

// Where the memory figures are read; tests point these at fixture folders.
struct VornMemoryRoots {
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
    std::filesystem::path dev = "/dev";
    // Where removable images are mounted; empty: /run/media/$USER and /media/$USER.
    std::vector<std::filesystem::path> mediaRoots{};
};

// One snapshot of the machine's memory and of what the suite's memory program adds to it.
struct VornVirtualMemorySummary {
    // How long the memory program's status is believed, either way of now.
    static constexpr double statusMaxAgeSeconds = 18;

    std::int64_t physicalTotalBytes = 0;
    std::int64_t physicalUsedBytes = 0;
    std::int64_t compressedBytes = 0;
    std::int64_t swapTotalBytes = 0;
    std::int64_t swapUsedBytes = 0;
    std::int64_t swapFileCount = 0;
    bool swapEncrypted = false;
    std::string pressureLevel = "normal";
    bool isVornRAMRunning = false;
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

    bool operator==(const VornVirtualMemorySummary &) const = default;

    bool isSwapActive() const { return swapUsedBytes > 0 || swapTotalBytes > 0; }
    bool isVornRAMVirtualExpansionActive() const
    {
        return activeDiskPoolCount > 0 || mountedSparseDiskCount > 0 || mountedRAMDiskCount > 0;
    }
    bool isAnyVirtualMemoryActive() const { return isVornRAMVirtualExpansionActive() || swapUsedBytes > 0; }
    // Sums saturate at the largest figure and count negative parts as none: a peer's status is read
    // from a file anyone may write, and its figures may be anything.
    std::int64_t totalVornRAMVirtualCapacityBytes() const;
    std::int64_t totalVirtualAllocatedBytes() const;
    std::int64_t totalVirtualUsedBytes() const;
    std::int64_t totalEffectiveMemoryCapacityBytes() const { return physicalTotalBytes + totalVirtualAllocatedBytes(); }
    std::int64_t totalEffectiveUsedBytes() const { return physicalUsedBytes + totalVirtualUsedBytes(); }
    double physicalUsedPercent() const;
    double swapUsedPercent() const;
    double virtualUsedPercent() const;
    std::string virtualSpaceUsageText() const;
    std::string compactVirtualUsedToken() const;
    std::string compactBadgeText() const;

    // The kernel's figures merged with the memory program's fresh status from the bus's folder, else the
    // kernel's figures and the mounted pool images.
    static VornVirtualMemorySummary read(const VornSuiteTelemetryBus &bus, std::chrono::system_clock::time_point now,
                                         const VornMemoryRoots &roots = {});

    struct Kernel {
        std::int64_t physicalTotal = 0;
        std::int64_t physicalUsed = 0;
        std::int64_t compressed = 0;
        std::int64_t swapTotal = 0;
        std::int64_t swapUsed = 0;
        bool swapEncrypted = false;
        std::string pressureLevel = "normal";
    };
    static Kernel readKernelMemoryAndSwap(const VornMemoryRoots &roots = {});

    struct Images {
        std::int64_t count = 0;
        std::int64_t totalCapacityBytes = 0;
        std::int64_t usedBytes = 0;
        std::vector<std::string> names{};
    };
    static Images detectMountedVornRAMSparseDisks(const VornMemoryRoots &roots = {});
};

} // namespace vorn
