/*
 * Checks, reads, writes and removes files in folders that other programs can also reach, and
 * judges whether a process or a timestamp is still current. Failures come back as false or as a
 * read outcome, with exceptions from the atomic writer turned into false. Reading and removing
 * first open the object and then check the descriptor, so the thing checked is the thing used even
 * if its name is pointed elsewhere meanwhile.
 */
#include "VornKit/Suite/VornSuiteFiles.h"

#include "VornKit/Platform/AtomicFile.h"
#include "VornKit/Platform/IOProbe.h"
#include "VornKit/Platform/XdgPaths.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>

namespace vorn {

namespace fs = std::filesystem;

fs::path VornSuiteFiles::telemetryDirectory()
{
    return XdgPaths::suiteDataDirectory() / "SuiteTelemetry";
}

bool VornSuiteFiles::isPrivateDirectory(const fs::path &folder)
{
    // lstat describes a link itself and not its target, so a link to a real folder fails S_ISDIR.
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool VornSuiteFiles::preparePrivateDirectory(const fs::path &folder)
{
    try {
        AtomicFile::createDirectories(folder, 0700);
    } catch (const std::exception &) {
        return false;
    }
    // Checked after creation, because the name may already have existed as a link or as another
    // user's folder.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        return false;
    }
    // The mask includes the set-id and sticky bits, so 0755, 02700 and even 0500 all differ from
    // 0700 and are reset.
    return (info.st_mode & 07777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

VornSuiteFiles::Read VornSuiteFiles::readOwnFile(const fs::path &file, std::size_t limit)
{
    IOProbe::report(IOProbe::Kind::fileRead, file.native());
    // Non-blocking, so that a pipe put in the file's place cannot hold the reader.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        // ELOOP, which O_NOFOLLOW gives for a link, and EACCES count as refused, so callers can
        // tell them from a file that is not there.
        return {errno == ENOENT || errno == ENOTDIR ? ReadOutcome::missing : ReadOutcome::refused, {}};
    }
    // Starts as refused, so only a complete read changes the outcome.
    Read result{ReadOutcome::refused, {}};
    struct stat info {};
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && static_cast<std::size_t>(info.st_size) <= limit) {
        std::string bytes;
        char buffer[8192];
        bool failed = false;
        for (;;) {
            const auto count = ::read(descriptor, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                failed = true;
                break;
            }
            if (count == 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(count));
            // The file may grow after fstat, so the limit is enforced again on the bytes really
            // read. Exactly `limit` bytes still pass.
            if (bytes.size() > limit) {
                failed = true;
                break;
            }
        }
        if (!failed) {
            // An empty file ends up here too, as read with no bytes.
            result = {ReadOutcome::read, std::move(bytes)};
        }
    }
    ::close(descriptor);
    return result;
}

bool VornSuiteFiles::writeOwnFile(const fs::path &file, std::string_view bytes)
{
    try {
        AtomicFile::write(file, bytes, 0600);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool VornSuiteFiles::removeOwnFile(const fs::path &file)
{
    // A bare file name has an empty parent path, so this open fails and the answer is false.
    const int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    struct stat info {};
    // The owner is checked before unlinkat runs, and unlinkat works from the open folder. Flag 0
    // means a subdirectory is not removed, and a link is removed itself, not its target.
    const bool removed = ::fstat(folder, &info) == 0 && info.st_uid == ::geteuid() &&
                         ::unlinkat(folder, file.filename().c_str(), 0) == 0;
    ::close(folder);
    return removed;
}

bool VornSuiteFiles::isPIDAlive(std::int64_t pid)
{
    // kill gives 0 and negative numbers a group meaning, and a large value would wrap in the cast:
    // 4294967297 would become 1 with a 32-bit pid_t.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool VornSuiteFiles::isRecent(std::chrono::system_clock::time_point timestamp,
                              std::chrono::system_clock::time_point now, double maxAgeSeconds)
{
    if (std::isnan(maxAgeSeconds)) {
        return false;
    }
    // Negative for a timestamp ahead of now. With a limit of 5, one 3 seconds ahead gives -3 and
    // passes, while one 6 seconds old does not.
    const double age = std::chrono::duration<double>(now - timestamp).count();
    return std::fabs(age) <= maxAgeSeconds;
}

} // namespace vorn
