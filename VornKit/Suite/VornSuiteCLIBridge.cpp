/*
 * Translates a suite command envelope into a command line for another program, runs it and
 * condenses the output into a result. The choice of program and arguments also collects the texts
 * that came from the envelope, so that they can be checked before a process starts. Ready-made
 * argument lists skip that translation and join at the shared step that runs an executable. An
 * empty optional means that no command line or no executable was found, whereas a process that ran
 * and failed comes back as a result with succeeded false.
 */
#include "VornKit/Suite/VornSuiteCLIBridge.h"

#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Foundation/VornProcessCancellation.h"
#include "VornKit/Foundation/VornProcessError.h"
#include "VornKit/Foundation/VornProcessRunner.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Suite/VornSuiteCatalog.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <stop_token>
#include <system_error>

namespace vorn {

namespace fs = std::filesystem;

namespace {

using Kind = VornSuiteCommandKind;
using Args = std::vector<std::string>;

// Folds missing, empty and blank text into one case, none. Callers rely on this: a value that is
// present has at least one character.
std::optional<std::string> trimmedValue(const std::optional<std::string> &value)
{
    if (!value) {
        return std::nullopt;
    }
    const auto trimmed = UnicodeText::trimmed(*value);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

// Chooses by presence alone, so an empty but present first text still wins. Trim beforehand where
// blank should count as missing.
std::optional<std::string> either(const std::optional<std::string> &first, const std::optional<std::string> &second)
{
    return first ? first : second;
}

// A key that is missing or holds a number, list or null gives none instead of an exception. The
// argument must be an object, which the callers test first.
std::optional<std::string> jsonString(const nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// The mapping itself, before the check that no positional value could pass for an option.
std::optional<VornSuiteCLIInvocation> mapping(const VornSuiteCommandEnvelope &envelope, std::vector<std::string> &values)
{
    const auto P = trimmedValue(envelope.payload);
    const auto T = trimmedValue(envelope.targetName);
    const auto pid = envelope.targetPID;
    // Worked out for all kinds, though only the toggle kinds use it; a payload meant as a path or
    // a name simply yields "toggle" here and is ignored.
    const auto toggle = VornSuiteCLIBridge::normalizeToggleAction(envelope.payload);
    // Records a text from the envelope and returns it for use in place. Envelope text must enter
    // the arguments through this lambda, because invocation checks nothing but the recorded
    // values. Fixed options such as "--json" stay outside it, or they would be refused themselves.
    auto use = [&](const std::string &value) {
        values.push_back(value);
        return value;
    };
    auto make = [](VornSuiteApp app, Args arguments) { return VornSuiteCLIInvocation{app, std::move(arguments)}; };
    using App = VornSuiteApp;

    switch (envelope.kind) {
    case Kind::ramSmartOffload: return make(App::vornRAM, {"offload", "--mode", "gentle", "--json"});
    case Kind::ramBalancedOffload: return make(App::vornRAM, {"offload", "--mode", "balanced", "--json"});
    case Kind::ramThawAll: return make(App::vornRAM, {"thaw", "--all", "--json"});
    case Kind::ramFreezePID: {
        // Process 1 is the system's first process, and zero or negative numbers do not name a
        // single ordinary process. A negative number would also read as an option, and numbers do
        // not pass through use.
        if (!pid || *pid < 2) {
            return std::nullopt;
        }
        Args arguments{"freeze", std::to_string(*pid), "--json"};
        if (T) {
            arguments.insert(arguments.end(), {"--name", use(*T)});
        }
        return make(App::vornRAM, std::move(arguments));
    }
    case Kind::killAllFrozen: return make(App::vornKill, {"kill-frozen", "--json"});
    case Kind::killProcessTree: {
        // A usable process id wins over a name. With id 1 and target "editor" the command becomes
        // "kill-tree editor"; with neither an id nor a text there is no command.
        if (pid && *pid >= 2) {
            return make(App::vornKill, {"kill-tree", std::to_string(*pid), "--json"});
        }
        const auto value = either(T, P);
        if (!value) {
            return std::nullopt;
        }
        return make(App::vornKill, {"kill-tree", use(*value), "--json"});
    }
    case Kind::voltToggleTopUp: return make(App::vornVolt, {"topup", toggle, "--json"});
    case Kind::torNewIdentity: return make(App::vornTor, {"newnym", "--json"});
    case Kind::dnsToggleShield: return make(App::vornDNS, {"shield", toggle, "--json"});
    case Kind::dnsSwitchProfile: {
        // The payload comes first here and the target name is the fallback, the reverse of the
        // process kinds above. The order differs from case to case, so check it before merging
        // cases.
        const auto value = either(P, T);
        if (!value) {
            return std::nullopt;
        }
        return make(App::vornDNS, {"profile", use(*value), "--json"});
    }
    case Kind::flowRunWorkflow:
    case Kind::gitRefresh:
    case Kind::gitGenerateAICommit:
    case Kind::phoneStartBackup:
    case Kind::phoneExportMessages: {
        static const std::map<Kind, std::pair<App, std::string>> words{
            {Kind::flowRunWorkflow, {App::vornFlow, "run"}},
            {Kind::gitRefresh, {App::vornGit, "refresh"}},
            {Kind::gitGenerateAICommit, {App::vornGit, "ai-commit"}},
            {Kind::phoneStartBackup, {App::vornPhone, "backup"}},
            {Kind::phoneExportMessages, {App::vornPhone, "export-messages"}},
        };
        // at() throws if a kind has a case label above but no row in the table, so the two must be
        // extended together.
        const auto &[app, word] = words.at(envelope.kind);
        // The workflow names a target first; the others a payload first.
        const auto value = envelope.kind == Kind::flowRunWorkflow ? either(T, P) : either(P, T);
        Args arguments{word};
        // The value is optional for these kinds: a git refresh without texts becomes "refresh
        // --json".
        if (value) {
            arguments.push_back(use(*value));
        }
        arguments.emplace_back("--json");
        return make(app, std::move(arguments));
    }
    case Kind::findQuickSearch: {
        const auto value = either(P, T);
        if (!value) {
            return std::nullopt;
        }
        return make(App::vornFind, {"search", use(*value), "--limit", "25", "--json"});
    }
    case Kind::readSaveURL: {
        // Without a payload the link is taken from the clipboard option, and a target name is then
        // not passed on as a title.
        if (!P) {
            return make(App::vornRead, {"save", "--clipboard", "--json"});
        }
        Args arguments{"save", use(*P), "--json"};
        if (T) {
            arguments.insert(arguments.end(), {"--title", use(*T)});
        }
        return make(App::vornRead, std::move(arguments));
    }
    case Kind::mindAskPrompt:
    case Kind::mindIndexFolder:
        if (!P) {
            return std::nullopt;
        }
        return make(App::vornMind, {envelope.kind == Kind::mindAskPrompt ? "ask" : "index", use(*P), "--json"});
    case Kind::dbRunQuery: {
        const auto pair = VornSuiteCLIBridge::parsePathAndSQL(envelope.payload, envelope.targetName);
        // A headless run is only safe on a file it can open read-only; anything else goes to the running
        // studio, whose Safety Guard sees it.
        std::error_code error;
        // The error_code overload reports a failed file lookup as false instead of throwing. A
        // relative path such as "data.db" is refused even if the file exists.
        if (!pair || !fs::path(pair->first).is_absolute() || !fs::is_regular_file(pair->first, error)) {
            return std::nullopt;
        }
        return make(App::vornDB, {"query", use(pair->first), use(pair->second), "--read-only", "--json"});
    }
    case Kind::sheetRunSQL: {
        const auto pair = VornSuiteCLIBridge::parsePathAndSQL(envelope.payload, envelope.targetName);
        if (!pair) {
            return std::nullopt;
        }
        return make(App::vornSheet, {"sql", use(pair->first), use(pair->second), "--json"});
    }
    case Kind::serveParkFolder:
        if (!P) {
            return std::nullopt;
        }
        return make(App::vornServe, {"park", use(*P)});
    // A missing payload widens the command to "all" rather than cancelling it.
    case Kind::serveToggleTLS: return make(App::vornServe, {"secure", P ? use(*P) : std::string("all")});
    case Kind::containerRefresh: return make(App::vornContainer, {"status", "--json"});
    case Kind::containerStartAll: return make(App::vornContainer, {"start-all", "--json"});
    case Kind::containerStopAll: return make(App::vornContainer, {"stop-all", "--json"});
    case Kind::containerPruneDangling: return make(App::vornContainer, {"prune", "--json"});
    case Kind::diskRefreshDrives: return make(App::vornDisk, {"list", "--json"});
    case Kind::diskEjectAllExternal: return make(App::vornDisk, {"eject-all", "--json"});
    case Kind::wallToggleLockdown: return make(App::vornWall, {"lockdown", toggle, "--json"});
    case Kind::wallSetMode:
    case Kind::wallSwitchProfile: {
        const auto value = either(P, T);
        if (!value) {
            return std::nullopt;
        }
        return make(App::vornWall, {envelope.kind == Kind::wallSetMode ? "mode" : "profile", use(*value), "--json"});
    }
    case Kind::wallBlockProcess: {
        const auto value = either(T, P);
        if (!value) {
            return std::nullopt;
        }
        return make(App::vornWall, {"block", use(*value), "--json"});
    }
    case Kind::vmRefresh: return make(App::vornVM, {"list", "--json"});
    case Kind::vmStartMachine:
    case Kind::vmStopMachine: {
        const auto value = either(T, P);
        if (!value) {
            return std::nullopt;
        }
        if (envelope.kind == Kind::vmStartMachine) {
            return make(App::vornVM, {"start", use(*value), "--headless"});
        }
        return make(App::vornVM, {"stop", use(*value)});
    }
    case Kind::vmCreateSnapshot: {
        const auto value = either(T, P);
        if (!value) {
            return std::nullopt;
        }
        Args arguments{"snapshot", use(*value)};
        // The second text is added only when both are present. Target "dev" with payload "before"
        // gives "snapshot dev before", while payload "dev" alone has already served as the machine
        // and must not appear twice.
        if (T && P) {
            arguments.push_back(use(*P));
        }
        return make(App::vornVM, std::move(arguments));
    }
    case Kind::photoQuickUpscale:
    case Kind::photoRemoveBackground: {
        const auto value = either(P, T);
        if (!value) {
            return std::nullopt;
        }
        if (envelope.kind == Kind::photoQuickUpscale) {
            return make(App::vornPhoto, {"upscale", use(*value), "--scale", "2", "--json"});
        }
        return make(App::vornPhoto, {"remove-bg", use(*value), "--json"});
    }
    case Kind::phoneScanDevices: return make(App::vornPhone, {"scan", "--json"});
    // Without a payload the scan covers the root directory.
    case Kind::rescueScanSnapshots: return make(App::vornRescue, {"snapshots", P ? use(*P) : std::string("/"), "--json"});
    case Kind::vpnSwitchTopology:
    case Kind::vpnImportURI:
        if (!P) {
            return std::nullopt;
        }
        return make(App::vornVPN, {envelope.kind == Kind::vpnSwitchTopology ? "mode" : "import", use(*P), "--json"});
    case Kind::vpnToggleKillSwitch: return make(App::vornVPN, {"killswitch", toggle, "--json"});
    case Kind::backupRunAll: return make(App::vornBackup, {"run", "--all"});
    case Kind::backupRunPlan: {
        const auto value = either(P, T);
        // A plan command that names no plan runs them all, exactly like backupRunAll.
        if (!value) {
            return make(App::vornBackup, {"run", "--all"});
        }
        return make(App::vornBackup, {"run", use(*value)});
    }
    case Kind::focusToggleShield: return make(App::vornFocus, {"shield", toggle, "--json"});
    case Kind::focusSyncProjectRules: return make(App::vornFocus, {"sync-rules", "--json"});
    case Kind::taskCompleteTask:
        if (!P) {
            return std::nullopt;
        }
        return make(App::vornTask, {"done", use(*P)});
    case Kind::taskRefreshFromFocus: return make(App::vornTask, {"status", "--json"});
    default: return std::nullopt; // window and overlay kinds, and headless kinds reached only by command file
    }
}

} // namespace

// Trims and lower-cases before comparing, so " Enabled " gives "on" and "0" gives "off". A missing
// payload or an unknown word such as "maybe" gives "toggle", so there is no failure case.
std::string VornSuiteCLIBridge::normalizeToggleAction(const std::optional<std::string> &payload)
{
    const auto value = trimmedValue(payload);
    if (!value) {
        return "toggle";
    }
    const auto word = UnicodeText::lowercased(*value);
    for (const char *on : {"on", "enable", "enabled", "true", "1"}) {
        if (word == on) {
            return "on";
        }
    }
    for (const char *off : {"off", "disable", "disabled", "false", "0"}) {
        if (word == off) {
            return "off";
        }
    }
    return "toggle";
}

std::optional<std::pair<std::string, std::string>>
VornSuiteCLIBridge::parsePathAndSQL(const std::optional<std::string> &payload,
                                    const std::optional<std::string> &targetName)
{
    // Tries three forms in turn: a JSON object, then "path::statement", then the target name as
    // path with the whole payload as statement. A form that does not yield both parts falls
    // through to the next.
    const auto P = trimmedValue(payload);
    if (!P) {
        return std::nullopt;
    }
    // front() is valid here because trimmedValue does not return an empty text.
    if (P->front() == '{') {
        try {
            const auto json = nlohmann::json::parse(*P);
            if (json.is_object()) {
                // "file" is consulted only when "path" is missing or not a string. Trimming
                // happens after that choice, so a blank "path" leaves this form without a result.
                const auto path = trimmedValue(either(jsonString(json, "path"), jsonString(json, "file")));
                const auto sql = trimmedValue(either(jsonString(json, "sql"), jsonString(json, "query")));
                if (path && sql) {
                    return std::pair{*path, *sql};
                }
            }
        } catch (const nlohmann::json::exception &) { // not JSON after all: the other forms may still hold
        }
    }
    // Splits at the first "::", so later ones stay in the statement. "/tmp/a.db::SELECT '1'::int"
    // gives "/tmp/a.db" and "SELECT '1'::int".
    if (const auto separator = P->find("::"); separator != std::string::npos) {
        const auto path = UnicodeText::trimmed(std::string_view(*P).substr(0, separator));
        const auto sql = UnicodeText::trimmed(std::string_view(*P).substr(separator + 2));
        // Only a path splits: "SELECT '1'::int" is a statement with a cast.
        if (!path.empty() && !sql.empty() && fs::path(path).is_absolute()) {
            return std::pair{std::string(path), std::string(sql)};
        }
    }
    if (const auto T = trimmedValue(targetName)) {
        return std::pair{*T, *P};
    }
    return std::nullopt;
}

std::optional<VornSuiteCLIInvocation> VornSuiteCLIBridge::invocation(const VornSuiteCommandEnvelope &envelope)
{
    std::vector<std::string> values;
    auto result = mapping(envelope, values);
    for (const auto &value : values) {
        // One value with a leading dash cancels the whole command, since the called program could
        // read it as an option. Completing a task with payload "--all" thus gives none instead of
        // "done --all". Values were trimmed earlier, so leading blanks do not hide the dash.
        if (!value.empty() && value.front() == '-') {
            return std::nullopt;
        }
    }
    return result;
}

// None covers both an envelope that has no command line and a program whose executable is not
// found, so a caller cannot tell the two apart from the return value.
std::optional<VornSuiteCommandResult> VornSuiteCLIBridge::runCLI(const VornSuiteCommandEnvelope &envelope,
                                                                 const std::vector<fs::path> &extraSearchDirectories,
                                                                 double timeoutSeconds, std::stop_token stop)
{
    const auto command = invocation(envelope);
    if (!command) {
        return std::nullopt;
    }
    const auto executable = VornSuiteCatalog::cliExecutable(command->targetApp, extraSearchDirectories);
    if (!executable) {
        return std::nullopt;
    }
    return runExecutable(*executable, command->arguments, timeoutSeconds, std::move(stop));
}

VornSuiteCommandResult VornSuiteCLIBridge::runRawCLI(VornSuiteApp app, const std::vector<std::string> &arguments,
                                                     const std::vector<fs::path> &extraSearchDirectories,
                                                     double timeoutSeconds)
{
    const auto executable = VornSuiteCatalog::cliExecutable(app, extraSearchDirectories);
    // Unlike runCLI this reports a missing executable as a filled result. 127 is the code that
    // shells use for a command that was not found.
    if (!executable) {
        const std::string name(rawValue(app));
        return {.succeeded = false,
                .exitCode = 127,
                .stderr = name + " CLI binary not found.",
                .transport = VornSuiteCommandTransport::unavailable(),
                .summary = vornText(name + " CLI is not installed.", name + " CLI aracı kurulu değil.")};
    }
    return runExecutable(*executable, arguments, timeoutSeconds);
}

VornSuiteCommandResult VornSuiteCLIBridge::runExecutable(const fs::path &executable,
                                                         const std::vector<std::string> &arguments,
                                                         double timeoutSeconds, std::stop_token stop)
{
    const auto binaryName = executable.filename().string();
    auto cancellation = std::make_shared<VornProcessCancellation>();
    // If stop was requested beforehand, the callback runs right here in the constructor, so the
    // run starts with the cancellation already set. The object must stay alive until the run is
    // over, because its destructor removes the callback.
    const std::stop_callback onStop(stop, [cancellation] { cancellation->cancel(); });

    // A limit past what a nanosecond count holds (or not a number) means none.
    constexpr double longestLimit = 9.0e9;
    // 9.0e9 seconds are 9.0e18 nanoseconds, just below the roughly 9.22e18 of a signed 64-bit
    // count, which leaves some room for adding the clock's current value. Positive infinity fails
    // the comparison and so means no limit.
    const bool limited = !std::isnan(timeoutSeconds) && timeoutSeconds < longestLimit;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (limited) {
        // Limits below one second are raised to one, so 0 and -5 both allow one second rather than
        // expiring at once.
        const auto limit = std::chrono::duration<double>(std::max(timeoutSeconds, 1.0));
        deadline =
            std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
    }
    VornSuiteCommandResult result;
    // Set before the run, so the result names the program even when the run throws.
    result.transport = VornSuiteCommandTransport::cli(binaryName);
    try {
        const auto run = VornProcessRunner::run(
            executable, arguments, {.captureFullStdout = true, .cancellation = cancellation, .deadline = deadline});
        result.stdout = std::string(UnicodeText::trimmed(run.stdoutString()));
        result.stderr = std::string(UnicodeText::trimmed(run.stderrString()));
        result.exitCode = run.exitCode;
        result.succeeded = run.exitCode == 0;
        // Uses the texts trimmed above, so output made of blanks alone counts as empty.
        result.summary = extractSummary(result.stdout, result.stderr, binaryName, run.exitCode);
    } catch (const std::exception &error) {
        // An exception from the runner, for instance, ends as a failed result here and does not
        // reach the caller. -1 then stands in place of an exit code, and the error text fills both
        // stderr and summary.
        result.succeeded = false;
        result.exitCode = -1;
        result.stderr = error.what();
        result.summary = error.what();
    }
    return result;
}

std::string VornSuiteCLIBridge::extractSummary(std::string_view stdoutText, std::string_view stderrText,
                                               std::string_view binaryName, std::int32_t exitCode)
{
    try {
        const auto json = nlohmann::json::parse(stdoutText);
        if (json.is_object()) {
            // The order sets the priority: a non-empty "summary" wins over "error" even when the
            // exit code reports failure. An object with none of these texts goes on to the line
            // rules.
            for (const char *key : {"summary", "message", "error"}) {
                if (const auto value = jsonString(json, key); value && !value->empty()) {
                    return *value;
                }
            }
        } else if (json.is_array()) {
            return std::string(binaryName) + ": " + std::to_string(json.size()) + " item(s)";
        }
    } catch (const nlohmann::json::exception &) { // plain text: the line rules below apply
    }
    // A failed run is best described by its error output, but if that is empty the normal output
    // still serves. Plain output such as "42" also arrives here: it parses as JSON but is neither
    // object nor array.
    const auto text = exitCode != 0 && !stderrText.empty() ? stderrText : stdoutText;
    // Lines end at any of LF, VT, FF, CR, NEL, LS and PS.
    static const std::string_view breaks[] = {"\n", "\v", "\f", "\r", "\u0085", "\u2028", "\u2029"};
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.size();
        // Stays 0 if no line break follows. The marks differ in byte length, so the length is kept
        // along with the position to step over the whole mark.
        std::size_t breakLength = 0;
        for (const auto mark : breaks) {
            // Keeps the earliest mark of all kinds. A mark that is not found gives npos, the
            // largest value, which cannot be below end.
            if (const auto found = text.find(mark, start); found < end) {
                end = found;
                breakLength = mark.size();
            }
        }
        const auto line = text.substr(start, end - start);
        // Blank lines are passed over. This also takes care of CR LF, which counts as two breaks
        // with an empty line between them: "\r\nDone" gives "Done".
        if (line.find_first_not_of(" \t") != std::string_view::npos) {
            return std::string(UnicodeText::trimmed(line));
        }
        // The last line has been examined. Without this exit, start would stay at the end of the
        // text and the loop condition would hold for good.
        if (breakLength == 0) {
            break;
        }
        start = end + breakLength;
    }
    // Reached when the chosen text has no line to show; an exit code of 3 gives "vornram-cli
    // exited with code 3." for that program.
    if (exitCode != 0) {
        return std::string(binaryName) + " exited with code " + std::to_string(exitCode) + ".";
    }
    return std::string(binaryName) + " completed.";
}

} // namespace vorn
