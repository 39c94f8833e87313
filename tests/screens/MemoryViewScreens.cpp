// The suite's memory views: the header pill, the gauge card and the offload banner, from fixed
// figures, on the kit's ground.
#include "ScreenRegistry.h"

#include "VornKit/Suite/VornSuiteApp.h"
#include "VornKit/UI/Glass/VornActivitySpinner.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"
#include "VornKit/UI/Suite/VornOffloadProgressBanner.h"
#include "VornKit/UI/Suite/VornVirtualMemoryGaugeCard.h"
#include "VornKit/UI/Suite/VornVirtualMemoryHeaderPill.h"
#include "support/TestSupport.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

using namespace vorn;
using screens::ScreenState;

// Feeds the memory views written-down summaries and progress records instead of readings of the
// machine, so their pictures repeat. The summaries build on each other: calm() is the base,
// withPool() adds a disk pool, and busy() starts from that and overrides most of it. card() also
// fixes the environment that decides the gauge card's buttons, while banner() stills the spinner
// for both banner builders. GB here is decimal, a thousand million bytes, so 9'400'000'000 stands
// for 9.4 GB.
constexpr std::int64_t GB = 1'000'000'000;

std::unique_ptr<VornGroundBackground> ground(int margin = 20, int spacing = 12)
{
    auto root = std::make_unique<VornGroundBackground>(VornProductPalette::deepIndigo);
    root->setFocusPolicy(Qt::StrongFocus);
    root->setFocus();
    auto *column = new QVBoxLayout(root.get());
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    return root;
}

VornVirtualMemorySummary calm()
{
    VornVirtualMemorySummary s;
    s.physicalTotalBytes = 16 * GB;
    s.physicalUsedBytes = 9'400'000'000;
    s.compressedBytes = 1'100'000'000;
    return s;
}

VornVirtualMemorySummary withPool()
{
    auto s = calm();
    s.activeDiskPoolCount = 1;
    s.diskPoolVirtualBytes = 10 * GB;
    s.diskPoolActualDiskBytes = 2'300'000'000;
    s.diskPoolNames = {"scratch-pool"};
    return s;
}

// Nothing derives the counts from the lists, so they must be kept in step by hand: two pool names
// for a count of 2, three process numbers for 3 frozen apps. Physical memory is at 13.9 of 16 GB,
// about 87 percent, and swap at 1.25 of 4 GB, about 31 percent.
VornVirtualMemorySummary busy()
{
    auto s = withPool();
    s.physicalUsedBytes = 13'900'000'000;
    s.swapTotalBytes = 4 * GB;
    s.swapUsedBytes = 1'250'000'000;
    s.swapFileCount = 2;
    s.swapEncrypted = true;
    s.isVornRAMRunning = true;
    s.activeDiskPoolCount = 2;
    s.diskPoolVirtualBytes = 24 * GB;
    s.diskPoolActualDiskBytes = 6'800'000'000;
    s.diskPoolNames = {"scratch-pool", "build-cache"};
    s.mountedSparseDiskCount = 1;
    s.sparseDiskVirtualBytes = 32 * GB;
    s.sparseDiskActualBytes = 5'100'000'000;
    s.sparseDiskNames = {"VornRAM-Overflow"};
    s.mountedRAMDiskCount = 0;
    s.frozenAppCount = 3;
    s.frozenPIDs = {4101, 4102, 4107};
    s.reclaimedFromFrozenBytes = 1'800'000'000;
    return s;
}

// Where the memory program can be found decides the buttons; a state draws the same on any machine.
class MemoryProgramFolders {
public:
    // The members are set up before this body runs, so the variables already point into the
    // temporary folder when the desktop entry is written below XDG_DATA_HOME. With `installed`
    // false nothing is written, and a lookup through these variables finds no entry.
    explicit MemoryProgramFolders(bool installed)
    {
        if (installed) {
            test::writeFile(
                dir_.path() / "data" / "applications" / (bundleIdentifier(VornSuiteApp::vornRAM) + ".desktop"),
                "[Desktop Entry]\nType=Application\nName=VornRAM\nExec=/opt/halvanon/VornRAM/bin/vornram\n");
        }
    }

private:
    // Must stay the first member: the ones below build their values from its path, and members are
    // destroyed in reverse order, so the folder outlasts them.
    test::TempDir dir_;
    test::ScopedEnv home_{"HOME", dir_.path().string()};
    test::ScopedEnv data_{"XDG_DATA_HOME", (dir_.path() / "data").string()};
    test::ScopedEnv dataDirs_{"XDG_DATA_DIRS", (dir_.path() / "system").string()};
    // Replaces the whole search path with a folder that this class never creates, so a program
    // installed on the machine is not found through it. XDG_DATA_DIRS is treated the same way.
    test::ScopedEnv path_{"PATH", (dir_.path() / "bin").string()};
};

std::unique_ptr<QWidget> pills()
{
    auto root = ground(20, 10);
    // Takes the summary by value and returns the changed copy, so the summaries it is given keep
    // their own level.
    auto pressure = [](VornVirtualMemorySummary s, const char *level) {
        s.pressureLevel = level;
        return s;
    };
    auto swapOnly = calm();
    swapOnly.swapTotalBytes = 2 * GB;
    // Copied from swapOnly, so it has the same 2 GB of swap, of which 1.2 GB or 60 percent is then
    // in use. The two rows show swap that is merely present and swap at work.
    auto swapInUse = swapOnly;
    swapInUse.swapUsedBytes = 1'200'000'000;
    const std::pair<VornVirtualMemorySummary, VornLanguage> rows[] = {
        {calm(), VornLanguage::en},
        {withPool(), VornLanguage::en},
        {pressure(swapOnly, "warning"), VornLanguage::en},
        {pressure(swapInUse, "critical"), VornLanguage::en},
        {calm(), VornLanguage::tr},
        {withPool(), VornLanguage::tr},
    };
    for (const auto &[summary, language] : rows) {
        // layout() returns the QLayout base, which has neither an alignment argument for
        // addWidget() nor addStretch(). The cast holds because ground() installs a QVBoxLayout.
        static_cast<QVBoxLayout *>(root->layout())
            ->addWidget(new VornVirtualMemoryHeaderPill(summary, language, [] {}), 0, Qt::AlignLeft);
    }
    static_cast<QVBoxLayout *>(root->layout())->addStretch(1);
    return root;
}

