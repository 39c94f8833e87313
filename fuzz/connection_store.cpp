// libFuzzer target over the connection store's files read from disk: the first input byte picks the
// file ('0' connections, '1' settings, '2' history, '3' snippets in the seeds); the rest is its bytes.

#include "FuzzSupport.h"

#include "VornDBCore/Store/ConnectionStore.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

using namespace vorndb;

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void writeBytes(const std::filesystem::path &file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's content as the models decode it on their own, or none when they refuse it.
template <class Value> std::optional<Value> modelReading(std::string_view bytes)
{
    try {
        return nlohmann::json::parse(bytes).get<Value>();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// A load gives what the models read from the file (the connections without the demo store's), or
// the empty value without touching a file it cannot read; what it gave is saved and loaded back
// unchanged.
template <class Value, class Load, class Save>
void checkFile(const std::filesystem::path &file, std::string_view bytes, const Value &empty, Load load, Save save)
{
    writeBytes(file, bytes);
    const Value loaded = load();
    const auto reading = modelReading<Value>(bytes);
    if (!reading) {
        require(loaded == empty);
        require(readBytes(file) == bytes);
        return;
    }
    if constexpr (std::is_same_v<Value, std::vector<DatabaseConnectionProfile>>) {
        require(loaded.size() <= reading->size());
    } else {
        require(loaded == *reading);
    }
    save(loaded);
    require(load() == loaded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    const auto folder = vorn::fuzz::scratchFolder() / "store";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ConnectionStore store(folder);

    switch (data[0] % 4) {
    case 0:
        checkFile(
            store.connectionsURL(), bytes, std::vector<DatabaseConnectionProfile>{},
            [&] { return store.loadConnections(); }, [&](const auto &value) { store.saveConnections(value); });
        break;
    case 1:
        checkFile(
            store.settingsURL(), bytes, VornDBSettings::defaults(), [&] { return store.loadSettings(); },
            [&](const auto &value) { store.saveSettings(value); });
        break;
    case 2: {
        // Saving redacts secrets; once saved, the history is kept as it is.
        writeBytes(store.historyURL(), bytes);
        const auto loaded = store.loadHistory();
        if (!modelReading<std::vector<QueryHistoryEntry>>(bytes)) {
            require(loaded.empty() && readBytes(store.historyURL()) == bytes);
            break;
        }
        store.saveHistory(loaded, loaded.size());
        const auto redacted = store.loadHistory();
        require(redacted.size() == loaded.size());
        store.saveHistory(redacted, redacted.size());
        require(store.loadHistory() == redacted);
        break;
    }
    default:
        checkFile(
            store.snippetsURL(), bytes, std::vector<SavedSQLSnippet>{}, [&] { return store.loadSnippets(); },
            [&](const auto &value) { store.saveSnippets(value); });
        break;
    }
    return 0;
}
