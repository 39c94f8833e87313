/*
 * Translates between the suite's programs and their names. An identity's value is an index into
 * the table of case names, and a lower-cased copy of that table supplies the raw values. For loose
 * names, resolve() reduces the text to a bare key and tries the aliases before the raw values;
 * current() feeds it the names of the running program in turn. JSON takes the strict path instead,
 * through exact raw values.
 */
#include "VornKit/Identity/VornAppIdentity.h"

#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Platform/ProgramInfo.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fstream>
#include <utility>

namespace vorn {

namespace {

// clang-format off
constexpr std::array<std::string_view, VornAppIdentity::caseCount> caseNames{
    "vornDesk", "clipWeave", "metastrip", "surfacer", "namesmith", "parkbay", "vornLaunch", "vornClip", "vornPad",
    "vornNotePlus", "vornFind", "vornFlow", "vornStage", "vornTab", "vornPop", "vornNotch", "vornFocus", "vornTask",
    "vornWake", "vornTweak", "vornTools", "vornUpdate", "vornZip", "vornMind", "vornMail", "vornSheet", "vornFinder",
    "vornOmni",
    "vornView", "vornShot", "vornCam", "vornStudio", "vornCut", "vornPlay", "vornConvert", "vornPDF", "vornRead",
    "vornMixer", "vornMusic", "vornVoice", "vornWave", "vornCanvas", "vornDesign", "vornPhoto", "vornGameStudio",
    "vornTV",
    "vornClean", "vornRAM", "vornPulse", "vornKill", "vornVolt", "vornDisplay", "vornInput", "vornAgentBrowser",
    "vornRemote", "vornLink", "vornBeam", "vornNet", "vornDNS", "vornProxy", "vornTor", "vornDownloader",
    "vornTorrent", "vornMan", "vornTerm", "vornDB", "vornServe", "vornPass", "vornContainer", "vornDisk", "vornGit",
    "vornWall", "vornVM", "vornPhone", "vornRescue", "vornSMART", "vornVPN", "vornBackup", "vornShield"};
// clang-format on

const std::array<std::string, VornAppIdentity::caseCount> &rawValues()
{
    // Built once on first use and kept until the program ends, so the views that rawValue() hands
    // out stay valid.
    static const auto values = [] {
        std::array<std::string, VornAppIdentity::caseCount> lowered;
        for (std::size_t i = 0; i < caseNames.size(); ++i) {
            lowered[i] = ascii::lowercased(caseNames[i]);
        }
        return lowered;
    }();
    return values;
}

// Old and short names still met in the wild; each is lower-case letters and no raw value.
struct Alias {
    std::string_view name;
    VornAppIdentity identity;
};
// These are compared with a key already lower-cased and stripped, so an entry with a capital,
// space or dash could never match.
constexpr std::array<Alias, 5> aliases{{
    {"vornbrowser", VornAppIdentity::vornAgentBrowser},
    {"metawipe", VornAppIdentity::metastrip},
    {"exifstrip", VornAppIdentity::metastrip},
    {"weave", VornAppIdentity::clipWeave},
    {"vornnote", VornAppIdentity::vornNotePlus},
}};

// Empty pieces are passed over: "org.example.VornDB." gives "VornDB". A name made only of dots
// comes back whole.
std::string_view lastDottedPiece(std::string_view name)
{
    std::string_view last;
    std::size_t start = 0;
    while (start <= name.size()) {
        // Without a further dot, find() returns npos; clamping it to the size makes the rest the
        // last piece and lets `start` pass the end, which stops the loop.
        const auto end = std::min(name.find('.', start), name.size());
        if (end > start) {
            last = name.substr(start, end - start);
        }
        start = end + 1;
    }
    return last.empty() ? name : last;
}

// Letters, marks and numbers of any script stay; everything else goes. Broken UTF-8 goes too.
std::string lettersAndDigits(std::string_view text)
{
    std::string kept;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < length) {
        const std::int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        // `c` is negative for ill-formed bytes, so that test must come before the category lookup.
        // U8_NEXT has moved `at` on in either case, so the loop still advances.
        if (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0) {
            kept.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
        }
    }
    return kept;
}

std::string processName()
{
    // Linux keeps at most 15 bytes of this name, so a longer one arrives cut. If the file cannot
    // be read, the name stays empty and resolves to nothing.
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace

std::string_view VornAppIdentity::rawValue() const
{
    // Relies on caseNames having the same order as the Value enum: vornClean is 46 in both.
    // Inserting a case in one list alone would shift every later name.
    return rawValues()[value_];
}

std::string_view VornAppIdentity::caseName() const
{
    return caseNames[value_];
}

std::optional<VornAppIdentity> VornAppIdentity::fromRawValue(std::string_view rawValue)
{
    const auto &values = rawValues();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == rawValue) {
            return VornAppIdentity(static_cast<Value>(i));
        }
    }
    return std::nullopt;
}

const std::array<VornAppIdentity, VornAppIdentity::caseCount> &VornAppIdentity::allCases()
{
    // An identity has no default constructor, so the array cannot be made first and filled later;
    // the index pack constructs all elements in place, from 0 to caseCount - 1.
    static const auto cases = []<std::size_t... index>(std::index_sequence<index...>) {
        return std::array<VornAppIdentity, caseCount>{VornAppIdentity(static_cast<Value>(index))...};
    }(std::make_index_sequence<caseCount>());
    return cases;
}

std::optional<VornAppIdentity> VornAppIdentity::resolve(std::string_view name)
{
    // "org.example.Vorn-DB" becomes "Vorn-DB", "vorn-db" and then "vorndb", a raw value. "Vorn
    // Note+" becomes "vornnote", which the aliases turn into vornNotePlus.
    const auto key = lettersAndDigits(UnicodeText::lowercased(lastDottedPiece(name)));
    for (const auto &alias : aliases) {
        if (alias.name == key) {
            return alias.identity;
        }
    }
    return fromRawValue(key);
}

std::optional<VornAppIdentity> VornAppIdentity::current()
{
    // A name that is set but resolves to nothing does not end the search; the next one is tried.
    for (const auto &name : {ProgramInfo::desktopFileId(), ProgramInfo::displayName(), ProgramInfo::name()}) {
        if (!name.empty()) {
            if (auto identity = resolve(name)) {
                return identity;
            }
        }
    }
    return resolve(processName());
}

void vornAppIdentityToJson(nlohmann::json &json, VornAppIdentity identity)
{
    json = std::string(identity.rawValue());
}

VornAppIdentity vornAppIdentityFromJson(const nlohmann::json &json)
{
    // A JSON value that is not a string already throws here, before the lookup.
    const auto raw = json.get<std::string>();
    const auto identity = VornAppIdentity::fromRawValue(raw);
    if (!identity) {
        throw nlohmann::json::other_error::create(501, "Cannot read a suite program from \"" + raw + "\".", &json);
    }
    return *identity;
}

} // namespace vorn
