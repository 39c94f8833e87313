/*
 * Turns log calls into JSON lines and reads them back. An entry is redacted, stamped and encoded
 * on the calling thread, then queued to the writer together with its system log record. Reading
 * and clearing first settle the writer, then work on the files directly. Loggers come from a
 * registry that keeps one per name, or are built directly with their own folder and limits.
 * Failures while logging end up on standard error.
 */
#include "VornKit/Foundation/VornAppLogger.h"

#include "VornKit/Foundation/SecureRandom.h"
#include "VornKit/Foundation/VornChildReaper.h"
#include "VornKit/Foundation/VornLogWriter.h"
#include "VornKit/Platform/AtomicFile.h"
#include "VornKit/Platform/IOProbe.h"
#include "VornKit/Platform/SystemLog.h"
#include "VornKit/Platform/XdgPaths.h"
#include "VornKit/Text/ISO8601.h"
#include "VornKit/Text/Utf8.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char **environ;

namespace vorn {
namespace fs = std::filesystem;

namespace {

// Lower case by Unicode rules (not the C locale), then every space becomes "-".
std::string slug(const std::string &appName)
{
    // "My App" becomes "my-app", which gives the file my-app.log and the subsystem
    // com.halvanon.my-app.
    std::string lower;
    icu::UnicodeString::fromUTF8(appName).toLower(icu::Locale::getRoot()).toUTF8String(lower);
    for (char &c : lower) {
        if (c == ' ') {
            c = '-';
        }
    }
    return lower;
}

std::string newUuid()
{
    try {
        return randomUUIDText();
    } catch (const std::system_error &) { // a log line is not worth failing over
        // Each call of the device supplies one byte, its higher bits dropped by the cast. The
        // marking comes last because filling would overwrite it.
        UUIDBytes bytes{};
        std::random_device device;
        for (auto &byte : bytes) {
            byte = static_cast<std::uint8_t>(device());
        }
        markRandomUUID(bytes);
        return uuidText(bytes);
    }
}

std::string isoTimestamp(std::chrono::system_clock::time_point moment)
{
    // Rounding down keeps the stamp from lying ahead of the moment it records.
    return iso8601Text(std::chrono::floor<std::chrono::milliseconds>(moment), ISO8601Fraction::milliseconds);
}

SystemLog::Level systemLevel(VornLogLevel level)
{
    switch (level) {
    case VornLogLevel::debug: return SystemLog::Level::debug;
    case VornLogLevel::info: return SystemLog::Level::info;
    case VornLogLevel::warn:
    case VornLogLevel::error: return SystemLog::Level::error;
    }
    // Reached only by a value outside the enumerators, since the switch has no default.
    return SystemLog::Level::info;
}

// Compact, keys sorted (nlohmann's objects are ordered maps), non-ASCII kept as it is, and every "/"
// written as "\/" so the files match those of the suite's other programs. Outside strings a JSON
// line has no "/", and inside one "/" is never part of an escape, so a plain replacement is exact.
std::string encodeLine(const VornLogEntry &entry)
{
    const nlohmann::json json = entry;
    // Without the replace handler, dump throws on invalid UTF-8 and the entry would be lost. An
    // indent of -1 keeps the object on one line, and line feeds in a message are escaped, so
    // recentEntries can split the file at '\n'.
    const std::string compact = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string line;
    line.reserve(compact.size() + 8);
    for (char c : compact) {
        if (c == '/') {
            line += '\\';
        }
        line += c;
    }
    line += '\n';
    return line;
}

VornAppVersion defaultVersion()
{
    return VornAppVersion::current("1.0.0", "100");
}

} // namespace

VornAppLogger &VornAppLogger::shared(const std::string &appName, VersionProvider versionProvider)
{
    static std::mutex registryLock;
    // Never shrinks, and outlives every static: a line logged while the program ends still has a logger.
    static auto *registry = new std::map<std::string, std::unique_ptr<VornAppLogger>>;
    // Held across both lookup and construction, so two threads asking for a new name get the same
    // logger. The reference stays valid after the lock is released, because entries are never
    // removed and the map owns loggers by pointer.
    std::lock_guard guard(registryLock);
    auto &logger = (*registry)[appName];
    if (!logger) {
        logger = std::make_unique<VornAppLogger>(appName, std::nullopt, defaultMaxFileBytes, defaultMaxRotatedFiles,
                                                 std::move(versionProvider));
        logger->writer_->keepUntilExit();
    }
    return *logger;
}

// Limits are raised to a usable minimum instead of being refused: a file size of 0 becomes 4096
// and a rotated count of -3 becomes 1. An empty provider is replaced, so log can call it
// unchecked.
VornAppLogger::VornAppLogger(std::string appName, std::optional<fs::path> directory, std::uint64_t maxFileBytes,
                             int maxRotatedFiles, VersionProvider versionProvider)
    : appName_(std::move(appName)), maxFileBytes_(maxFileBytes <= 4096 ? 4096 : maxFileBytes),
      maxRotatedFiles_(maxRotatedFiles < 2 ? 1 : maxRotatedFiles),
      versionProvider_(versionProvider ? std::move(versionProvider) : VersionProvider(defaultVersion))
{
    // The parameter appName has been moved from by now; only the member still holds the name.
    logDirectoryURL_ = directory ? *directory : XdgPaths::suiteDataDirectory() / appName_ / "logs";
    const std::string fileSlug = slug(appName_);
    currentLogFileURL_ = logDirectoryURL_ / (fileSlug + ".log");
    systemLogSubsystem_ = "com.halvanon." + fileSlug;
    // The callback captures this, so the logger must stay at its address. writer_ is the last
    // member and is therefore destroyed first, while appName_ is still there for a failure report.
    writer_ = std::make_unique<VornLogWriter>(logDirectoryURL_, currentLogFileURL_, maxFileBytes_, maxRotatedFiles_,
                                              [this](std::string_view reason) { reportWriteFailure(reason); });
}

// Defined here because VornLogWriter is only forward declared in the header, and unique_ptr needs
// the complete type to delete it.
VornAppLogger::~VornAppLogger() = default;

void VornAppLogger::log(VornLogLevel level, std::string_view category, std::string_view message)
{
    try {
        const VornAppVersion version = versionProvider_();
        VornLogEntry entry;
        // Redaction happens before anything is queued; both the encoded line and the system log
        // record take their text from this field.
        entry.message = redactSecrets(message);
        entry.timestamp = isoTimestamp(std::chrono::system_clock::now());
        entry.id = newUuid();
        entry.level = level;
        entry.category = std::string(category);
        entry.version = version.shortVersion;
        entry.build = version.buildNumber;
        writer_->enqueue(encodeLine(entry), {systemLevel(level), systemLogSubsystem_, entry.category, entry.message});
    } catch (const std::exception &failure) {
        // Catches what the version provider throws too, so a faulty provider costs the entry and
        // not the caller.
        reportWriteFailure(failure.what());
    } catch (...) {
        reportWriteFailure("unknown error");
    }
}

void VornAppLogger::flush()
{
    writer_->flush();
}

void VornAppLogger::reportWriteFailure(std::string_view reason) const
{
    const std::string line = "[VornAppLogger:" + appName_ + "] write failed: " + std::string(reason) + "\n";
    // Written straight to standard error, since logging the failure would go through the same path
    // again. One call for the whole line keeps reports from several threads from mixing.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::vector<VornLogEntry> VornAppLogger::recentEntries(int limit, VornLogLevel minimumLevel) const
{
    std::vector<VornLogEntry> entries;
    if (limit <= 0) {
        return entries;
    }
    // Kept in a named variable so that it lives until the function returns; an unnamed result
    // would be gone before the file is opened.
    const auto settled = writer_->settled();
    IOProbe::report(IOProbe::Kind::fileRead, currentLogFileURL_.native());
    std::ifstream file(currentLogFileURL_, std::ios::binary);
    if (!file) {
        return entries;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    const std::string text = std::move(contents).str();
    std::size_t end = text.size();
    while (end > 0) {
        // Lines are taken from the end backwards. For "a\nb\n" the first round finds an empty
        // piece after the last line feed, the second "b", the third "a", and then end is 0. The
        // loop condition keeps end - 1 from wrapping.
        const std::size_t newline = text.rfind('\n', end - 1);
        const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
        const std::string_view line(text.data() + begin, end - begin);
        end = newline == std::string::npos ? 0 : newline;
        // A write cut short by a crash can tear one line inside a character; only that line is lost.
        if (line.empty() || !utf8::isValid(line)) {
            continue;
        }
        // With exceptions turned off, malformed text yields a discarded value. Valid JSON that
        // does not fit an entry throws in the conversion below, and both cases skip just that
        // line.
        const auto json = nlohmann::json::parse(line, nullptr, false);
        if (json.is_discarded()) {
            continue;
        }
        try {
            auto entry = json.get<VornLogEntry>();
            // Relies on the level enumerators being declared in rising order of severity.
            if (entry.level < minimumLevel) {
                continue;
            }
            entries.push_back(std::move(entry));
        } catch (const nlohmann::json::exception &) {
            continue;
        }
        // Counted after filtering, so entries below the minimum level do not use up the limit.
        if (entries.size() == static_cast<std::size_t>(limit)) {
            break;
        }
    }
    return entries;
}

std::string VornAppLogger::exportPlainText(int limit, VornLogLevel minimumLevel) const
{
    const auto entries = recentEntries(limit, minimumLevel);
    std::string text;
    // recentEntries returns the newest first; walking it in reverse puts the oldest on top. A
    // version 1.0.0 with build 100 prints as [v1.0.0#100].
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (!text.empty()) {
            text += '\n';
        }
        text += fmt::format("[{}] [{}] [v{}#{}] [{}] {}", entry->timestamp, label(entry->level), entry->version,
                            entry->build, entry->category, entry->message);
    }
    return text;
}

void VornAppLogger::clear()
{
    const auto settled = writer_->settled();
    IOProbe::report(IOProbe::Kind::fileWrite, currentLogFileURL_.native());
    std::error_code error;
    // A missing file is no error here, and other failures are ignored, so one file that cannot be
    // deleted does not keep the rest from being removed.
    fs::remove(currentLogFileURL_, error);
    for (int number = 1; number <= maxRotatedFiles_; ++number) {
        fs::remove(writer_->rotatedFile(number), error);
    }
}

// The file manager cannot be asked to select one file the way xdg-open works, so the folder is opened.
void VornAppLogger::revealInFinder() const
{
    try {
        AtomicFile::createDirectories(logDirectoryURL_, 0700);
    } catch (const std::exception &) {
        // opening may still work, or fail silently below
    }
    std::error_code error;
    const std::string folder = fs::absolute(logDirectoryURL_, error).string(); // never read as an option
    if (error) {
        return;
    }
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return;
    }
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // Detaches the child from the program's terminal: it cannot take input from it or print
        // into its output.
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
    // The array borrows the buffer of folder, which must stay unchanged until the spawn returns.
    std::array<char *, 3> argv = {const_cast<char *>("xdg-open"), const_cast<char *>(folder.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself; pid is meaningful only when that is 0.
    if (spawned != 0) {
        return;
    }
    // The caller does not wait for the file manager, but the child is still reaped.
    VornChildReaper::reap(pid);
}

} // namespace vorn
