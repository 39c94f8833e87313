#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Platform/ProgramInfo.h"
#include "VornKit/Platform/SystemLog.h"
#include "support/TestSupport.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using vorn::SystemLog;
using vorn::VornAppLogger;
using vorn::VornAppVersion;
using vorn::VornLogLevel;
using vorn::test::TempDir;

namespace {

// A datagram socket standing where the journal listens, for as long as it lives.
class FakeJournal {
public:
    explicit FakeJournal(std::filesystem::path path) : path_(std::move(path))
    {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        SystemLog::setJournalSocket(path_);
    }
    ~FakeJournal()
    {
        SystemLog::setJournalSocket(SystemLog::defaultJournalSocket);
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FakeJournal(const FakeJournal &) = delete;
    FakeJournal &operator=(const FakeJournal &) = delete;

    bool isBound() const { return bound_; }

    // The writer's send has returned, so its datagram is queued already; none waiting gives nothing.
    std::optional<std::string> take() const
    {
        std::string buffer(1 << 20, '\0');
        const ssize_t count = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (count < 0) {
            return std::nullopt;
        }
        buffer.resize(static_cast<std::size_t>(count));
        return buffer;
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool bound_ = false;
};

// The fields of one entry of the journal's native protocol, read the way the journal reads them.
std::optional<std::map<std::string, std::string>> journalFields(std::string_view entry)
{
    std::map<std::string, std::string> fields;
    while (!entry.empty()) {
        const std::size_t lineEnd = entry.find('\n');
        if (lineEnd == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view line = entry.substr(0, lineEnd);
        entry.remove_prefix(lineEnd + 1);
        if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
            fields[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
            continue;
        }
        if (entry.size() < 8) {
            return std::nullopt;
        }
        std::uint64_t length = 0;
        for (int i = 7; i >= 0; --i) {
            length = (length << 8) | static_cast<unsigned char>(entry[static_cast<std::size_t>(i)]);
        }
        entry.remove_prefix(8);
        if (entry.size() <= length || entry[length] != '\n') {
            return std::nullopt;
        }
        fields[std::string(line)] = std::string(entry.substr(0, length));
        entry.remove_prefix(length + 1);
    }
    return fields;
}

} // namespace

TEST(VornAppLoggerSystemLog, EachEntryCarriesItsLoggersSubsystemAndCategoryAsFields)
{
    TempDir dir;
    const FakeJournal journal(dir / "journal");
    ASSERT_TRUE(journal.isBound());
    struct Row {
        const char *appName;
        VornLogLevel level;
        const char *category;
        std::string message;
        const char *subsystem;
        const char *priority;
        std::string shownMessage;
    };
    const Row rows[] = {
        {"Vorn DB", VornLogLevel::info, "lifecycle", "started", "com.halvanon.vorn-db", "6", "[lifecycle] started"},
        {"VornDB", VornLogLevel::debug, "sql", "two\nlines", "com.halvanon.vorndb", "7", "[sql] two\nlines"},
        {"VornDB", VornLogLevel::warn, "a=b", "x", "com.halvanon.vorndb", "3", "[a=b] x"},
        {"Çizim Aracı", VornLogLevel::error, "io", std::string("nul\0byte", 8), "com.halvanon.çizim-aracı", "3",
         std::string("[io] nul\0byte", 13)},
        {"VornDB", VornLogLevel::info, "net", "password=hunter2", "com.halvanon.vorndb", "6",
         "[net] password=[REDACTED]"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.shownMessage);
        VornAppLogger logger(row.appName, dir / "logs", 4096, 2, [] { return VornAppVersion("1.2.3", "45"); });
        logger.log(row.level, row.category, row.message);
        logger.flush();
        const auto entry = journal.take();
        ASSERT_TRUE(entry) << "nothing reached the journal";
        const auto fields = journalFields(*entry);
        ASSERT_TRUE(fields) << "not an entry of the journal's protocol";
        const std::map<std::string, std::string> expected = {
            {"MESSAGE", row.shownMessage}, {"PRIORITY", row.priority},
            {"SYSLOG_FACILITY", "1"},      {"SYSLOG_IDENTIFIER", vorn::ProgramInfo::name()},
            {"SUBSYSTEM", row.subsystem},  {"CATEGORY", row.category},
        };
        EXPECT_EQ(*fields, expected);
        EXPECT_EQ(fields->at("SUBSYSTEM"), logger.systemLogSubsystem());
        EXPECT_FALSE(journal.take()) << "one entry gave more than one datagram";
    }
}
