// libFuzzer target over what the AI model catalog reads from outside: a catalog document ('0' in the
// seeds), a synchronisation state ('1') and the check time kept in that state ('2').

#include "VornKit/AI/CatalogTime.h"
#include "VornKit/AI/VornAIModelCatalogDocument.h"
#include "VornKit/AI/VornAIModelSyncMeta.h"
#include "VornKit/Text/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace vorn;

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// A document is refused whole or read into one that writes back and reads again unchanged.
void readDocument(std::string_view bytes)
{
    const auto document = VornAIModelCatalogDocument::decode(bytes);
    if (!document) {
        return;
    }
    require(VornAIModelCatalogDocument::decode(nlohmann::json(*document).dump()) == document);
    for (const auto &model : document->models) {
        // Some model, this one or an earlier one, answers to every id that trimming leaves as it is.
        if (!model.id.empty() && UnicodeText::trimmed(model.id) == model.id) {
            require(document->model(model.id).has_value());
        }
        (void)model.ramFit(16.0);
        (void)document->provider(model.providerId);
    }
    (void)document->filteredModels("ollama", "local", "sql", true, false);
}

void readMeta(std::string_view bytes)
{
    if (const auto meta = VornAIModelSyncMeta::decode(bytes)) {
        require(VornAIModelSyncMeta::decode(meta->encoded()) == meta);
    }
}

// A time that parses formats to a time that parses to the same instant.
void readTime(std::string_view bytes)
{
    if (const auto time = catalogtime::parseISO8601(bytes)) {
        const auto again = catalogtime::parseISO8601(catalogtime::iso8601(*time));
        require(again == time);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: readDocument(bytes); break;
    case 1: readMeta(bytes); break;
    default: readTime(bytes); break;
    }
    return 0;
}
