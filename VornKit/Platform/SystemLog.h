#pragma once

#include <filesystem>
#include <string>

namespace vorn {

// The second sink of every log entry. Where journald listens, an entry goes to it in its native form
// with the writer's SUBSYSTEM and CATEGORY as fields of their own, so
// `journalctl SUBSYSTEM=com.halvanon.vorndb` shows one logger's entries; elsewhere syslog(3) gets it
// with both at the start of the text.
class SystemLog {
public:
    enum class Level { debug, info, warn, error };

    struct Record {
        Level level = Level::info;
        std::string subsystem;
        std::string category;
        std::string message;
    };

    static constexpr const char *defaultJournalSocket = "/run/systemd/journal/socket";

    // A system log that takes nothing is not reported.
    static void write(const Record &record);
    // Where the journal's native socket is looked for; tests point it at a socket of their own.
    static void setJournalSocket(std::filesystem::path socket);
};

} // namespace vorn