std::unique_ptr<QWidget> card(VornVirtualMemorySummary summary, VornLanguage language, bool installed)
{
    // Has to be a named object: a temporary would be gone at the end of its own statement, before
    // memoryProgramReach() looks the program up below.
    const MemoryProgramFolders folders(installed);
    auto root = ground();
    auto *gaugeCard = new VornVirtualMemoryGaugeCard(std::move(summary), language, VornGlassTokens::accentCyan(),
                                                     VornSuiteApp::vornDB);
    // A picture does not wait for the card's own lookup.
    gaugeCard->setMemoryProgramReach(VornVirtualMemoryGaugeCard::memoryProgramReach());
    root->layout()->addWidget(gaugeCard);
    static_cast<QVBoxLayout *>(root->layout())->addStretch(1);
    return root;
}

VornRAMOffloadLiveProgress running(const char *pressure)
{
    VornRAMOffloadLiveProgress p;
    p.isRunning = true;
    p.stepIndex = 2;
    p.totalSteps = 4;
    // Set by hand and not worked out from the bytes: 1.8 of 4 GB would be 0.45. A change to one
    // figure does not carry over to the other or to the detail texts.
    p.fractionCompleted = 0.42;
    p.phaseTitleEN = "Freezing idle apps";
    p.phaseTitleTR = "Boştaki uygulamalar donduruluyor";
    p.detailEN = "Paused 3 background apps · 1.80 GB reclaimed so far";
    p.detailTR = "3 arka plan uygulaması duraklatıldı · şimdiye dek 1.80 GB geri kazanıldı";
    p.allocatedBytes = 1'800'000'000;
    p.targetBytes = 4 * GB;
    p.livePressure = pressure;
    return p;
}

// The banner is returned without a parent; the layout that the caller adds it to gives it one.
VornOffloadProgressBanner *banner(const VornRAMOffloadLiveProgress &progress, VornLanguage language, bool compact)
{
    auto *view = new VornOffloadProgressBanner(
        progress, language, compact, [] {}, [] {});
    // A still picture: the spinner stands at its first step.
    if (auto *spinner = view->findChild<VornActivitySpinner *>(QStringLiteral("offloadSpinner"))) {
        spinner->setAnimated(false);
    }
    return view;
}

std::unique_ptr<QWidget> runningBanner(VornLanguage language)
{
    auto root = ground();
    root->layout()->addWidget(banner(running("normal"), language, false));
    static_cast<QVBoxLayout *>(root->layout())->addStretch(1);
    return root;
}

std::unique_ptr<QWidget> bannerStates()
{
    auto root = ground();
    root->layout()->addWidget(banner(running("critical"), VornLanguage::en, false));

    // Starts as a copy of the running record, so what is not set again is carried over. Only the
    // English texts are replaced, as each banner on this screen is English; a Turkish one would
    // still show the running texts.
    auto done = running("normal");
    done.isRunning = false;
    done.isCompletedSummary = true;
    done.stepIndex = 4;
    done.fractionCompleted = 1;
    done.phaseTitleEN = "Offload complete";
    done.detailEN = "Reclaimed 3.60 GB · pressure back to normal";
    root->layout()->addWidget(banner(done, VornLanguage::en, false));

    auto stopped = running("warning");
    // Not running and not marked as a completed summary: that pair of flags sets a cancelled
    // offload apart from the finished one above.
    stopped.isRunning = false;
    stopped.stepIndex = 3;
    stopped.fractionCompleted = 0.61;
    stopped.phaseTitleEN = "Stopped";
    stopped.detailEN = "Cancelled during the swap wave";
    root->layout()->addWidget(banner(stopped, VornLanguage::en, false));

    auto compact = running("warning");
    // Under half a percent, so a figure rounded to whole percents reads 0 while the offload is
    // running. The long detail text below tests how the compact form copes with little room.
    compact.fractionCompleted = 0.004;
    compact.stepIndex = 1;
    compact.phaseTitleEN = "Measuring RAM";
    compact.detailEN = "Reading the memory figures of 214 processes and the pressure of the last minute before "
                       "anything is frozen or moved to swap";
    root->layout()->addWidget(banner(compact, VornLanguage::en, true));
    static_cast<QVBoxLayout *>(root->layout())->addStretch(1);
    return root;
}

const screens::ScreenRegistrar registrar{{
    {"kit-memory-header-pills", {360, 270}, pills},
    {"kit-memory-gauge-card", {820, 250}, [] { return card(busy(), VornLanguage::en, true); }},
    {"kit-memory-gauge-card-tr", {500, 380}, [] { return card(busy(), VornLanguage::tr, true); }},
    {"kit-memory-gauge-card-standby", {400, 400}, [] { return card(calm(), VornLanguage::en, false); }},
    {"kit-offload-banner-running", {680, 170}, [] { return runningBanner(VornLanguage::en); }},
    {"kit-offload-banner-running-tr", {680, 170}, [] { return runningBanner(VornLanguage::tr); }},
    {"kit-offload-banner-states", {680, 470}, bannerStates},
}};

} // namespace
