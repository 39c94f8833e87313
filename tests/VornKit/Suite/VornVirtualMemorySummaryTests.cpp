#include "VornKit/Suite/VornSuiteTelemetryBus.h"

#include "VornKit/Platform/XdgPaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Decimal, like the units in the texts below; a kB in /proc/meminfo is 1024 bytes.
constexpr std::int64_t GB = 1'000'000'000;

// A /proc, /sys and /dev of our own making.
class MemoryRoots : public ::testing::Test {
protected:
    // Must stay the first member, since the roots and the bus take their paths from it. The last
    // root is a list of folders in which mounted volumes are looked for.
    test::TempDir folder_;
    VornMemoryRoots roots_{folder_ / "proc", folder_ / "sys", folder_ / "dev", {folder_ / "media"}};
    VornSuiteTelemetryBus bus_{folder_ / "SuiteTelemetry"};
    const Clock::time_point now_ = std::chrono::floor<std::chrono::seconds>(Clock::now());

    // Sets up a plain machine: no swap device in use, no Zswap line, and a pressure folder without
    // its memory file, so that the pressure level has to come from the available memory.
    void SetUp() override
    {
        for (const char *sub : {"proc/pressure", "sys", "dev/mapper", "media"}) {
            fs::create_directories(folder_ / sub);
        }
        meminfo("");
        test::writeFile(folder_ / "proc" / "swaps", "Filename Type Size Used Priority\n");
        test::writeFile(folder_ / "proc" / "vmstat", "nr_free_pages 10\nnr_zspages 3\n");
    }
    // Replaces the whole file and appends the extra text, which must consist of full lines.
    // MemFree is far below MemAvailable, so a reader that took the wrong one would give another
    // result.
    void meminfo(const std::string &extra)
    {
        test::writeFile(folder_ / "proc" / "meminfo", "MemTotal:       16000000 kB\nMemFree:  100 kB\n"
                                                      "MemAvailable:    4000000 kB\nSwapTotal:       2000000 kB\n"
                                                      "SwapFree:        1500000 kB\n" +
                                                          extra);
    }
    // Writes the UUID where sysfs shows it for a device-mapper device; dm-crypt devices have one
    // that starts with CRYPT-.
    void cryptSwap(const std::string &dm, const std::string &uuid)
    {
        fs::create_directories(folder_ / "sys" / "block" / dm / "dm");
        test::writeFile(folder_ / "sys" / "block" / dm / "dm" / "uuid", uuid + "\n");
    }
    // The figures differ from the kernel's, so that a merged summary shows which side won. The
    // sender defaults to this process, which is alive.
    VornRAMLiveStatus status(Clock::time_point timestamp, std::int32_t pid = ::getpid()) const
    {
        VornRAMLiveStatus ram;
        ram.timestamp = timestamp;
        ram.senderPID = pid;
        ram.physicalTotalBytes = 0; // unknown to it: the kernel's figure stays
        ram.physicalUsedBytes = 5 * GB;
        ram.swapTotalBytes = 1 * GB;
        ram.swapUsedBytes = 1;
        ram.swapFileCount = 3;
        ram.swapEncrypted = true;
        ram.pressureLevel = "warning";
        ram.activeDiskPoolCount = 1;
        ram.diskPoolVirtualBytes = 10 * GB;
        ram.diskPoolNames = {"Pool A"};
        ram.frozenAppCount = 2;
        ram.frozenPIDs = {40, 41};
        return ram;
    }
};

