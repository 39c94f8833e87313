/*
 * Declares the closed set of commands, the three ways they may be carried, and the lookups between
 * a kind, its text name and its style. Text that comes from outside enters through
 * suiteCommandKindFromRawValue, which may find nothing; from then on the code works with the enum,
 * and executionStyle tells how the command is to be carried. The enumerator values serve as table
 * indices, so they must stay contiguous from 0 and agree with the count below.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn {

// What one suite program asks of another. The name's prefix is the program that handles it; the
// order is fixed, as other suite programs share it.
enum class VornSuiteCommandKind : std::uint8_t {
    // Values are implicit: ramSmartOffload is 0, ramToggleHUD is 6 and taskOpenToday, the last, is
    // 138. Inserting or removing a name in the middle renumbers all that follow it.
    ramSmartOffload, ramBalancedOffload, ramThawAll, ramFreezePID, ramOpenDiskLab, ramOpenAppFreezer, ramToggleHUD,
    killAllFrozen, killOpenCrosshair, killToggleQuickHUD, killProcessTree, killInspectPID, killOpenAnalytics24h,
    killOpenStartup, killOpenPorts, pulseToggleHUD, pulseOpenMemoryDisk, pulseOpenThermalsPower,
    pulseStartThermalBenchmark, voltToggleTopUp, voiceToggleDictation, torNewIdentity, torToggleConnection,
    proxyToggleCapture, notchToggleExpanded, manImportRequest, playOpenMediaURL, beamOpenSFTPHost, dnsToggleShield,
    dnsSwitchProfile, flowRunWorkflow, findQuickSearch, readSaveURL, waveOpenAudioFile, canvasNewBoard,
    designToggleRuler, musicTogglePlayPause, musicNextTrack, musicPreviousTrack, musicSetVolume, linkConnectDevice,
    mixerToggleAppMute, mixerMuteAllActive, mixerUnmuteAll, mindAskPrompt, mindIndexFolder, mindToggleQuickBar,
    mailCompose, mailSyncNow, mailOpenUnread, dbOpenConnection, dbRunQuery, dbOpenSQLiteFile, serveStartAll,
    serveStopAll, serveOpenSite, serveParkFolder, serveToggleTLS, passLockVault, passUnlockVault, passQuickSearch,
    passCopyTOTP, passInjectEnv, containerRefresh, containerStartAll, containerStopAll, containerOpenLogs,
    containerPruneDangling, gitOpenRepo, gitRefresh, gitOpenWorktrees, gitGenerateAICommit, diskRefreshDrives,
    diskEjectAllExternal, diskInspectLocks, diskOpenFlasher, diskOpenBenchmark, sheetOpenFile, sheetRunSQL,
    sheetOpenDemo, wallToggleLockdown, wallSetMode, wallSwitchProfile, wallBlockProcess, wallOpenAudit,
    wallSimulateAlert, vmRefresh, vmStartMachine, vmStopMachine, vmCreateSnapshot, vmLaunchBurner, photoOpenImage,
    photoQuickUpscale, photoRemoveBackground, photoOpenBatch, phoneScanDevices, phoneStartBackup,
    phoneExportMessages, phoneOpenFiles, rescueScanSnapshots, rescueStartCarve, rescueOpenRepair,
    rescueOpenDiskImage, vpnConnect, vpnDisconnect, vpnToggle, vpnSwitchTopology, vpnNewTorIdentity,
    vpnToggleKillSwitch, vpnImportURI, finderOpenPath, finderRevealPath, finderOpenDualPane, finderOpenDiff,
    finderOpenBatchRename, finderToggleShelf, backupRunAll, backupRunPlan, backupOpenTimeTravel, backupOpenVerify,
    backupBindVolume, focusStartTaskSession, focusOpenMiniHUD, focusTogglePause, focusStopSession,
    focusAddFiveMinutes, focusCompleteSession, focusToggleHUD, focusToggleShield, focusToggleAmbient,
    focusUndockFromTask, focusSyncProjectRules, taskOpenQuickCapture, taskOpenMiniCompanion, taskDockFocusHUD,
    taskSelectTask, taskCompleteTask, taskRefreshFromFocus, taskOpenToday,
};

// One more than the value of the last enumerator, 138 + 1. It sizes both the name table and the
// list of kinds and is not derived from the enum, so it has to be changed by hand with it.
inline constexpr std::size_t vornSuiteCommandKindCount = 139;

// How a kind is carried: headless ones preferably through the target's command line, the others
// handed to the running (or launched) program, window kinds possibly brought to the front.
enum class VornSuiteCommandExecutionStyle : std::uint8_t { headlessFeature, overlayOrMiniUI, openUI };

// In enum order, so the element at index n is the kind with value n.
const std::array<VornSuiteCommandKind, vornSuiteCommandKindCount> &allSuiteCommandKinds();
// The case name, "ramSmartOffload".
std::string_view rawValue(VornSuiteCommandKind kind);
// None when the text is not exactly one of the case names, for example one with different
// capitals.
std::optional<VornSuiteCommandKind> suiteCommandKindFromRawValue(std::string_view text);
// Overloaded on the argument type: this one names a style, the one above names a kind.
std::string_view rawValue(VornSuiteCommandExecutionStyle style);
// Throws std::out_of_range for a number cast to a kind that has no row, as does rawValue for a
// kind.
VornSuiteCommandExecutionStyle executionStyle(VornSuiteCommandKind kind);
// False for both overlay and window kinds, so it does not tell those two apart.
inline bool isHeadlessFeature(VornSuiteCommandKind kind)
{
    return executionStyle(kind) == VornSuiteCommandExecutionStyle::headlessFeature;
}

} // namespace vorn
