#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vorndb::test {
namespace {

namespace fs = std::filesystem;

// How files become the nodes of an include graph: a unit is a header with its source (the path without its
// extension), so a header and a source that include each other's neighbour count as one; a folder is the
// first folder below the graph's base.
enum class Grouping { unit, folder };

// The quoted includes between the nodes under `base` (relative to the source root); no self edges.
using IncludeGraph = std::map<std::string, std::set<std::string>>;

fs::path sourceRoot()
{
    return fs::path(VORN_TEST_FIXTURES).parent_path().parent_path();
}

std::optional<std::string> nodeOf(const fs::path &relative, const fs::path &base, Grouping grouping)
{
    const fs::path inside = relative.lexically_relative(base);
    if (inside.empty() || *inside.begin() == "..") {
        return std::nullopt;
    }
    if (grouping == Grouping::unit) {
        return (relative.parent_path() / relative.stem()).generic_string();
    }
    if (std::distance(inside.begin(), inside.end()) < 2) {
        return std::nullopt; // a file beside the folders belongs to none of them
    }
    return (base / *inside.begin()).generic_string();
}

IncludeGraph readIncludes(const fs::path &root, const fs::path &base, Grouping grouping)
{
    static const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
    IncludeGraph graph;
    for (const auto &entry : fs::recursive_directory_iterator(root / base)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) {
            continue;
        }
        const fs::path relative = entry.path().lexically_relative(root);
        const auto from = nodeOf(relative, base, grouping);
        if (!from) {
            continue;
        }
        graph[*from];
        std::ifstream file(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(file, line)) {
            if (!std::regex_search(line, match, includeLine)) {
                continue;
            }
            // From the root as the sources write them, else beside the including file.
            fs::path target = match[1].str();
            if (!fs::exists(root / target)) {
                target = (relative.parent_path() / target).lexically_normal();
            }
            if (const auto to = nodeOf(target, base, grouping); to && *to != *from) {
                graph[*from].insert(*to);
            }
        }
    }
    return graph;
}

// A cycle as the nodes along it, the first repeated at the end; none when the graph has none.
std::optional<std::vector<std::string>> findCycle(const IncludeGraph &graph)
{
    enum class Mark { unseen, onPath, done };
    std::map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::optional<std::vector<std::string>> cycle;
    const auto visit = [&](const auto &self, const std::string &node) -> void {
        marks[node] = Mark::onPath;
        path.push_back(node);
        if (const auto edges = graph.find(node); edges != graph.end()) {
            for (const auto &next : edges->second) {
                if (cycle) {
                    return;
                }
                if (marks[next] == Mark::onPath) {
                    cycle.emplace(std::find(path.begin(), path.end(), next), path.end());
                    cycle->push_back(next);
                    return;
                }
                if (marks[next] == Mark::unseen) {
                    self(self, next);
                }
            }
        }
        path.pop_back();
        marks[node] = Mark::done;
    };
    for (const auto &[node, edges] : graph) {
        if (!cycle && marks[node] == Mark::unseen) {
            visit(visit, node);
        }
    }
    return cycle;
}

std::string describe(const std::optional<std::vector<std::string>> &cycle)
{
    std::string text;
    for (const auto &node : cycle.value_or(std::vector<std::string>{})) {
        text += (text.empty() ? "" : " -> ") + node;
    }
    return text;
}

// The part order the comment at the top of StudioContext.h states: its names joined by "<-", first to last.
std::vector<std::string> statedPartOrder(const fs::path &header)
{
    std::ifstream file(header);
    std::string line;
    std::string joined;
    while (std::getline(file, line) && (line.empty() || line.starts_with("#") || line.starts_with("//"))) {
        if (line.starts_with("//") && line.find("<-") != std::string::npos) {
            joined += " <- " + line.substr(2);
        }
    }
    std::vector<std::string> order;
    std::istringstream names(joined);
    std::string word;
    while (names >> word) {
        if (word != "<-") {
            order.push_back(word);
        }
    }
    return order;
}

// The core's folders in the order the table under "## The core's folders" of docs/architecture.md lists
// them: folders named in one row share a place.
std::map<std::string, std::size_t> statedCoreFolderOrder(const fs::path &document)
{
    static const std::regex folderName(R"re(`([A-Za-z]+)/`)re");
    std::ifstream file(document);
    std::string line;
    bool inSection = false;
    std::size_t row = 0;
    std::map<std::string, std::size_t> place;
    while (std::getline(file, line)) {
        if (line.starts_with("## ")) {
            inSection = line == "## The core's folders";
            continue;
        }
        if (!inSection || !line.starts_with("| `")) {
            continue;
        }
        const std::string firstCell = line.substr(0, line.find('|', 1));
        for (auto it = std::sregex_iterator(firstCell.begin(), firstCell.end(), folderName);
             it != std::sregex_iterator(); ++it) {
            place["VornDBCore/" + (*it)[1].str()] = row;
        }
        ++row;
    }
    return place;
}