TEST_F(MemoryRoots, KernelFiguresComeFromProc)
{
    auto kernel = VornVirtualMemorySummary::readKernelMemoryAndSwap(roots_);
    EXPECT_EQ(kernel.physicalTotal, 16000000LL * 1024);
    // Used is the total less what is available: 16,000,000 - 4,000,000 = 12,000,000 kB.
    EXPECT_EQ(kernel.physicalUsed, 12000000LL * 1024);
    EXPECT_EQ(kernel.compressed, 3 * ::sysconf(_SC_PAGESIZE)); // no Zswap line: zsmalloc pages
    EXPECT_EQ(kernel.swapTotal, 2000000LL * 1024);
    EXPECT_EQ(kernel.swapUsed, 500000LL * 1024);
    EXPECT_FALSE(kernel.swapEncrypted);
    EXPECT_EQ(kernel.pressureLevel, "normal"); // no PSI: a quarter is still available

    // The Zswap line takes precedence over the three zsmalloc pages, which vmstat still lists.
    meminfo("Zswap:  2048 kB\n");
    EXPECT_EQ(VornVirtualMemorySummary::readKernelMemoryAndSwap(roots_).compressed, 2048 * 1024);

    // Both limits apply to avg10: 10 in the "some" line gives a warning, and 5 in the "full" line
    // is critical even when "some" is 0. The first case lies just below both.
    struct Case {
        std::string psi;
        std::string expected;
    };
    for (const auto &[psi, expected] : {
             Case{"some avg10=9.99 avg60=0 avg300=0 total=1\nfull avg10=4.99 avg60=0 avg300=0 total=1\n", "normal"},
             Case{"some avg10=10.00 avg60=0 avg300=0 total=1\nfull avg10=0.00 avg60=0 avg300=0 total=1\n", "warning"},
             Case{"some avg10=0.00 avg60=0 avg300=0 total=1\nfull avg10=5.00 avg60=0 avg300=0 total=1\n", "critical"},
         }) {
        test::writeFile(folder_ / "proc" / "pressure" / "memory", psi);
        EXPECT_EQ(VornVirtualMemorySummary::readKernelMemoryAndSwap(roots_).pressureLevel, expected) << psi;
    }
    // The last case left a critical pressure file that would decide the level, so it goes first.
    // The available share then counts: 60 of 1000 kB is 6 %, a warning, and 40 is 4 %, critical.
    fs::remove(folder_ / "proc" / "pressure" / "memory");
    test::writeFile(folder_ / "proc" / "meminfo", "MemTotal: 1000 kB\nMemAvailable: 60 kB\n");
    EXPECT_EQ(VornVirtualMemorySummary::readKernelMemoryAndSwap(roots_).pressureLevel, "warning");
    test::writeFile(folder_ / "proc" / "meminfo", "MemTotal: 1000 kB\nMemAvailable: 40 kB\n");
    EXPECT_EQ(VornVirtualMemorySummary::readKernelMemoryAndSwap(roots_).pressureLevel, "critical");
}

TEST_F(MemoryRoots, SwapIsEncryptedOnlyWhenEveryDeviceIsDmCrypt)
{
    cryptSwap("dm-0", "CRYPT-PLAIN-cryptswap");
    cryptSwap("dm-1", "LVM-abc");
    // The target is relative to dev/mapper and does not exist there; the link's text alone has to
    // lead to the name dm-0, under which the UUID is found.
    fs::create_symlink("../dm-0", folder_ / "dev" / "mapper" / "cryptswap");
    // Writes the list of swap devices after its header line and returns what the kernel reader
    // makes of it.
    auto swaps = [&](const std::string &lines) {
        test::writeFile(folder_ / "proc" / "swaps", "Filename Type Size Used Priority\n" + lines);
        return VornVirtualMemorySummary::readKernelMemoryAndSwap(roots_).swapEncrypted;
    };
    EXPECT_TRUE(swaps("/dev/mapper/cryptswap partition 1 0 -2\n"));
    EXPECT_TRUE(swaps("/dev/dm-0 partition 1 0 -2\n"));
    // One plain swap file among the devices is enough to make the answer false.
    EXPECT_FALSE(swaps("/dev/dm-0 partition 1 0 -2\n/swapfile file 1 0 -3\n"));
    EXPECT_FALSE(swaps("/dev/dm-1 partition 1 0 -2\n"));
    // With no swap at all the answer is false, although no device breaks the rule.
    EXPECT_FALSE(swaps(""));
}

