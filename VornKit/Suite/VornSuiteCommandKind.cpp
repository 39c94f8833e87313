/*
 * Gives each command kind its text name and its execution style from one table that is indexed by
 * the numeric value of the kind. Going from a kind to its name or style is a direct,
 * bounds-checked lookup, while going from text to a kind walks the table and turns the matching
 * index back into a kind. Nothing but position ties a row to its enumerator, so the table and the
 * enum must keep the same order. All the data is constant after initialisation, so these functions
 * need no call order and no locking.
 */
#include "VornKit/Suite/VornSuiteCommandKind.h"

namespace vorn {

namespace {

using Style = VornSuiteCommandExecutionStyle;
// One-letter constants keep every table row on one short line; they are local to this source file.
constexpr Style H = Style::headlessFeature;
constexpr Style O = Style::overlayOrMiniUI;
constexpr Style U = Style::openUI;

struct KindRow {
    // Views a string literal, so a name handed out by rawValue stays valid for the whole run of
    // the program.
    std::string_view raw;
    Style style;
};

// Row n belongs to the enumerator with value n: killAllFrozen is value 7 and is the eighth row. A
// row put in the wrong place still compiles but shifts the names and styles of its neighbours. Too
// many rows do not compile, but too few do: the rest are filled with an empty name and the zero
// style, which is headlessFeature. Change the enum, the count and this table together.
constexpr std::array<KindRow, vornSuiteCommandKindCount> rows{{
    {"ramSmartOffload", H},
    {"ramBalancedOffload", H},
    {"ramThawAll", H},
    {"ramFreezePID", H},
    {"ramOpenDiskLab", U},
    {"ramOpenAppFreezer", U},
    {"ramToggleHUD", O},
    {"killAllFrozen", H},
    {"killOpenCrosshair", O},
    {"killToggleQuickHUD", O},
    {"killProcessTree", H},
    {"killInspectPID", U},
    {"killOpenAnalytics24h", U},
    {"killOpenStartup", U},
    {"killOpenPorts", U},
    {"pulseToggleHUD", O},
    {"pulseOpenMemoryDisk", U},
    {"pulseOpenThermalsPower", U},
    {"pulseStartThermalBenchmark", U},
    {"voltToggleTopUp", H},
    {"voiceToggleDictation", O},
    {"torNewIdentity", H},
    {"torToggleConnection", H},
    {"proxyToggleCapture", H},
    {"notchToggleExpanded", O},
    {"manImportRequest", U},
    {"playOpenMediaURL", U},
    {"beamOpenSFTPHost", U},
    {"dnsToggleShield", H},
    {"dnsSwitchProfile", H},
    {"flowRunWorkflow", H},
    {"findQuickSearch", H},
    {"readSaveURL", H},
    {"waveOpenAudioFile", U},
    {"canvasNewBoard", U},
    {"designToggleRuler", O},
    {"musicTogglePlayPause", H},
    {"musicNextTrack", H},
    {"musicPreviousTrack", H},
    {"musicSetVolume", H},
    {"linkConnectDevice", U},
    {"mixerToggleAppMute", H},
    {"mixerMuteAllActive", H},
    {"mixerUnmuteAll", H},
    {"mindAskPrompt", H},
    {"mindIndexFolder", H},
    {"mindToggleQuickBar", O},
    {"mailCompose", U},
    {"mailSyncNow", H},
    {"mailOpenUnread", U},
    {"dbOpenConnection", U},
    {"dbRunQuery", H},
    {"dbOpenSQLiteFile", U},
    {"serveStartAll", H},
    {"serveStopAll", H},
    {"serveOpenSite", U},
    {"serveParkFolder", H},
    {"serveToggleTLS", H},
    {"passLockVault", H},
    {"passUnlockVault", U},
    {"passQuickSearch", U},
    {"passCopyTOTP", H},
    {"passInjectEnv", H},
    {"containerRefresh", H},
    {"containerStartAll", H},
    {"containerStopAll", H},
    {"containerOpenLogs", U},
    {"containerPruneDangling", H},
    {"gitOpenRepo", U},
    {"gitRefresh", H},
    {"gitOpenWorktrees", U},
    {"gitGenerateAICommit", H},
    {"diskRefreshDrives", H},
    {"diskEjectAllExternal", H},
    {"diskInspectLocks", U},
    {"diskOpenFlasher", U},
    {"diskOpenBenchmark", U},
    {"sheetOpenFile", U},
    {"sheetRunSQL", H},
    {"sheetOpenDemo", U},
    {"wallToggleLockdown", H},
    {"wallSetMode", H},
    {"wallSwitchProfile", H},
    {"wallBlockProcess", H},
    {"wallOpenAudit", U},
    {"wallSimulateAlert", U},
    {"vmRefresh", H},
    {"vmStartMachine", H},
    {"vmStopMachine", H},
    {"vmCreateSnapshot", H},
    {"vmLaunchBurner", U},
    {"photoOpenImage", U},
    {"photoQuickUpscale", H},
    {"photoRemoveBackground", H},
    {"photoOpenBatch", U},
    {"phoneScanDevices", H},
    {"phoneStartBackup", H},
    {"phoneExportMessages", H},
    {"phoneOpenFiles", U},
    {"rescueScanSnapshots", H},
    {"rescueStartCarve", U},
    {"rescueOpenRepair", U},
    {"rescueOpenDiskImage", U},
    {"vpnConnect", H},
    {"vpnDisconnect", H},
    {"vpnToggle", H},
    {"vpnSwitchTopology", H},
    {"vpnNewTorIdentity", H},
    {"vpnToggleKillSwitch", H},
    {"vpnImportURI", H},
    {"finderOpenPath", U},
    {"finderRevealPath", U},
    {"finderOpenDualPane", U},
    {"finderOpenDiff", U},
    {"finderOpenBatchRename", U},
    {"finderToggleShelf", O},
    {"backupRunAll", H},
    {"backupRunPlan", H},
    {"backupOpenTimeTravel", U},
    {"backupOpenVerify", U},
    {"backupBindVolume", U},
    {"focusStartTaskSession", O},
    {"focusOpenMiniHUD", O},
    {"focusTogglePause", H},
    {"focusStopSession", H},
    {"focusAddFiveMinutes", H},
    {"focusCompleteSession", H},
    {"focusToggleHUD", O},
    {"focusToggleShield", H},
    {"focusToggleAmbient", H},
    {"focusUndockFromTask", H},
    {"focusSyncProjectRules", H},
    {"taskOpenQuickCapture", U},
    {"taskOpenMiniCompanion", O},
    {"taskDockFocusHUD", O},
    {"taskSelectTask", U},
    {"taskCompleteTask", H},
    {"taskRefreshFromFocus", H},
    {"taskOpenToday", U},
}};

} // namespace

// Returns a reference to one shared list in enum order, which stays valid until the program ends.
const std::array<VornSuiteCommandKind, vornSuiteCommandKindCount> &allSuiteCommandKinds()
{
    // Built on the first call; the language makes this initialisation happen once even when
    // several threads arrive together.
    static const auto kinds = [] {
        std::array<VornSuiteCommandKind, vornSuiteCommandKindCount> list{};
        for (std::size_t index = 0; index < list.size(); ++index) {
            // The cast is right only because the enumerators run from 0 without gaps or explicit
            // values.
            list[index] = static_cast<VornSuiteCommandKind>(index);
        }
        return list;
    }();
    return kinds;
}

std::string_view rawValue(VornSuiteCommandKind kind)
{
    // A number cast to a kind beyond the last row, such as 139, makes at() throw std::out_of_range
    // instead of reading past the table.
    return rows.at(static_cast<std::size_t>(kind)).raw;
}

std::optional<VornSuiteCommandKind> suiteCommandKindFromRawValue(std::string_view text)
{
    // The comparison is exact and case-sensitive, so "dbRunQuery" gives a kind and "dbrunquery"
    // gives none. The scan is linear over a small fixed table.
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].raw == text) {
            return static_cast<VornSuiteCommandKind>(index);
        }
    }
    return std::nullopt;
}

std::string_view rawValue(VornSuiteCommandExecutionStyle style)
{
    // No default case, so a compiler that checks enum switches can point out a style added later
    // without a name.
    switch (style) {
    case Style::headlessFeature: return "headlessFeature";
    case Style::overlayOrMiniUI: return "overlayOrMiniUI";
    case Style::openUI: return "openUI";
    }
    // Reached only by a value outside the three enumerators; it keeps the function from ending
    // without a return value.
    return "headlessFeature";
}

VornSuiteCommandExecutionStyle executionStyle(VornSuiteCommandKind kind)
{
    // Same index and same bounds check as the name lookup, so a kind out of range throws here too.
    return rows.at(static_cast<std::size_t>(kind)).style;
}

} // namespace vorn
