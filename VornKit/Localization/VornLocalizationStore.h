#pragma once

#include "VornKit/Localization/VornLanguage.h"
#include "VornKit/Localization/LoadedLanguageCatalog.h"
#include "VornKit/Localization/TextTable.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The language packs of every language but English and Turkish: found in an ordered list of folders,
// merged per language, cached for the life of the process, and an optional override pack on top.
class VornLocalizationStore {
public:
    explicit VornLocalizationStore(std::vector<std::filesystem::path> searchDirectories = {});
    VornLocalizationStore(const VornLocalizationStore &) = delete;
    VornLocalizationStore &operator=(const VornLocalizationStore &) = delete;

    // The process-wide store behind vornText.
    static VornLocalizationStore &shared();

    // The suite's packs (data home/HalvanOn/Localizations) and the user's own ones (…/Custom).
    static std::filesystem::path sharedSuiteLocalizationsDirectory();
    static std::filesystem::path customLanguagePacksDirectory();

    // A folder searched before every other one; clears the catalog cache.
    void registerSearchDirectory(const std::filesystem::path &directory);
    // Replaces the override pack with the file's translations. Throws std::filesystem::filesystem_error,
    // LzfseError or VornLocalizationPackError and keeps the previous overrides then.
    void loadJSONPack(const std::filesystem::path &file);
    void clearCustomPack();
    void reloadCatalogs();
    void preloadIfNeeded(VornLanguage language);

    // The text function's steps on this store.
    std::string resolve(std::optional<std::string_view> key, std::string_view en, std::string_view tr,
                        VornLanguage language);
    std::string string(std::string_view key, std::string_view en, std::string_view tr, VornLanguage language);

    // Kit internals.
    std::shared_ptr<const LoadedLanguageCatalog> catalog(VornLanguage language);
    LoadedLanguageCatalog loadCatalogFromDisk(std::string_view code) const;
    std::vector<std::filesystem::path> candidateDirectories() const;
    std::optional<std::string> customOverride(std::optional<std::string_view> key, std::string_view en) const;

private:
    mutable std::mutex lock_; // guards the three fields below; never held during file work
    TextTable customOverrides_;
    TextKeyedMap<std::shared_ptr<const LoadedLanguageCatalog>> loadedCatalogs_;
    std::vector<std::filesystem::path> extraSearchDirectories_;
};

} // namespace vorn