TEST_F(MemoryRoots, TheMemoryProgramsStatusIsMergedWithinEighteenSeconds)
{
    struct Case {
        Clock::duration offset;
        bool merged;
    };
    // The window holds in both directions and includes its ends: a status stamped 18 seconds ahead
    // is merged, one 19 seconds ahead is not.
    for (const auto &[offset, merged] : {Case{-18s, true}, Case{18s, true}, Case{-19s, false}, Case{19s, false}}) {
        bus_.publishRAMStatus(status(now_ + offset), false);
        const auto summary = bus_.readVirtualMemorySummary(now_, roots_);
        EXPECT_EQ(summary.isVornRAMRunning, merged);
        // Holds whether merged or not, since the status gives its total as 0.
        EXPECT_EQ(summary.physicalTotalBytes, 16000000LL * 1024);
        if (merged) {
            EXPECT_EQ(summary.physicalUsedBytes, 5 * GB);
            EXPECT_EQ(summary.swapTotalBytes, 2000000LL * 1024); // the larger of the two
            // The larger figure wins here too: the status says 1 byte, the kernel 512,000,000.
            EXPECT_EQ(summary.swapUsedBytes, 500000LL * 1024);
            EXPECT_EQ(summary.swapFileCount, 3);
            // The kernel side alone says false, so the flag comes from the status.
            EXPECT_TRUE(summary.swapEncrypted);
            EXPECT_EQ(summary.pressureLevel, "warning");
            EXPECT_EQ(summary.diskPoolNames, std::vector<std::string>{"Pool A"});
            EXPECT_EQ(summary.frozenPIDs, (std::vector<std::int32_t>{40, 41}));
        } else {
            // Outside the window, the counts that come from the status alone stay at zero.
            EXPECT_EQ(summary.swapFileCount, 0);
            EXPECT_EQ(summary.activeDiskPoolCount, 0);
            EXPECT_EQ(summary.frozenAppCount, 0);
        }
    }
    // A fresh timestamp is not enough: the sender's number has to be positive as well.
    for (const std::int32_t pid : {0, -4}) {
        bus_.publishRAMStatus(status(now_, pid), false);
        EXPECT_FALSE(bus_.readVirtualMemorySummary(now_, roots_).isVornRAMRunning) << pid;
    }
}

TEST_F(MemoryRoots, MountedPoolImagesAreCountedOnce)
{
    const auto pools = XdgPaths::cacheHome() / "VornRAM" / "Pools";
    const auto custom = folder_ / "custom";
    fs::create_directories(pools);
    fs::create_directories(custom);
    // Work lies in both folders and counts once. The dot file is left out although a volume of its
    // name is mounted, and Unmounted has no volume. Big.IMG shows that the extension matches in
    // capitals. Big, Scratch and Work remain.
    for (const auto &image : {pools / "Work.sparsebundle", pools / "Scratch.img", pools / ".Hidden.img",
                              pools / "Unmounted.img", custom / "Work.sparsebundle", custom / "Big.IMG"}) {
        test::writeFile(image, "");
    }
    fs::create_directories(XdgPaths::dataHome() / "VornRAM");
    // The folder's name has spaces before it and an escaped newline after it, so it must be
    // trimmed before use; Big lies in that folder alone and would be missing otherwise.
    test::writeFile(XdgPaths::dataHome() / "VornRAM" / "config.json",
                    "{\"customPoolDirectory\":\"  " + custom.string() + "\\n\"}");
    // A plain folder with the image's base name stands in for the mounted volume.
    for (const char *mounted : {"Work", "Scratch", "Hidden", "Big"}) {
        fs::create_directories(folder_ / "media" / mounted);
    }
    // The folders under media share one filesystem with the temporary folder, so each volume
    // reports the same size and three of them add up to three times that. f_blocks counts units of
    // f_frsize bytes.
    struct statvfs volume {};
    ASSERT_EQ(::statvfs(folder_.path().c_str(), &volume), 0);
    const auto total = static_cast<std::int64_t>(volume.f_blocks * volume.f_frsize);

    const auto summary = bus_.readVirtualMemorySummary(now_, roots_);
    EXPECT_FALSE(summary.isVornRAMRunning);
    std::vector<std::string> names = summary.sparseDiskNames;
    // Sorted because the order of entries in a folder is not fixed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Big", "Scratch", "Work"}));
    EXPECT_EQ(summary.mountedSparseDiskCount, 3);
    EXPECT_EQ(summary.sparseDiskVirtualBytes, 3 * total);
    // The space in use can change while the test runs, so only its upper bound is checked.
    EXPECT_LE(summary.sparseDiskActualBytes, 3 * total);
}

