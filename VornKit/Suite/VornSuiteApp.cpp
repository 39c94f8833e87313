/*
 * Keeps one table of names and symbols for the suite's programs and derives their other
 * identifiers from it. An enum value serves directly as the row number, in both directions of the
 * lookup. The lower-case name is made from the raw name, and the bundle identifier and nearly all
 * executable names are made from that, so renaming a row changes them as well.
 */
#include "VornKit/Suite/VornSuiteApp.h"

#include "VornKit/Text/ASCIICase.h"

#include <algorithm>

namespace vorn {

namespace {

struct AppRow {
    std::string_view raw;
    std::string_view symbol;
};

// Row order must equal enum order: vornPulse has the value 2 and takes the third row. A surplus
// row does not compile, but a missing one does, leaving empty texts in the last row.
constexpr std::array<AppRow, vornSuiteAppCount> rows{{
    {"VornKill", "xmark.octagon.fill"},
    {"VornRAM", "memorychip.fill"},
    {"VornPulse", "waveform.path.ecg"},
    {"VornNet", "antenna.radiowaves.left.and.right"},
    {"VornClean", "sparkles"},
    {"VornWake", "cup.and.saucer.fill"},
    {"VornFocus", "timer"},
    {"VornTask", "checklist.checked"},
    {"VornMan", "paperplane.fill"},
    {"VornBeam", "arrow.left.arrow.right.circle.fill"},
    {"VornTorrent", "arrow.down.circle.fill"},
    {"VornDownloader", "arrow.down.to.line.circle.fill"},
    {"VornCam", "camera.aperture"},
    {"VornVolt", "bolt.batteryblock.fill"},
    {"VornNotch", "rectangle.topthird.inset.filled"},
    {"VornTweak", "slider.horizontal.2.square.on.square"},
    {"VornVoice", "waveform.and.mic"},
    {"VornPlay", "play.rectangle.on.rectangle.fill"},
    {"VornProxy", "network.badge.shield.half.filled"},
    {"VornTerm", "terminal.fill"},
    {"VornTor", "shield.lefthalf.filled"},
    {"VornDNS", "lock.shield.fill"},
    {"VornFlow", "point.3.connected.trianglepath.dotted"},
    {"VornFind", "magnifyingglass.circle.fill"},
    {"VornRead", "book.pages.fill"},
    {"VornWave", "waveform.path"},
    {"VornCanvas", "scribble.variable"},
    {"VornDesign", "ruler.fill"},
    {"VornMusic", "music.note.list"},
    {"VornLink", "iphone.and.arrow.forward"},
    {"VornMixer", "slider.horizontal.3"},
    {"VornMind", "brain.head.profile"},
    {"VornMail", "envelope.badge.shield.half.filled.fill"},
    {"VornDB", "cylinder.split.1x2.fill"},
    {"VornServe", "server.rack"},
    {"VornPass", "key.viewfinder"},
    {"VornContainer", "shippingbox.fill"},
    {"VornGit", "arrow.triangle.branch"},
    {"VornDisk", "externaldrive.fill.badge.checkmark"},
    {"VornSheet", "tablecells.fill"},
    {"VornWall", "checkerboard.shield"},
    {"VornVM", "desktopcomputer.and.macbook"},
    {"VornPhoto", "camera.filters"},
    {"VornPhone", "iphone.gen3.radiowaves.left.and.right"},
    {"VornRescue", "externaldrive.badge.timemachine"},
    {"VornSMART", "stethoscope"},
    {"VornVPN", "checkmark.shield.fill"},
    {"VornFinder", "folder.fill.badge.gearshape"},
    {"VornBackup", "externaldrive.badge.checkmark"},
    {"VornOmni", "bubble.left.and.bubble.right.fill"},
}};

const AppRow &row(VornSuiteApp app)
{
    // at() throws std::out_of_range for a value cast from a number beyond the table.
    return rows.at(static_cast<std::size_t>(app));
}

} // namespace

const std::array<VornSuiteApp, vornSuiteAppCount> &allSuiteApps()
{
    // Built once on first use and kept until the program ends, so the returned reference stays
    // valid.
    static const auto apps = [] {
        std::array<VornSuiteApp, vornSuiteAppCount> list{};
        for (std::size_t index = 0; index < list.size(); ++index) {
            // Relies on the enumerators having no explicit values, so that they run from 0 to 49
            // without gaps.
            list[index] = static_cast<VornSuiteApp>(index);
        }
        return list;
    }();
    return apps;
}

// The view points into a string literal, so callers may keep it.
std::string_view rawValue(VornSuiteApp app)
{
    return row(app).raw;
}

std::optional<VornSuiteApp> suiteAppFromRawValue(std::string_view text)
{
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].raw == text) {
            return static_cast<VornSuiteApp>(index);
        }
    }
    return std::nullopt;
}

std::string lowerCaseName(VornSuiteApp app)
{
    return ascii::lowercased(rawValue(app));
}

std::string bundleIdentifier(VornSuiteApp app)
{
    return "com.halvanon." + lowerCaseName(app);
}

std::string_view symbolName(VornSuiteApp app)
{
    return row(app).symbol;
}

std::vector<std::string> cliBinaryNames(VornSuiteApp app)
{
    // By default vornRAM gives "vornram-cli" and then "vornram". vornVM turns that order round,
    // and vornDownloader puts a short name first that cannot be derived from its raw name.
    const auto lower = lowerCaseName(app);
    switch (app) {
    case VornSuiteApp::vornVM: return {lower, lower + "-cli"};
    case VornSuiteApp::vornDownloader: return {"vorndl", "vorndownloader-cli", "vorndownloader"};
    default: return {lower + "-cli", lower};
    }
}

} // namespace vorn
