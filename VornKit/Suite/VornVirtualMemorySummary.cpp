/*
 * Builds one snapshot of physical memory, swap and memory pressure, joined with the pools and
 * disks of the suite's memory program. Kernel figures are read first, from files under the given
 * roots. If the bus's folder holds a fresh status record, that record is merged with them;
 * otherwise the pool images are looked up among the mounted volumes. The parsers treat a missing
 * source as no value, so a snapshot still comes out, with zeros or defaults in the gaps. Totals,
 * percentages and short texts are worked out from the snapshot's fields on each call and are not
 * stored.
 */
#include "VornKit/Suite/VornVirtualMemorySummary.h"

#include "VornKit/Foundation/VornByteFormatter.h"
#include "VornKit/Platform/XdgPaths.h"
#include "VornKit/Suite/VornRAMLiveStatus.h"
#include "VornKit/Suite/VornSuiteTelemetryBus.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <sstream>

namespace vorn {

namespace fs = std::filesystem;

namespace {

// "Key:   123 kB" lines of /proc/meminfo, in bytes.
std::map<std::string, std::int64_t> meminfo(const fs::path &proc)
{
    std::map<std::string, std::int64_t> values;
    std::ifstream file(proc / "meminfo");
    std::string line;
    while (std::getline(file, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(colon + 1));
        long long number = 0;
        std::string unit;
        if (rest >> number) {
            rest >> unit;
            // "MemTotal: 16 kB" is stored as 16384. A line without a unit, such as a huge page
            // count, leaves the unit empty and keeps its plain number.
            values[line.substr(0, colon)] = unit == "kB" ? number * 1024 : number;
        }
    }
    return values;
}

// Scans name and number pairs up to the first match. The result is the raw counter, not bytes, so
// the caller has to convert it. A pair that does not parse ends the scan with no value.
std::optional<std::int64_t> vmstat(const fs::path &proc, std::string_view key)
{
    std::ifstream file(proc / "vmstat");
    std::string name;
    long long value = 0;
    while (file >> name >> value) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

// "some avg10=1.00 ..." and "full avg10=0.00 ...".
std::optional<std::pair<double, double>> pressure(const fs::path &proc)
{
    std::ifstream file(proc / "pressure" / "memory");
    std::string line;
    std::optional<double> some;
    std::optional<double> full;
    while (std::getline(file, line)) {
        const auto at = line.find("avg10=");
        if (at == std::string::npos) {
            continue;
        }
        // Six is the length of "avg10=", so parsing starts at the first digit of the value.
        const double value = std::strtod(line.c_str() + at + 6, nullptr);
        if (line.starts_with("some")) {
            some = value;
        } else if (line.starts_with("full")) {
            full = value;
        }
    }
    // The caller judges "critical" by the full figure and "warning" by the some figure, so one
    // without the other is reported as no reading. A kernel without this file ends here too.
    if (!some || !full) {
        return std::nullopt;
    }
    return std::pair{*some, *full};
}

// Follows a swap device to its device-mapper node and looks at the type prefix in the node's uuid.
// Each failed lookup on the way answers false, so encryption is reported only when it was
// positively found.
bool isCryptDevice(const std::string &device, const VornMemoryRoots &roots)
{
    fs::path path(device);
    std::string name = path.filename().string();
    if (path.parent_path() == "/dev/mapper") {
        std::error_code error;
        // Mapper names are links to the numbered node: "/dev/mapper/swap" pointing to "../dm-1"
        // becomes "dm-1", the name sysfs uses.
        const auto target = fs::read_symlink(roots.dev / "mapper" / name, error);
        if (error) {
            return false;
        }
        name = target.filename().string();
    }
    // Plain partitions and swap files stop here and count as not encrypted, whatever lies beneath
    // them.
    if (!name.starts_with("dm-")) {
        return false;
    }
    std::ifstream uuid(roots.sys / "block" / name / "dm" / "uuid");
    std::string text;
    return std::getline(uuid, text) && text.starts_with("CRYPT-");
}

// A single unencrypted device makes the answer false. So does having no swap at all, which is why
// the loop tracks whether it saw a device.
bool swapsAllEncrypted(const VornMemoryRoots &roots)
{
    std::ifstream file(roots.proc / "swaps");
    std::string line;
    std::getline(file, line); // the header
    bool any = false;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string device;
        if (!(fields >> device)) {
            continue;
        }
        any = true;
        if (!isCryptDevice(device, roots)) {
            return false;
        }
    }
    return any;
}

std::string formatted(std::int64_t bytes)
{
    return VornByteFormatter::format(bytes);
}

// `value` with `decimals` digits after a ".", whatever the C library's locale says (printf would write
// "4,5G" under a Turkish one), then the unit.
std::string printed(double value, int decimals, char unit)
{
    char text[64];
    // to_chars writes no terminator, so the string is built from the returned end pointer. A
    // number too long for the buffer leaves just the unit letter.
    const auto written = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, decimals);
    if (written.ec != std::errc{}) {
        return std::string(1, unit);
    }
    return std::string(text, written.ptr) + unit;
}

// An unknown or zero whole gives 0 instead of a division by zero, and a part larger than the whole
// is capped at 100. The casts keep 3 of 4 at 75 rather than an integer 0.
double percent(std::int64_t part, std::int64_t whole)
{
    if (whole <= 0) {
        return 0;
    }
    return std::clamp(static_cast<double>(part) / static_cast<double>(whole) * 100, 0.0, 100.0);
}

std::vector<fs::path> mediaRoots(const VornMemoryRoots &roots)
{
    if (!roots.mediaRoots.empty()) {
        return roots.mediaRoots;
    }
    const char *user = std::getenv("USER");
    if (user == nullptr || *user == '\0') {
        return {};
    }
    return {fs::path("/run/media") / user, fs::path("/media") / user};
}

} // namespace