// A peer's status file may hold any figure: the largest ones add up to the largest, never wrap.
TEST(VornVirtualMemorySummary, HugeOrNegativeFiguresOfAPeerSaturate)
{
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    VornVirtualMemorySummary summary;
    summary.physicalTotalBytes = most;
    summary.physicalUsedBytes = most;
    summary.swapTotalBytes = most;
    summary.swapUsedBytes = most;
    summary.diskPoolVirtualBytes = most;
    summary.diskPoolActualDiskBytes = most;
    // A negative figure must not pull a sum down from the largest value.
    summary.ramDiskTotalBytes = -most;
    summary.sparseDiskVirtualBytes = most;
    EXPECT_EQ(summary.totalVornRAMVirtualCapacityBytes(), most);
    EXPECT_EQ(summary.totalVirtualAllocatedBytes(), most);
    EXPECT_EQ(summary.totalVirtualUsedBytes(), most);
    EXPECT_EQ(summary.totalEffectiveMemoryCapacityBytes(), most);
    EXPECT_EQ(summary.totalEffectiveUsedBytes(), most);
    EXPECT_NE(summary.virtualSpaceUsageText(), "0 B");
    // A minus sign in the text would mean that a sum had wrapped.
    EXPECT_EQ(summary.virtualSpaceUsageText().find('-'), std::string::npos) << summary.virtualSpaceUsageText();
    EXPECT_EQ(summary.virtualUsedPercent(), 100);
}

TEST(VornVirtualMemorySummary, FiguresAndTexts)
{
    VornVirtualMemorySummary summary;
    EXPECT_FALSE(summary.isSwapActive());
    // The total is 0 here, so the percentage must not divide by it.
    EXPECT_EQ(summary.swapUsedPercent(), 0);
    EXPECT_EQ(summary.virtualSpaceUsageText(), "0 B");
    EXPECT_EQ(summary.compactVirtualUsedToken(), "0G");
    EXPECT_EQ(summary.virtualUsedPercent(), 0);
    EXPECT_EQ(summary.compactBadgeText(), "");

    summary.swapTotalBytes = 2 * GB;
    // Swap that exists but is unused appears in the badge, yet does not count as active virtual
    // memory.
    EXPECT_EQ(summary.compactBadgeText(), "Swap 0 B / 2.00 GB");
    EXPECT_FALSE(summary.isAnyVirtualMemoryActive());
    summary.activeDiskPoolCount = 1;
    summary.diskPoolVirtualBytes = 10 * GB;
    // An active pool takes the place of the swap text.
    EXPECT_EQ(summary.compactBadgeText(), "Pool 10.00 GB");
    EXPECT_TRUE(summary.isAnyVirtualMemoryActive());

    VornVirtualMemorySummary tokens;
    tokens.swapTotalBytes = 4'500'000'000;
    // Nothing is used yet, so the token shows the allocated size; once a used figure is set, it
    // shows that instead.
    EXPECT_EQ(tokens.compactVirtualUsedToken(), "4.5G");
    tokens.swapUsedBytes = 250'000'000;
    EXPECT_EQ(tokens.compactVirtualUsedToken(), "250M");
    tokens.swapUsedBytes = 120 * GB; // more than the swap's size
    EXPECT_EQ(tokens.compactVirtualUsedToken(), "120G");
    // Allocated is raised to what is used, so the share stays at 100 % where 120 of 4.5 GB would
    // give more than 2600.
    EXPECT_EQ(tokens.totalVirtualAllocatedBytes(), 120 * GB);
    EXPECT_EQ(tokens.virtualUsedPercent(), 100);
    EXPECT_EQ(tokens.swapUsedPercent(), 100);
}

