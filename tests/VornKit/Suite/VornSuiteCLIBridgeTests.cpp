/*
 * Pins down how a suite command becomes the command line of a sibling program and how that
 * program's output becomes one line of text. An envelope goes in, and either an app with its
 * arguments comes out or nothing, when the kind has no headless form or a value is missing or
 * unacceptable. Toggle words are normalised on the way. The tables state exact arguments, so a
 * change in order or in a flag shows up here.
 */
#include "VornKit/Suite/VornSuiteCLIBridge.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Kind = VornSuiteCommandKind;
using App = VornSuiteApp;
using Args = std::vector<std::string>;

// Payload comes before the target name and the pid here, while make() takes the pid first. The two
// apps are the same for every case, which shows that the app to run follows from the kind and not
// from them.
VornSuiteCommandEnvelope command(Kind kind, std::optional<std::string> payload = std::nullopt,
                                 std::optional<std::string> targetName = std::nullopt,
                                 std::optional<std::int32_t> pid = std::nullopt)
{
    return VornSuiteCommandEnvelope::make(kind, App::vornKill, App::vornDB, pid, std::move(targetName),
                                          std::move(payload));
}

TEST(VornSuiteCLIBridge, CommandLinesOfTheHeadlessKinds)
{
    test::TempDir folder;
    const auto db = (folder / "shop.sqlite").string();
    // Database commands require an existing regular file. Its content is not looked at, so an
    // empty one will do.
    test::writeFile(db, "");
    struct Case {
        VornSuiteCommandEnvelope envelope;
        // Empty when the command must not be turned into a command line.
        std::optional<VornSuiteCLIInvocation> expected;
    };
    // Which field wins depends on the kind. For killProcessTree the pid 77 beats the payload "9";
    // flowRunWorkflow prefers the target name, gitRefresh the payload. Blank text counts as
    // missing and numbers are trimmed, so " 812 " becomes "812". A query may name its file in
    // JSON, before " :: " or as the target; JSON without these fields is passed on as the
    // statement itself. The shield's "-1" is harmless to the argument list because it is first
    // reduced to "toggle".
    const Case cases[] = {
        {command(Kind::ramSmartOffload), VornSuiteCLIInvocation{App::vornRAM, {"offload", "--mode", "gentle", "--json"}}},
        {command(Kind::ramFreezePID, std::nullopt, "Safari", 1), std::nullopt},
        {command(Kind::ramFreezePID), std::nullopt},
        {command(Kind::ramFreezePID, std::nullopt, "Web", 2),
         VornSuiteCLIInvocation{App::vornRAM, {"freeze", "2", "--json", "--name", "Web"}}},
        {command(Kind::killProcessTree, " 812 ", "   "), VornSuiteCLIInvocation{App::vornKill, {"kill-tree", "812", "--json"}}},
        {command(Kind::killProcessTree, "9", "x", 77), VornSuiteCLIInvocation{App::vornKill, {"kill-tree", "77", "--json"}}},
        {command(Kind::voltToggleTopUp, "ENABLED"), VornSuiteCLIInvocation{App::vornVolt, {"topup", "on", "--json"}}},
        {command(Kind::flowRunWorkflow), VornSuiteCLIInvocation{App::vornFlow, {"run", "--json"}}},
        {command(Kind::flowRunWorkflow, "p", "t"), VornSuiteCLIInvocation{App::vornFlow, {"run", "t", "--json"}}},
        {command(Kind::gitRefresh, "p", "t"), VornSuiteCLIInvocation{App::vornGit, {"refresh", "p", "--json"}}},
        {command(Kind::readSaveURL, std::nullopt, "Title"),
         VornSuiteCLIInvocation{App::vornRead, {"save", "--clipboard", "--json"}}},
        {command(Kind::readSaveURL, "https://a.example", "T"),
         VornSuiteCLIInvocation{App::vornRead, {"save", "https://a.example", "--json", "--title", "T"}}},
        {command(Kind::mindAskPrompt, std::nullopt, "only a name"), std::nullopt},
        {command(Kind::serveToggleTLS, " \n "), VornSuiteCLIInvocation{App::vornServe, {"secure", "all"}}},
        {command(Kind::rescueScanSnapshots), VornSuiteCLIInvocation{App::vornRescue, {"snapshots", "/", "--json"}}},
        {command(Kind::backupRunPlan), VornSuiteCLIInvocation{App::vornBackup, {"run", "--all"}}},
        {command(Kind::vmCreateSnapshot, "before", "dev"), VornSuiteCLIInvocation{App::vornVM, {"snapshot", "dev", "before"}}},
        {command(Kind::vmStartMachine, "p"), VornSuiteCLIInvocation{App::vornVM, {"start", "p", "--headless"}}},
        {command(Kind::findQuickSearch, "q"), VornSuiteCLIInvocation{App::vornFind, {"search", "q", "--limit", "25", "--json"}}},
        {command(Kind::taskCompleteTask, "42"), VornSuiteCLIInvocation{App::vornTask, {"done", "42"}}},
        {command(Kind::musicNextTrack), std::nullopt},
        {command(Kind::taskOpenToday), std::nullopt},
        {command(Kind::dbOpenSQLiteFile, db), std::nullopt},
        // Database statements: only on an existing file, always read-only.
        {command(Kind::dbRunQuery, "{\"file\":\"" + db + "\",\"query\":\"SELECT 1\"}"),
         VornSuiteCLIInvocation{App::vornDB, {"query", db, "SELECT 1", "--read-only", "--json"}}},
        {command(Kind::dbRunQuery, db + " :: SELECT 2"),
         VornSuiteCLIInvocation{App::vornDB, {"query", db, "SELECT 2", "--read-only", "--json"}}},
        {command(Kind::dbRunQuery, "SELECT 3", db),
         VornSuiteCLIInvocation{App::vornDB, {"query", db, "SELECT 3", "--read-only", "--json"}}},
        {command(Kind::dbRunQuery, "SELECT '1'::int", db),
         VornSuiteCLIInvocation{App::vornDB, {"query", db, "SELECT '1'::int", "--read-only", "--json"}}},
        {command(Kind::dbRunQuery, "{\"path\":\"/elsewhere\"}", db),
         VornSuiteCLIInvocation{App::vornDB, {"query", db, "{\"path\":\"/elsewhere\"}", "--read-only", "--json"}}},
        {command(Kind::dbRunQuery, "SELECT 4"), std::nullopt},
        {command(Kind::dbRunQuery, "DELETE FROM t", "shop.sqlite"), std::nullopt},        // relative
        {command(Kind::dbRunQuery, "DELETE FROM t", db + ".missing"), std::nullopt},      // no such file
        {command(Kind::dbRunQuery, "DELETE FROM t", folder.path().string()), std::nullopt}, // a folder
        {command(Kind::dbRunQuery, "prod :: DELETE FROM t"), std::nullopt},               // not a path
        {command(Kind::sheetRunSQL, "SELECT 1", "book.xlsx"), VornSuiteCLIInvocation{App::vornSheet, {"sql", "book.xlsx", "SELECT 1", "--json"}}},
        // A value that starts with "-" would reach the sibling as an option.
        {command(Kind::dbRunQuery, "--help", db), std::nullopt},
        {command(Kind::ramFreezePID, std::nullopt, "--all", 40), std::nullopt},
        {command(Kind::killProcessTree, "-1"), std::nullopt},
        {command(Kind::readSaveURL, "u", "-t"), std::nullopt},
        {command(Kind::mindIndexFolder, " --rm"), std::nullopt},
        {command(Kind::dnsToggleShield, "-1"), VornSuiteCLIInvocation{App::vornDNS, {"shield", "toggle", "--json"}}},
    };
    for (const auto &[envelope, expected] : cases) {
        // Comparing the optionals covers both outcomes: an unexpected command line fails just as a
        // missing one does.
        EXPECT_EQ(VornSuiteCLIBridge::invocation(envelope), expected)
            << rawValue(envelope.kind) << " " << envelope.payload.value_or("<none>") << " / "
            << envelope.targetName.value_or("<none>");
    }
}

