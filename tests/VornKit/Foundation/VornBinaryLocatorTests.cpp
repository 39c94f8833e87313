/*
 * Checks the order in which a program is looked for by name: the resource folder's bin, the
 * resource folder itself, the extra folders, and PATH at the end, with the system folders ahead of
 * PATH. The first test builds one folder tree and runs a table of searches over it, each with its
 * own PATH; the second uses a name that real systems have. PATH and the working directory belong
 * to the whole process, so scoped objects hold the changes to them.
 */
#include "VornKit/Foundation/VornBinaryLocator.h"
#include "support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

using vorn::VornBinaryLocator;
using vorn::test::ScopedEnv;
using vorn::test::TempDir;

namespace {

constexpr const char *kName = "vorn-locator-probe"; // in no system folder

void makeFile(const std::filesystem::path &path, mode_t mode)
{
    vorn::test::writeFile(path, "#!/bin/sh\n");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

class ScopedCurrentDirectory {
public:
    // The old folder is read in the initializer, before the body moves away from it; the
    // destructor needs it to go back.
    explicit ScopedCurrentDirectory(const std::filesystem::path &folder) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedCurrentDirectory() { std::filesystem::current_path(previous_); }
    ScopedCurrentDirectory(const ScopedCurrentDirectory &) = delete;
    ScopedCurrentDirectory &operator=(const ScopedCurrentDirectory &) = delete;

private:
    std::filesystem::path previous_;
};

} // namespace

TEST(VornBinaryLocator, TakesTheFirstExecutableFileInSearchOrder)
{
    TempDir dir;
    // resources/bin and resources hold the name; "plain" holds a non-executable file of that name;
    // "folder" a directory of that name; "extra" and "path" executables.
    makeFile(dir / "resources" / "bin" / kName, 0755);
    makeFile(dir / "resources" / kName, 0755);
    makeFile(dir / "resources-top" / kName, 0755);
    makeFile(dir / "plain" / kName, 0644);
    // A new folder normally carries execute bits, which for a folder mean that it may be entered,
    // so a check of those bits alone would take it for a program.
    std::filesystem::create_directories(dir / "folder" / kName);
    makeFile(dir / "extra" / kName, 0755);
    makeFile(dir / "path" / kName, 0755);
    makeFile(dir / "relative" / kName, 0755);
    // Declared after dir and so destroyed before it: the process has left the folder by the time
    // dir goes.
    ScopedCurrentDirectory cwd(dir.path()); // so "relative" and "" in PATH would find something if tried

    struct Case {
        const char *what;
        std::optional<std::filesystem::path> resources;
        std::vector<std::filesystem::path> extra;
        std::optional<std::string> path;
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {"resources' bin first",
         dir / "resources",
         {dir / "extra"},
         (dir / "path").string(),
         dir / "resources" / "bin" / kName},
        {"then the resource folder itself",
         dir / "resources-top",
         {dir / "extra"},
         std::nullopt,
         dir / "resources-top" / kName},
        {"non-executable files and folders skipped",
         std::nullopt,
         {dir / "plain", dir / "folder", dir / "extra"},
         std::nullopt,
         dir / "extra" / kName},
        {"PATH last, empty and relative entries skipped",
         std::nullopt,
         {dir / "plain"},
         "::relative:" + (dir / "path").string() + ":",
         dir / "path" / kName},
        {"only relative PATH entries", std::nullopt, {}, "relative::.", std::nullopt},
        {"no PATH", dir / "missing", {dir / "plain"}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        ScopedEnv path("PATH", c.path);
        EXPECT_EQ(VornBinaryLocator::locate(kName, c.resources, c.extra), c.expected) << c.what;
    }
}

TEST(VornBinaryLocator, SystemFoldersComeBeforePath)
{
    TempDir dir;
    // This sh can be run too, so a search that tried PATH first would return it from dir.
    makeFile(dir / "sh", 0755);
    ScopedEnv path("PATH", dir.path().string());
    const auto found = VornBinaryLocator::locate("sh", std::nullopt, {});
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->parent_path() == "/usr/bin" || found->parent_path() == "/bin" ||
                found->parent_path() == "/usr/local/bin")
        << *found;
}
