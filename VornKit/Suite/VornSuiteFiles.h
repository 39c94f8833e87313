#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The files suite programs share: any program of the user (or anything else that can write there) may
// have put them, so each is checked before it is believed.
class VornSuiteFiles {
public:
    // $XDG_DATA_HOME/HalvanOn/SuiteTelemetry, read on every call.
    static std::filesystem::path telemetryDirectory();

    // Creates the folder (0700, with missing parents) and answers whether it is ours to use: a real
    // folder, not a link, owned by this user; a folder of ours with a wider mode is narrowed to 0700.
    static bool preparePrivateDirectory(const std::filesystem::path &folder);
    // The same checks without creating or changing anything.
    static bool isPrivateDirectory(const std::filesystem::path &folder);

    enum class ReadOutcome : std::uint8_t { read, missing, refused };
    struct Read {
        ReadOutcome outcome = ReadOutcome::missing;
        std::string bytes{};
    };
    // Opens without following a link and believes only a regular file of this user that neither group
    // nor others may write, of at most `limit` bytes.
    static Read readOwnFile(const std::filesystem::path &file, std::size_t limit = 1 << 20);
    // Writes whole and atomically with mode 0600.
    static bool writeOwnFile(const std::filesystem::path &file, std::string_view bytes);
    // Removes an entry of its own folder, which is opened without following a link and must be ours,
    // so a link put in the folder's place cannot aim the removal elsewhere.
    static bool removeOwnFile(const std::filesystem::path &file);

    // A live process: greater than 0, and signal 0 to it succeeds or is refused for lack of permission.
    static bool isPIDAlive(std::int64_t pid);
    // Within `maxAgeSeconds` of `now` in either direction.
    static bool isRecent(std::chrono::system_clock::time_point timestamp, std::chrono::system_clock::time_point now,
                         double maxAgeSeconds);
};

} // namespace vorn
