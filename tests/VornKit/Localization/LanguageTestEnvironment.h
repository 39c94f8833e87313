#pragma once

#include "VornKit/Localization/VornLanguage.h"
#include "VornKit/Localization/VornLocalizationStore.h"
#include "VornKit/Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vorn {

// Readable names in failure messages.
inline void PrintTo(const VornLanguage &language, std::ostream *out)
{
    *out << language.rawValue();
}

namespace test {

// Fresh data and config folders, a known system language and an empty shared store for one test,
// so cases do not see each other's packs, preferences or cached catalogs even in one process.
class LanguageTestEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataHome_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", (root_ / "data").string());
        configHome_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (root_ / "config").string());
        setSystemLanguages("en_US.UTF-8", std::nullopt);
        UserDefaults::resetStandard();
        resetSharedStore();
    }

    void TearDown() override
    {
        resetSharedStore();
        locale_.clear();
        UserDefaults::resetStandard();
    }

    static void resetSharedStore()
    {
        VornLocalizationStore::shared().clearCustomPack();
        VornLocalizationStore::shared().reloadCatalogs();
    }

    // The messages locale (in LANG) and the LANGUAGE list; LC_ALL and LC_MESSAGES are cleared.
    void setSystemLanguages(std::optional<std::string> lang, std::optional<std::string> languageList)
    {
        locale_.clear();
        locale_.push_back(std::make_unique<ScopedEnv>("LC_ALL", std::nullopt));
        locale_.push_back(std::make_unique<ScopedEnv>("LC_MESSAGES", std::nullopt));
        locale_.push_back(std::make_unique<ScopedEnv>("LANG", std::move(lang)));
        locale_.push_back(std::make_unique<ScopedEnv>("LANGUAGE", std::move(languageList)));
    }

    // Writes a pack file, creating its folder.
    static void writePack(const std::filesystem::path &folder, const std::string &name, const std::string &json)
    {
        writeFile(folder / name, json);
    }

    const std::filesystem::path &root() const { return root_.path(); }

private:
    TempDir root_;
    std::unique_ptr<ScopedEnv> dataHome_;
    std::unique_ptr<ScopedEnv> configHome_;
    std::vector<std::unique_ptr<ScopedEnv>> locale_;
};

} // namespace test
} // namespace vorn
