#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The desktop programs of the suite, in the catalog's fixed order (the order other programs rely on).
enum class VornSuiteApp : std::uint8_t {
    vornKill, vornRAM, vornPulse, vornNet, vornClean, vornWake, vornFocus, vornTask, vornMan, vornBeam,
    vornTorrent, vornDownloader, vornCam, vornVolt, vornNotch, vornTweak, vornVoice, vornPlay, vornProxy, vornTerm,
    vornTor, vornDNS, vornFlow, vornFind, vornRead, vornWave, vornCanvas, vornDesign, vornMusic, vornLink,
    vornMixer, vornMind, vornMail, vornDB, vornServe, vornPass, vornContainer, vornGit, vornDisk, vornSheet,
    vornWall, vornVM, vornPhoto, vornPhone, vornRescue, vornSMART, vornVPN, vornFinder, vornBackup, vornOmni,
};

inline constexpr std::size_t vornSuiteAppCount = 50;

const std::array<VornSuiteApp, vornSuiteAppCount> &allSuiteApps();

// "VornRAM": the program's name as every suite program writes it.
std::string_view rawValue(VornSuiteApp app);
// Exactly the raw values, letter case included.
std::optional<VornSuiteApp> suiteAppFromRawValue(std::string_view text);
// "vornram": the form used in file names, bus names and desktop entry names.
std::string lowerCaseName(VornSuiteApp app);
// "com.halvanon.vornram".
std::string bundleIdentifier(VornSuiteApp app);
// The design symbol a tile or view shows for the program.
std::string_view symbolName(VornSuiteApp app);
// Names of the program's command-line executable, in the order they are tried.
std::vector<std::string> cliBinaryNames(VornSuiteApp app);

// Kept for the tile writer, which names its files after the program.
inline std::string_view programName(VornSuiteApp app)
{
    return rawValue(app);
}

} // namespace vorn
