#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// One program of the suite: the key its emblem is drawn by, and what a program's names resolve to.
// The case order is fixed: 0-27 productivity, 28-45 media, 46-78 system and network.
class VornAppIdentity {
public:
    enum Value : std::uint8_t {
        vornDesk, clipWeave, metastrip, surfacer, namesmith, parkbay, vornLaunch, vornClip, vornPad,
        vornNotePlus, vornFind, vornFlow, vornStage, vornTab, vornPop, vornNotch, vornFocus, vornTask,
        vornWake, vornTweak, vornTools, vornUpdate, vornZip, vornMind, vornMail, vornSheet, vornFinder,
        vornOmni,
        vornView, vornShot, vornCam, vornStudio, vornCut, vornPlay, vornConvert, vornPDF, vornRead,
        vornMixer, vornMusic, vornVoice, vornWave, vornCanvas, vornDesign, vornPhoto, vornGameStudio,
        vornTV,
        vornClean, vornRAM, vornPulse, vornKill, vornVolt, vornDisplay, vornInput, vornAgentBrowser,
        vornRemote, vornLink, vornBeam, vornNet, vornDNS, vornProxy, vornTor, vornDownloader,
        vornTorrent, vornMan, vornTerm, vornDB, vornServe, vornPass, vornContainer, vornDisk, vornGit,
        vornWall, vornVM, vornPhone, vornRescue, vornSMART, vornVPN, vornBackup, vornShield
    };
    static constexpr std::size_t caseCount = 79;
    static constexpr Value vornBrowser = vornAgentBrowser;

    constexpr VornAppIdentity(Value value) : value_(value) {} // NOLINT: an identity is its case
    constexpr operator Value() const { return value_; }       // NOLINT: lets a switch name the cases

    // The case name in lower case, e.g. "vorndb".
    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    // The case name as written, e.g. "vornDB".
    std::string_view caseName() const;

    // Exact, case-sensitive match of a raw value; aliases do not count.
    static std::optional<VornAppIdentity> fromRawValue(std::string_view rawValue);
    static const std::array<VornAppIdentity, caseCount> &allCases();

    // A desktop file id, display name, program or process name: its last dotted piece, lower-cased,
    // with only letters, marks and digits kept, then the aliases, then the raw values.
    static std::optional<VornAppIdentity> resolve(std::string_view name);
    // Read anew on each call: the desktop file id, the display name and the name of ProgramInfo,
    // then the process name.
    static std::optional<VornAppIdentity> current();

private:
    Value value_;
};

// Coded as the raw value; a text that is no raw value fails to decode (aliases do not apply).
void vornAppIdentityToJson(nlohmann::json &json, VornAppIdentity identity);
VornAppIdentity vornAppIdentityFromJson(const nlohmann::json &json);

} // namespace vorn

// nlohmann's default serializer needs a default value, which an identity has not.
namespace nlohmann {
template <> struct adl_serializer<vorn::VornAppIdentity, void> {
    static vorn::VornAppIdentity from_json(const json &value) { return vorn::vornAppIdentityFromJson(value); }
    static void to_json(json &value, const vorn::VornAppIdentity &identity)
    {
        vorn::vornAppIdentityToJson(value, identity);
    }
};
} // namespace nlohmann