std::int64_t VornVirtualMemorySummary::totalVirtualAllocatedBytes() const
{
    // Taking the larger swap figure keeps the capacity from falling below the use: a total of 0
    // with 2 GB used counts as 2 GB.
    return byteSum({totalVornRAMVirtualCapacityBytes(), std::max(swapTotalBytes, swapUsedBytes)});
}

std::int64_t VornVirtualMemorySummary::totalVirtualUsedBytes() const
{
    // RAM disks count with their whole size, since the snapshot has no used figure for them.
    return byteSum({swapUsedBytes, diskPoolActualDiskBytes, sparseDiskActualBytes, ramDiskTotalBytes});
}

double VornVirtualMemorySummary::physicalUsedPercent() const
{
    return percent(physicalUsedBytes, physicalTotalBytes);
}

double VornVirtualMemorySummary::swapUsedPercent() const
{
    return percent(swapUsedBytes, swapTotalBytes);
}

double VornVirtualMemorySummary::virtualUsedPercent() const
{
    return percent(totalVirtualUsedBytes(), totalVirtualAllocatedBytes());
}

std::string VornVirtualMemorySummary::virtualSpaceUsageText() const
{
    if (totalVirtualAllocatedBytes() < 1) {
        return "0 B";
    }
    return formatted(totalVirtualUsedBytes()) + " / " + formatted(totalVirtualAllocatedBytes());
}

// Shortens the use to one number in decimal units: 250e9 bytes gives "250G", 4.53e9 gives "4.5G"
// and 320e6 gives "320M". With nothing in use it shows the capacity instead, so 8e9 allocated
// gives "8.0G" and 16e9 gives "16G".
std::string VornVirtualMemorySummary::compactVirtualUsedToken() const
{
    const auto used = totalVirtualUsedBytes();
    if (used > 0) {
        const double gigabytes = static_cast<double>(used) / 1e9;
        if (gigabytes >= 100) {
            return printed(gigabytes, 0, 'G');
        }
        if (gigabytes >= 1) {
            return printed(gigabytes, 1, 'G');
        }
        return printed(static_cast<double>(used) / 1e6, 0, 'M');
    }
    const auto allocated = totalVirtualAllocatedBytes();
    if (allocated <= 0) {
        return "0G";
    }
    const double gigabytes = static_cast<double>(allocated) / 1e9;
    return printed(gigabytes, gigabytes >= 10 ? 0 : 1, 'G');
}

std::string VornVirtualMemorySummary::compactBadgeText() const
{
    std::vector<std::string> parts;
    if (activeDiskPoolCount >= 1) {
        parts.push_back("Pool " + formatted(diskPoolVirtualBytes));
    }
    if (mountedSparseDiskCount >= 1) {
        parts.push_back("vDisk " + formatted(sparseDiskVirtualBytes));
    }
    if (mountedRAMDiskCount >= 1) {
        parts.push_back("RAMDisk " + formatted(ramDiskTotalBytes));
    }
    if (swapUsedBytes >= 1) {
        // Idle swap is mentioned only when there is nothing else to show; beside a pool or disk it
        // is left out. With no swap either, the badge text is empty.
        parts.push_back("Swap " + formatted(swapUsedBytes));
    } else if (parts.empty() && swapTotalBytes >= 1) {
        parts.push_back("Swap 0 B / " + formatted(swapTotalBytes));
    }
    std::string text;
    for (const auto &part : parts) {
        text += (text.empty() ? "" : " + ") + part;
    }
    return text;
}

