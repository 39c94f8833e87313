#include "FuzzSupport.h"

#include "VornKit/Localization/LoadedLanguageCatalog.h"
#include "VornKit/Localization/VornLocalizationPack.h"
#include "VornKit/Localization/VornLocalizationStore.h"
#include "VornKit/Platform/LzfseDecoder.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

// A text the template fits: its fixed pieces with a value in every placeholder.
std::string fittingText(const vorn::CompiledTemplate &compiled)
{
    std::string text;
    for (std::size_t i = 0; i < compiled.sourceLiterals.size(); ++i) {
        if (i > 0) {
            text += "value " + std::to_string(i);
        }
        text += compiled.sourceLiterals[i];
    }
    return text;
}

} // namespace

// The input is a pack file found in a search folder and loaded as the override pack. Reading either
// way gives a catalog or one of the documented errors, and every text the catalog holds can be
// looked up.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto folder = vorn::fuzz::scratchFolder() / "packs";
    const auto file = folder / "de.json";
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }

    vorn::VornLocalizationStore store({folder});
    const vorn::LoadedLanguageCatalog catalog = store.loadCatalogFromDisk("de");
    for (const auto &[key, value] : catalog.strings()) {
        catalog.lookup(key, key);
    }
    for (const auto *index : {&catalog.byPrefix(), &catalog.bySuffix()}) {
        for (const auto &[affix, templates] : *index) {
            for (const auto &compiled : templates) {
                catalog.lookup(std::nullopt, fittingText(compiled));
                catalog.lookup(std::nullopt, affix);
            }
        }
    }

    try {
        store.loadJSONPack(file);
        store.string("Connect", "Connect", "Bağlan", vorn::VornLanguage::de);
    } catch (const std::filesystem::filesystem_error &) {
    } catch (const vorn::LzfseError &) {
    } catch (const vorn::VornLocalizationPackError &) {
    }
    return 0;
}
