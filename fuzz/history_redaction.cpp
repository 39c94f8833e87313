// libFuzzer target over the history's secret redaction: the first input byte picks the engine, the rest
// is the statement, then after a NUL byte the error message it drew.

#include "VornDBCore/Store/SecretRedactor.h"
#include "VornKit/Text/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace vorndb;

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

// Any text is redacted without failing; what is kept comes back unchanged from another pass (the
// studio saves its history again after every statement), and valid UTF-8 stays valid, so the history
// file can always be written.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    static constexpr DatabaseEngine engines[] = {DatabaseEngine::sqlite, DatabaseEngine::postgresql,
                                                 DatabaseEngine::mysql, DatabaseEngine::duckdb, DatabaseEngine::redis};
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    QueryHistoryEntry entry;
    entry.engine = engines[data[0] % std::size(engines)];
    const std::size_t split = text.find('\0');
    entry.sql = std::string(text.substr(0, split));
    if (split != std::string_view::npos) {
        entry.errorMessage = std::string(text.substr(split + 1));
    }

    const QueryHistoryEntry kept = SecretRedactor::redacted(entry);
    // A kept statement is kept as it is. A kept message may lose more on a second pass (its echoes of the
    // statement are gone with the statement's literals), never less.
    const QueryHistoryEntry again = SecretRedactor::redacted(kept);
    require(again.sql == kept.sql && again.engine == kept.engine);
    require(again.errorMessage.has_value() == kept.errorMessage.has_value());
    require(!vorn::utf8::isValid(entry.sql) || vorn::utf8::isValid(kept.sql));
    require(!entry.errorMessage || !vorn::utf8::isValid(*entry.errorMessage) ||
            vorn::utf8::isValid(*kept.errorMessage));
    return 0;
}