VornVirtualMemorySummary::Kernel VornVirtualMemorySummary::readKernelMemoryAndSwap(const VornMemoryRoots &roots)
{
    Kernel kernel;
    const auto info = meminfo(roots.proc);
    // Keeps a missing key apart from one that reads 0, which the fallbacks below depend on.
    auto value = [&](const char *key) -> std::optional<std::int64_t> {
        const auto found = info.find(key);
        return found == info.end() ? std::nullopt : std::optional(found->second);
    };
    kernel.physicalTotal = value("MemTotal").value_or(0);
    const auto available = value("MemAvailable");
    if (available) {
        // With 16 GB in total and 10 GB available, 6 GB are in use. The clamp holds odd readings
        // between 0 and the total; without MemAvailable the figure stays 0.
        kernel.physicalUsed = std::clamp<std::int64_t>(kernel.physicalTotal - *available, 0, kernel.physicalTotal);
    }
    // A Zswap line wins even when it reads 0; the page counter is used only when the line is
    // absent. That counter is in pages, so 1000 pages of 4096 bytes become 4096000 bytes.
    if (const auto zswap = value("Zswap")) {
        kernel.compressed = *zswap;
    } else if (const auto pages = vmstat(roots.proc, "nr_zspages")) {
        kernel.compressed = *pages * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
    }
    kernel.swapTotal = value("SwapTotal").value_or(0);
    // A missing SwapFree is taken as all free, giving 0 used rather than the whole swap.
    kernel.swapUsed = std::max<std::int64_t>(0, kernel.swapTotal - value("SwapFree").value_or(kernel.swapTotal));
    kernel.swapEncrypted = swapsAllEncrypted(roots);
    if (const auto stall = pressure(roots.proc)) {
        // The stricter test goes first: full 6 is "critical" whatever some says, while full 1 with
        // some 12 is "warning".
        kernel.pressureLevel = stall->second >= 5 ? "critical" : stall->first >= 10 ? "warning" : "normal";
    } else if (available && kernel.physicalTotal > 0) {
        // Without pressure figures the available share decides: 1 GB of 16 GB is 6.25 %, hence
        // "warning". If that is unknown too, the level keeps its default, "normal".
        const double share = static_cast<double>(*available) / static_cast<double>(kernel.physicalTotal);
        kernel.pressureLevel = share < 0.05 ? "critical" : share < 0.10 ? "warning" : "normal";
    }
    return kernel;
}

VornVirtualMemorySummary::Images VornVirtualMemorySummary::detectMountedVornRAMSparseDisks(const VornMemoryRoots &roots)
{
    std::vector<fs::path> folders{XdgPaths::cacheHome() / "VornRAM" / "Pools"};
    try {
        std::ifstream file(XdgPaths::dataHome() / "VornRAM" / "config.json");
        // A settings file that cannot be opened or is malformed makes the parser throw, and the
        // catch below then leaves the default folder as the only one.
        const auto config = nlohmann::json::parse(file);
        // The key must be known to exist before it is indexed, because operator[] on a const JSON
        // object requires it.
        if (config.is_object() && config.contains("customPoolDirectory") && config["customPoolDirectory"].is_string()) {
            const auto custom = UnicodeText::trimmed(config["customPoolDirectory"].get_ref<const std::string &>());
            if (!custom.empty()) {
                folders.emplace_back(std::string(custom));
            }
        }
    } catch (const nlohmann::json::exception &) { // no settings of its own: only the default folder
    }
    Images images;
    // Shared by both folders and both extensions, so "work.img" and "work.sparsebundle" count as
    // one image, the first one met.
    std::set<std::string> seen;
    const auto mounts = mediaRoots(roots);
    for (const auto &folder : folders) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const auto file = it->path().filename().string();
            const auto extension = ascii::lowercased(it->path().extension().string());
            if (file.starts_with('.') || (extension != ".sparsebundle" && extension != ".img")) {
                continue;
            }
            const auto name = it->path().stem().string();
            if (!seen.insert(name).second) {
                continue;
            }
            // An image counts as mounted when a media root has an entry with its name less the
            // extension: "work.img" is looked up as "work".
            for (const auto &root : mounts) {
                struct statvfs volume {};
                if (!fs::exists(root / name) || ::statvfs((root / name).c_str(), &volume) != 0) {
                    continue;
                }
                const auto total = static_cast<std::int64_t>(volume.f_blocks * volume.f_frsize);
                // f_bavail leaves out blocks reserved for the superuser, so these count as used.
                // With 1000 blocks of 4096 bytes and 400 available, 600 blocks or 2457600 bytes
                // are in use.
                const auto free = static_cast<std::int64_t>(volume.f_bavail * volume.f_frsize);
                if (total >= 1) {
                    ++images.count;
                    images.totalCapacityBytes += total;
                    images.usedBytes += std::max<std::int64_t>(0, total - free);
                    images.names.push_back(name);
                }
                // The first root that answers ends the search, even with a size of 0, so a name
                // present under two roots is not added twice.
                break;
            }
        }
    }
    return images;
}

