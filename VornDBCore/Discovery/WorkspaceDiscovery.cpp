// Projects named by the local web server's site registry and found in the conventional workspace
// folders of the home folder.
#include "VornDBCore/Discovery/ConfigurationText.h"
#include "VornDBCore/Discovery/LocalDatabaseDiscoveryService.h"

#include "VornDBCore/Models/PathTilde.h"
#include "VornKit/Platform/XdgPaths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <iterator>
#include <set>
#include <system_error>

namespace vorndb {
namespace {

namespace fs = std::filesystem;

struct Root {
    fs::path folder;
    std::string label;
};

std::filesystem::path sitesRegistryFile()
{
    return vorn::XdgPaths::suiteDataDirectory() / "VornServe" / "sites.json";
}

// Depth first in document order, with a stack of its own: a registry nested deeper than the call
// stack could follow is read all the same.
std::vector<std::string> collectPaths(const nlohmann::json &registry)
{
    // Paths under the first keys are taken as written, also when relative; the others hold more entries.
    static constexpr std::array<const char *, 5> pathKeys = {"path", "rootPath", "directory", "folder", "projectPath"};
    static constexpr std::array<const char *, 4> listKeys = {"sites", "parkedFolders", "parkedPaths", "directories"};
    std::vector<std::string> paths;
    std::vector<const nlohmann::json *> pending = {&registry};
    while (!pending.empty()) {
        const nlohmann::json &value = *pending.back();
        pending.pop_back();
        // Children go on the stack last first, so they come off it in order.
        if (value.is_array()) {
            for (auto element = value.rbegin(); element != value.rend(); ++element) {
                pending.push_back(&*element);
            }
        } else if (value.is_object()) {
            for (const char *key : pathKeys) {
                const auto found = value.find(key);
                if (found != value.end() && found->is_string() && !found->get_ref<const std::string &>().empty()) {
                    paths.push_back(expandingTildeInPath(found->get_ref<const std::string &>()));
                }
            }
            for (auto key = listKeys.rbegin(); key != listKeys.rend(); ++key) {
                if (const auto found = value.find(*key); found != value.end()) {
                    pending.push_back(&*found);
                }
            }
        } else if (value.is_string()) {
            const auto &text = value.get_ref<const std::string &>();
            if (!text.empty() && (text.front() == '/' || text.front() == '~')) {
                paths.push_back(expandingTildeInPath(text));
            }
        }
    }
    return paths;
}

// An absolute folder path without a trailing "/"; a relative registry path is taken from the
// working folder, as a file URL made from it would be.
fs::path folderPath(const std::string &path)
{
    std::error_code error;
    fs::path folder = fs::absolute(path, error);
    if (error) {
        folder = path;
    }
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::vector<Root> discoveryRoots()
{
    std::vector<Root> roots;
    for (const std::string &path :
         LocalDatabaseDiscoveryService::extractPathsFromVornServeSitesJSON(sitesRegistryFile())) {
        roots.push_back({folderPath(path), "VornServe"});
    }
    const fs::path home = vorn::XdgPaths::home();
    for (const auto &[name, label] : std::array<std::pair<const char *, const char *>, 3>{
             {{"Herd", "Herd Folder"}, {"develop", "Workspace"}, {"Sites", "Sites Folder"}}}) {
        std::error_code error;
        if (fs::exists(home / name, error)) {
            roots.push_back({home / name, label});
        }
    }
    return roots;
}

// The direct subfolders in name order, hidden ones skipped. A symbolic link is not itself a folder.
std::optional<std::vector<fs::path>> subfolders(const fs::path &root)
{
    std::error_code error;
    fs::directory_iterator it(root, error);
    if (error) {
        return std::nullopt;
    }
    std::vector<fs::path> folders;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        const std::string name = it->path().filename().string();
        std::error_code statusError;
        if (!name.empty() && name.front() != '.' && it->is_directory(statusError) && !it->is_symlink(statusError)) {
            folders.push_back(it->path());
        }
    }
    if (error) {
        return std::nullopt;
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

class ProjectReader {
public:
    // Reads a project's ".env" unless that project was read before; a project reached twice keeps
    // the source of the first root that reached it.
    void readIfProject(const fs::path &folder, const std::string &label)
    {
        const fs::path envFile = folder / ".env";
        std::error_code error;
        if (!fs::exists(envFile, error)) {
            return;
        }
        std::string standardized = folder.lexically_normal().string();
        while (standardized.size() > 1 && standardized.back() == '/') {
            standardized.pop_back();
        }
        if (!seen_.insert(standardized).second) {
            return;
        }
        if (const auto content = configuration_text::readUTF8File(envFile)) {
            auto found = LocalDatabaseDiscoveryService::parseDotEnv(*content, folder, label);
            candidates_.insert(candidates_.end(), std::make_move_iterator(found.begin()),
                               std::make_move_iterator(found.end()));
        }
    }

    std::vector<DiscoveredDatabaseCandidate> uniqueCandidates() &&
    {
        std::set<std::string> ids;
        std::vector<DiscoveredDatabaseCandidate> unique;
        for (auto &candidate : candidates_) {
            if (ids.insert(candidate.id).second) {
                unique.push_back(std::move(candidate));
            }
        }
        return unique;
    }

private:
    std::set<std::string> seen_;
    std::vector<DiscoveredDatabaseCandidate> candidates_;
};

} // namespace

std::vector<std::string> LocalDatabaseDiscoveryService::extractPathsFromVornServeSitesJSON(const fs::path &file)
{
    const auto bytes = configuration_text::readRegularFile(file);
    if (!bytes) {
        return {};
    }
    const nlohmann::json registry = nlohmann::json::parse(*bytes, nullptr, false);
    return registry.is_discarded() ? std::vector<std::string>{} : collectPaths(registry);
}

std::vector<DiscoveredDatabaseCandidate> LocalDatabaseDiscoveryService::discoverFromVornServeAndWorkspaces() const
{
    ProjectReader reader;
    for (const Root &root : discoveryRoots()) {
        reader.readIfProject(root.folder, root.label);
        if (const auto folders = subfolders(root.folder)) {
            for (const fs::path &folder : *folders) {
                reader.readIfProject(folder, root.label);
            }
        }
    }
    return std::move(reader).uniqueCandidates();
}

} // namespace vorndb
