#pragma once

#include "VornKit/Foundation/VornAppVersion.h"
#include "VornKit/Foundation/VornLogEntry.h"
#include "VornKit/Foundation/VornLogLevel.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class VornLogWriter;

// One logger per program name: JSON lines in a size-rotated file, every entry mirrored to the
// system log, secrets in messages redacted before either sink sees them. A caller only queues the
// entry: both sinks are written by the logger's own thread, in order.
class VornAppLogger final {
public:
    using VersionProvider = std::function<VornAppVersion()>; // called from any thread, once per entry

    static constexpr std::uint64_t defaultMaxFileBytes = 2'097'152;
    static constexpr int defaultMaxRotatedFiles = 5;

    // The process-wide logger for this exact name; a provider given for a name already registered is ignored.
    // It lives until the process ends, and what it has queued is written on exit and on a crash signal.
    static VornAppLogger &shared(const std::string &appName, VersionProvider versionProvider = {});

    // No folder means <suite data folder>/<appName>/logs. Touches nothing on disk.
    VornAppLogger(std::string appName, std::optional<std::filesystem::path> directory, std::uint64_t maxFileBytes,
                  int maxRotatedFiles, VersionProvider versionProvider);
    // Writes what is queued first.
    ~VornAppLogger();
    VornAppLogger(const VornAppLogger &) = delete;
    VornAppLogger &operator=(const VornAppLogger &) = delete;

    const std::string &appName() const { return appName_; }
    const std::filesystem::path &logDirectoryURL() const { return logDirectoryURL_; }
    const std::filesystem::path &currentLogFileURL() const { return currentLogFileURL_; }
    std::uint64_t maxFileBytes() const { return maxFileBytes_; }
    int maxRotatedFiles() const { return maxRotatedFiles_; }
    // "com.halvanon." and the file-name slug: names this logger's entries in the system log.
    const std::string &systemLogSubsystem() const { return systemLogSubsystem_; }

    // Never fails towards the caller and never waits for the disk; a lost entry is reported on standard error.
    void log(VornLogLevel level, std::string_view category, std::string_view message);
    void debug(std::string_view message, std::string_view category) { log(VornLogLevel::debug, category, message); }
    void info(std::string_view message, std::string_view category) { log(VornLogLevel::info, category, message); }
    void warn(std::string_view message, std::string_view category) { log(VornLogLevel::warn, category, message); }
    void error(std::string_view message, std::string_view category) { log(VornLogLevel::error, category, message); }

    static std::string redactSecrets(std::string_view text);

    // Returns once every entry logged before the call is written.
    void flush();
    // Entries of the current file only, newest first, every entry logged before the call among them. A limit of 0 or
    // less gives none.
    std::vector<VornLogEntry> recentEntries(int limit, VornLogLevel minimumLevel) const;
    // The same entries oldest first, one line each, joined by line feeds.
    std::string exportPlainText(int limit, VornLogLevel minimumLevel) const;
    // Deletes the current and the rotated files; the folder stays.
    void clear();
    // Opens the log folder in the file manager without waiting for it; failures are silent.
    void revealInFinder() const;

private:
    void reportWriteFailure(std::string_view reason) const;

    std::string appName_;
    std::filesystem::path logDirectoryURL_;
    std::filesystem::path currentLogFileURL_;
    std::uint64_t maxFileBytes_;
    int maxRotatedFiles_;
    std::string systemLogSubsystem_;
    VersionProvider versionProvider_;
    std::unique_ptr<VornLogWriter> writer_;
};

} // namespace vorn