VornVirtualMemorySummary VornVirtualMemorySummary::read(const VornSuiteTelemetryBus &bus,
                                                        std::chrono::system_clock::time_point now,
                                                        const VornMemoryRoots &roots)
{
    // Needed on both paths: as the fallback for single figures beside a fresh status, and as the
    // main source without one.
    const auto kernel = readKernelMemoryAndSwap(roots);
    std::optional<VornRAMLiveStatus> status;
    if (const auto bytes = bus.readStatusFile(VornRAMLiveStatus::fileName)) {
        status = VornRAMLiveStatus::fromJSON(*bytes);
    }
    VornVirtualMemorySummary summary;
    if (status && status->isFresh(now, statusMaxAgeSeconds)) {
        // A zero or negative figure in the status counts as not reported, and the kernel's value
        // takes its place.
        auto positiveOr = [](std::int64_t own, std::int64_t fallback) { return own > 0 ? own : fallback; };
        summary.physicalTotalBytes = positiveOr(status->physicalTotalBytes, kernel.physicalTotal);
        summary.physicalUsedBytes = positiveOr(status->physicalUsedBytes, kernel.physicalUsed);
        summary.compressedBytes = positiveOr(status->compressedBytes, kernel.compressed);
        // For swap the larger figure wins, so a status saying 0 does not hide 4 GB seen by the
        // kernel.
        summary.swapTotalBytes = std::max(status->swapTotalBytes, kernel.swapTotal);
        summary.swapUsedBytes = std::max(status->swapUsedBytes, kernel.swapUsed);
        summary.swapFileCount = status->swapFileCount;
        // Encryption and pressure come from the status alone here; the kernel's own findings for
        // them are used only on the fallback path.
        summary.swapEncrypted = status->swapEncrypted;
        summary.pressureLevel = status->pressureLevel;
        summary.isVornRAMRunning = true;
        summary.activeDiskPoolCount = status->activeDiskPoolCount;
        summary.diskPoolVirtualBytes = status->diskPoolVirtualBytes;
        summary.diskPoolActualDiskBytes = status->diskPoolActualDiskBytes;
        summary.diskPoolNames = status->diskPoolNames;
        summary.mountedSparseDiskCount = status->mountedSparseDiskCount;
        summary.sparseDiskVirtualBytes = status->sparseDiskVirtualBytes;
        summary.sparseDiskActualBytes = status->sparseDiskActualBytes;
        summary.sparseDiskNames = status->sparseDiskNames;
        summary.mountedRAMDiskCount = status->mountedRAMDiskCount;
        summary.ramDiskTotalBytes = status->ramDiskTotalBytes;
        summary.ramDiskNames = status->ramDiskNames;
        summary.frozenAppCount = status->frozenAppCount;
        summary.frozenPIDs = status->frozenPIDs;
        summary.reclaimedFromFrozenBytes = status->reclaimedFromFrozenBytes;
        // Returning here skips the image scan, as the status already carries the sparse disk
        // figures.
        return summary;
    }
    // No fresh status: isVornRAMRunning stays false, and the swap file count, pools, RAM disks and
    // frozen programs keep their zero or empty defaults, as the kernel files read here do not
    // supply them.
    summary.physicalTotalBytes = kernel.physicalTotal;
    summary.physicalUsedBytes = kernel.physicalUsed;
    summary.compressedBytes = kernel.compressed;
    summary.swapTotalBytes = kernel.swapTotal;
    summary.swapUsedBytes = kernel.swapUsed;
    summary.swapEncrypted = kernel.swapEncrypted;
    summary.pressureLevel = kernel.pressureLevel;
    const auto images = detectMountedVornRAMSparseDisks(roots);
    summary.mountedSparseDiskCount = images.count;
    summary.sparseDiskVirtualBytes = images.totalCapacityBytes;
    summary.sparseDiskActualBytes = images.usedBytes;
    summary.sparseDiskNames = images.names;
    return summary;
}

} // namespace vorn
