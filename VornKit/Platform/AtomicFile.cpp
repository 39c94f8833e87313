/*
 * Replaces files by way of a temporary file in the target's folder, and reads files back under two
 * different contracts. write hands its bytes to writeInPieces, which creates, fills, flushes,
 * closes and renames in that order, while TempFile's destructor cleans up when a step throws.
 * readRegular turns every refusal into an empty result, whereas readAll tells an absent file from
 * one that fails to read.
 */
#include "VornKit/Platform/AtomicFile.h"

#include "VornKit/Platform/IOProbe.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vorn {
namespace {

[[noreturn]] void throwErrno(int code, const std::string &what)
{
    throw std::system_error(code, std::generic_category(), what);
}

// Owns the descriptor and the name of the temporary file. Until release() is called, destruction
// closes the one and deletes the other, so an exception anywhere in between leaves no stray file.
class TempFile {
public:
    TempFile(const std::filesystem::path &target, mode_t mode)
    {
        std::string pattern = target.string() + ".tmp-XXXXXX";
        // mkostemp writes the chosen name over the six X characters in place, so pattern holds the
        // real path afterwards. Being in the target's folder keeps the later rename within one
        // file system.
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) {
            throwErrno(errno, "cannot create a temporary file beside " + target.string());
        }
        path_ = pattern;
        // mkostemp creates 0600; set the final mode before any byte is written.
        if (::fchmod(fd_, mode) != 0) {
            // errno is saved first because the close and unlink in discard can overwrite it.
            // discard is called by hand since a destructor does not run for an object whose
            // constructor throws.
            const int code = errno;
            discard();
            throwErrno(code, "cannot set the mode of " + path_);
        }
    }
    ~TempFile() { discard(); }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    int fd() const { return fd_; }
    const std::string &path() const { return path_; }

    void closeFile()
    {
        if (fd_ >= 0) {
            const int result = ::close(fd_);
            // Cleared before the result is checked, so a failed close is not repeated by the
            // destructor on a number that may already belong to another file.
            fd_ = -1;
            if (result != 0) {
                throwErrno(errno, "cannot close " + path_);
            }
        }
    }
    // Called after the rename: with the path empty, discard has nothing left to delete.
    void release() { path_.clear(); }

private:
    void discard()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (!path_.empty()) {
            ::unlink(path_.c_str());
            path_.clear();
        }
    }

    int fd_ = -1;
    std::string path_;
};

void writeAll(int fd, std::string_view bytes, const std::string &path)
{
    // write may take fewer bytes than offered, so the loop drops what was taken and offers the
    // rest. An interrupted call is simply repeated.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno(errno, "cannot write " + path);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

} // namespace

void AtomicFile::write(const std::filesystem::path &path, std::string_view bytes, mode_t mode)
{
    writeInPieces(path, [bytes](const Append &append) { append(bytes); }, mode);
}

void AtomicFile::writeInPieces(const std::filesystem::path &path, const std::function<void(const Append &)> &produce,
                               mode_t mode)
{
    IOProbe::report(IOProbe::Kind::fileWrite, path.native());
    TempFile temp(path, mode);
    produce([&temp](std::string_view piece) { writeAll(temp.fd(), piece, temp.path()); });
    // The flush comes before the rename so that the target's name does not point at content that
    // has not reached the disk yet.
    if (::fsync(temp.fd()) != 0) {
        throwErrno(errno, "cannot flush " + temp.path());
    }
    temp.closeFile();
    if (::rename(temp.path().c_str(), path.c_str()) != 0) {
        throwErrno(errno, "cannot replace " + path.string());
    }
    temp.release();
}

void AtomicFile::createDirectories(const std::filesystem::path &folder, mode_t mode)
{
    IOProbe::report(IOProbe::Kind::fileWrite, folder.native());
    std::filesystem::path current;
    for (const auto &part : folder) {
        current /= part;
        // For "a/b/c" this tries "a", "a/b" and "a/b/c" in turn. EEXIST also comes back when a
        // plain file has the name, which is why the finished path is checked with stat below.
        if (::mkdir(current.c_str(), mode) != 0 && errno != EEXIST) {
            throwErrno(errno, "cannot create " + current.string());
        }
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throwErrno(ENOTDIR, "not a folder: " + folder.string());
    }
}

std::optional<std::string> AtomicFile::readRegular(const std::filesystem::path &path, std::size_t limit)
{
    IOProbe::report(IOProbe::Kind::fileRead, path.native());
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        return std::nullopt;
    }
    std::optional<std::string> result;
    struct stat info {};
    // The check runs on the open descriptor, not the path, so it describes the very file that is
    // read even if the name is given to another one meanwhile.
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= limit) {
        std::string bytes;
        char buffer[8192];
        for (;;) {
            const auto count = ::read(descriptor, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            // The size is checked again while reading because the file can grow after fstat.
            // Exactly limit bytes still pass; only a clean end of file sets the result, so an
            // error or one byte too many returns nothing.
            if (count <= 0 || bytes.size() + static_cast<std::size_t>(count) > limit) {
                if (count == 0) {
                    result = std::move(bytes);
                }
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
    }
    ::close(descriptor);
    return result;
}

AtomicFile::ReadOutcome AtomicFile::readAll(const std::filesystem::path &path, std::string &bytes)
{
    IOProbe::report(IOProbe::Kind::fileRead, path.native());
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::missing : ReadOutcome::unreadable;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            ::close(descriptor);
            return count == 0 ? ReadOutcome::read : ReadOutcome::unreadable;
        }
        // Appends, so the caller's earlier content stays in front, and bytes read before a failure
        // remain there when the outcome is unreadable.
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
}

} // namespace vorn