TEST(VornSuiteCLIBridge, OverlayAndWindowKindsHaveNoCommandLine)
{
    for (const auto kind : allSuiteCommandKinds()) {
        if (!isHeadlessFeature(kind)) {
            // Every field is filled in, so an empty result can only come from the kind and not
            // from a missing value.
            EXPECT_EQ(VornSuiteCLIBridge::invocation(command(kind, "x", "y", 50)), std::nullopt) << rawValue(kind);
        }
    }
}

TEST(VornSuiteCLIBridge, ToggleWords)
{
    // Words are trimmed and compared without regard to case. An unknown, blank or absent word
    // falls back to "toggle", so a caller that sends nothing flips the current state.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"on", "on"},      {" Enable ", "on"}, {"ENABLED", "on"},  {"true", "on"},   {"1", "on"},
        {"off", "off"},    {"Disable", "off"}, {"disabled", "off"}, {"FALSE", "off"}, {"0", "off"},
        {"maybe", "toggle"}, {"", "toggle"},   {"  ", "toggle"},   {std::nullopt, "toggle"},
    };
    for (const auto &[payload, expected] : cases) {
        EXPECT_EQ(VornSuiteCLIBridge::normalizeToggleAction(payload), expected) << payload.value_or("<none>");
    }
}

TEST(VornSuiteCLIBridge, SummariesOfWhatAProgramPrinted)
{
    struct Case {
        std::string out;
        std::string err;
        std::int32_t exit;
        std::string expected;
    };
    // JSON is tried first: "summary" wins if it is a non-empty string and is returned untrimmed,
    // then "message" or "error" is used; an array gives its item count. Other output yields its
    // first non-blank line, trimmed, with U+2028 also ending a line. Error output takes precedence
    // only after a non-zero exit: the same warning is shown for code 2 but passed over for code 0.
    // If nothing was printed, the exit code decides the sentence.
    const Case cases[] = {
        {R"({"summary":" Freed 2 GB ","message":"m"})", "", 0, " Freed 2 GB "},
        {R"({"summary":"","error":"disk busy"})", "", 1, "disk busy"},
        {R"({"summary":5,"message":"five"})", "", 0, "five"},
        {R"([1,2,3,4])", "", 0, "x: 4 item(s)"},
        {R"({"other":1})", "", 0, R"({"other":1})"},
        {"\n  \n first line \nsecond", "", 2, "first line"},
        {"out", "warning: low\nmore", 2, "warning: low"},
        {"out", "warning: low", 0, "out"},
        {"a\u2028b", "", 0, "a"},
        {"", "", 3, "x exited with code 3."},
        {" \t ", "", 0, "x completed."},
    };
    for (const auto &[out, err, exit, expected] : cases) {
        // "x" stands in for the program's name and appears only in the sentences built here, such
        // as "x: 4 item(s)".
        EXPECT_EQ(VornSuiteCLIBridge::extractSummary(out, err, "x", exit), expected) << out;
    }
}

} // namespace
} // namespace vorn