// Figures from a peer's status file may be anything: sums saturate instead of wrapping to negative.
TEST(VornVirtualMemorySummary, HugeAndNegativeFiguresSaturate)
{
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    VornVirtualMemorySummary summary;
    summary.swapTotalBytes = most;
    summary.swapUsedBytes = most;
    summary.diskPoolVirtualBytes = most;
    summary.diskPoolActualDiskBytes = most;
    summary.ramDiskTotalBytes = -5;
    summary.activeDiskPoolCount = 1;
    EXPECT_EQ(summary.totalVirtualAllocatedBytes(), most);
    EXPECT_EQ(summary.totalVirtualUsedBytes(), most);
    EXPECT_NE(summary.virtualSpaceUsageText(), "0 B");
    // The largest value is about 9,223,372,036.85 decimal gigabytes, rounded here to a whole
    // number.
    EXPECT_EQ(summary.compactVirtualUsedToken(), "9223372037G");
    EXPECT_EQ(summary.virtualUsedPercent(), 100);
}

// printf's "%.1f" writes "4,5G" under a locale with a decimal comma; the token is the same everywhere.
TEST(VornVirtualMemorySummary, TheCompactTokenIgnoresACommaDecimalLocale)
{
    // The locale applies to the whole process, so it is held by an object for the length of the
    // test.
    vorn::test::ScopedCommaDecimalLocale locale;
    VORN_REQUIRE_SERVICE(locale.active(), "a comma-decimal locale");
    VornVirtualMemorySummary tokens;
    // 9.95 lies just below the half in binary and gives 9.9, while 1.25 is an exact half and
    // rounds to the even 1.2. 99.96 keeps its decimal and becomes 100.0, because the form is
    // chosen before rounding.
    for (const auto &[allocated, used, token] :
         std::vector<std::tuple<std::int64_t, std::int64_t, std::string>>{{4'500'000'000, 0, "4.5G"},
                                                                          {9'950'000'000, 0, "9.9G"},
                                                                          {12 * GB, 0, "12G"},
                                                                          {0, 1'250'000'000, "1.2G"},
                                                                          {0, 99'960'000'000, "100.0G"},
                                                                          {0, 250'400'000, "250M"}}) {
        tokens.swapTotalBytes = allocated;
        tokens.swapUsedBytes = used;
        EXPECT_EQ(tokens.compactVirtualUsedToken(), token) << allocated << " " << used;
    }
}

TEST(VornVirtualMemorySummary, TheRealProcGivesTheMachinesTotal)
{
    // The first line of the real file is read as a word and a number, which leaves the unit
    // unread. The total is compared exactly; the used figure changes all the time, so only its
    // range is checked.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long long kilobytes = 0;
    ASSERT_TRUE(meminfo >> key >> kilobytes);
    ASSERT_EQ(key, "MemTotal:");
    const auto kernel = VornVirtualMemorySummary::readKernelMemoryAndSwap();
    EXPECT_EQ(kernel.physicalTotal, kilobytes * 1024);
    EXPECT_GT(kernel.physicalUsed, 0);
    EXPECT_LE(kernel.physicalUsed, kernel.physicalTotal);
}

} // namespace
} // namespace vorn