TEST(IncludeGraph, ACycleIsFoundAndNamedAndALayeredFolderPasses)
{
    vorn::test::TempDir dir;
    const auto write = [&](const std::string &path, const std::string &text) {
        fs::create_directories((dir.path() / path).parent_path());
        std::ofstream(dir.path() / path) << text;
    };
    write("Lib/A/One.h", "#pragma once\n#include \"Lib/B/Two.h\"\n");
    write("Lib/A/One.cpp", "#include \"Lib/A/One.h\"\n#include <vector>\n");
    write("Lib/B/Two.h", "#pragma once\n// #include \"Lib/A/One.h\" is only a comment\n");
    write("Lib/B/Two.cpp", "#include \"Two.h\"\n#include \"Lib/C/Three.h\"\n");
    write("Lib/C/Three.h", "#pragma once\n");
    EXPECT_FALSE(findCycle(readIncludes(dir.path(), "Lib", Grouping::folder)));
    EXPECT_FALSE(findCycle(readIncludes(dir.path(), "Lib", Grouping::unit)));

    // A source closes the loop back through the header of the first: by unit and by folder.
    write("Lib/C/Three.cpp", "#include \"Lib/C/Three.h\"\n  #  include \"Lib/A/One.h\"\n");
    EXPECT_EQ(describe(findCycle(readIncludes(dir.path(), "Lib", Grouping::unit))),
              "Lib/A/One -> Lib/B/Two -> Lib/C/Three -> Lib/A/One");
    EXPECT_EQ(describe(findCycle(readIncludes(dir.path(), "Lib", Grouping::folder))),
              "Lib/A -> Lib/B -> Lib/C -> Lib/A");
}

TEST(IncludeGraph, TheLayersOfTheKitAndTheStudioFormNoCycle)
{
    struct Case {
        fs::path base;
        Grouping grouping;
    };
    const std::vector<Case> cases = {
        {"VornKit", Grouping::folder},        // Text <- Platform <- Localization <- Foundation <- ... <- UI
        {"VornDB", Grouping::folder},         // ViewModel <- Views <- App
        {"VornDB/ViewModel", Grouping::unit}, // the parts, in the order StudioContext.h states
        // Models <- SQLTools <- Session <- the engines, SSHTunnel, Store ... <- SessionFactory
        {"VornDBCore", Grouping::folder},
    };
    for (const auto &c : cases) {
        const auto graph = readIncludes(sourceRoot(), c.base, c.grouping);
        EXPECT_GT(graph.size(), 2U) << c.base; // the folder was read
        EXPECT_EQ(describe(findCycle(graph)), "") << "an include cycle in " << c.base;
    }
}

TEST(IncludeGraph, EachCoreFolderIncludesOnlyTheFoldersTheArchitectureListsBeforeIt)
{
    const fs::path root = sourceRoot();
    const auto place = statedCoreFolderOrder(root / "docs/architecture.md");
    ASSERT_GE(place.size(), 10U);
    const auto graph = readIncludes(root, "VornDBCore", Grouping::folder);
    for (const auto &[from, targets] : graph) {
        ASSERT_TRUE(place.contains(from)) << from << " is missing from the folder table of docs/architecture.md";
        for (const auto &to : targets) {
            ASSERT_TRUE(place.contains(to)) << to << " is missing from the folder table of docs/architecture.md";
            EXPECT_LT(place.at(to), place.at(from)) << from << " includes " << to << ", which is not listed before it";
        }
    }
}

TEST(IncludeGraph, EachStudioPartIncludesOnlyThePartsBeforeItInTheStatedOrder)
{
    const fs::path root = sourceRoot();
    const auto order = statedPartOrder(root / "VornDB/ViewModel/StudioContext.h");
    ASSERT_GE(order.size(), 8U);
    std::map<std::string, std::size_t> position;
    for (std::size_t index = 0; index < order.size(); ++index) {
        const std::string unit = "VornDB/ViewModel/" + order[index];
        EXPECT_TRUE(fs::exists(root / (unit + ".h"))) << order[index];
        position[unit] = index;
    }
    const auto graph = readIncludes(root, "VornDB/ViewModel", Grouping::unit);
    for (const auto &[from, targets] : graph) {
        if (!position.contains(from)) {
            continue;
        }
        for (const auto &to : targets) {
            if (position.contains(to)) {
                EXPECT_LT(position[to], position[from]) << from << " includes " << to << ", which comes after it";
            }
        }
    }
    // Every part is in the order: a file of the folder that holds a part class of its own is listed.
    for (const auto &[unit, targets] : graph) {
        std::ifstream header(root / (unit + ".h"));
        const std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
        const std::string name = fs::path(unit).filename().string();
        if (text.find("class " + name + " : public QObject") != std::string::npos) {
            EXPECT_TRUE(position.contains(unit)) << name << " is missing from the order in StudioContext.h";
        }
    }
}

} // namespace
} // namespace vorndb::test
