#include "VornKit/Platform/SystemLog.h"

#include "VornKit/Platform/ProgramInfo.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>
#include <utility>

namespace vorn {
namespace {

int priority(SystemLog::Level level)
{
    switch (level) {
    case SystemLog::Level::debug: return LOG_DEBUG;
    case SystemLog::Level::info: return LOG_INFO;
    case SystemLog::Level::warn: return LOG_WARNING;
    case SystemLog::Level::error: return LOG_ERR;
    }
    return LOG_INFO;
}

struct JournalTarget {
    std::mutex lock;
    std::filesystem::path socket = SystemLog::defaultJournalSocket;
};

// Made on first use, so a logger that writes while the program's statics are set up finds it, and never
// destroyed, so one that writes while they are torn down still does.
JournalTarget &journalTarget()
{
    static auto *target = new JournalTarget;
    return *target;
}

std::filesystem::path currentJournalSocket()
{
    JournalTarget &target = journalTarget();
    std::lock_guard guard(target.lock);
    return target.socket;
}

// One field of the journal's native protocol. A value with a line feed cannot end at the first one,
// so it goes as the name, a line feed, its length in 64-bit little endian and the bytes themselves.
void appendField(std::string &entry, std::string_view name, std::string_view value)
{
    entry += name;
    if (value.find('\n') == std::string_view::npos) {
        entry += '=';
    } else {
        entry += '\n';
        std::uint64_t length = value.size();
        for (int i = 0; i < 8; ++i) {
            entry += static_cast<char>(length & 0xFF);
            length >>= 8;
        }
    }
    entry += value;
    entry += '\n';
}

// False when no journal takes the datagram: no socket there, or an entry too large for one datagram.
bool sendToJournal(const std::string &entry, const std::filesystem::path &socket)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string &path = socket.native();
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ssize_t sent = 0;
    do {
        sent = ::sendto(fd, entry.data(), entry.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&address),
                        sizeof address);
    } while (sent < 0 && errno == EINTR);
    ::close(fd);
    return sent == static_cast<ssize_t>(entry.size());
}

void writeToSyslog(const SystemLog::Record &record)
{
    // openlog keeps the pointer it is given, so the ident must outlive every call, those at exit among them.
    static std::once_flag opened;
    static const std::string *ident = nullptr;
    std::call_once(opened, [] {
        ident = new std::string(ProgramInfo::name());
        ::openlog(ident->c_str(), LOG_PID | LOG_NDELAY, LOG_USER);
    });
    ::syslog(priority(record.level), "[%.*s] [%.*s] %.*s", static_cast<int>(record.subsystem.size()),
             record.subsystem.data(), static_cast<int>(record.category.size()), record.category.data(),
             static_cast<int>(record.message.size()), record.message.data());
}

} // namespace

void SystemLog::write(const Record &record)
{
    std::string entry;
    // The message keeps the category in front, as journalctl shows only the message by default.
    appendField(entry, "MESSAGE", "[" + record.category + "] " + record.message);
    appendField(entry, "PRIORITY", std::to_string(priority(record.level)));
    appendField(entry, "SYSLOG_FACILITY", std::to_string(LOG_USER >> 3));
    appendField(entry, "SYSLOG_IDENTIFIER", ProgramInfo::name());
    appendField(entry, "SUBSYSTEM", record.subsystem);
    appendField(entry, "CATEGORY", record.category);
    if (!sendToJournal(entry, currentJournalSocket())) {
        writeToSyslog(record);
    }
}

void SystemLog::setJournalSocket(std::filesystem::path socket)
{
    JournalTarget &target = journalTarget();
    std::lock_guard guard(target.lock);
    target.socket = std::move(socket);
}

} // namespace vorn
