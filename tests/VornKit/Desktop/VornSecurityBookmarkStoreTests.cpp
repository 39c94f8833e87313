/*
 * Exercises a bookmark store that keeps a map from path text to bookmark under one key of a
 * UserDefaults file. Tests save, remove and resolve through the store, then read the raw JSON
 * through the same defaults object to see what was really written. Both views matter, because
 * resolving leaves out missing locations that are still in the map. Real folders are made in a
 * temporary directory, since saving a location that does not exist throws.
 */
#include "VornKit/Desktop/VornBookmarkError.h"
#include "VornKit/Desktop/VornSecurityBookmarkStore.h"
#include "support/TestSupport.h"

#include <thread>

using vorn::UserDefaults;
using vorn::VornSecurityBookmarkStore;
using vorn::test::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr const char *key = "bookmarks";

struct BookmarkStoreTest : ::testing::Test {
    // Order matters here: defaults needs the folder for its file, and the store works on defaults,
    // so each member is built after the one it depends on and destroyed before it.
    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    VornSecurityBookmarkStore store{key, defaults};

    fs::path folder(const std::string &name)
    {
        fs::create_directories(dir / name);
        return dir / name;
    }
    // An absent key turns into JSON null, so a test can tell "never written" from the empty object
    // that is left after the last removal.
    nlohmann::json stored() const { return defaults.value(key).value_or(nullptr); }
};

} // namespace

TEST_F(BookmarkStoreTest, CreatingTheStoreTouchesNothing)
{
    EXPECT_FALSE(defaults.value(key));
    EXPECT_FALSE(fs::exists(defaults.file()));
}

TEST_F(BookmarkStoreTest, PathsThatStandardizeAlikeShareOneEntry)
{
    const fs::path projects = folder("projects");
    folder("projects/sub");
    // The path projects/sub/../. reduces to projects, and so does the form with a trailing slash,
    // so three saves leave one key.
    store.saveBookmark(projects / "sub" / ".." / ".");
    store.saveBookmark(projects);
    store.saveBookmark(projects.string() + "/");
    EXPECT_EQ(stored(), nlohmann::json({{projects.string(), projects.string()}}));
    EXPECT_EQ(store.resolveAllBookmarks(), std::vector<fs::path>{projects});
}

TEST_F(BookmarkStoreTest, RelativePathsAreStoredAbsolute)
{
    const fs::path here = fs::current_path();
    folder("work/notes");
    // The working directory belongs to the whole process, so it is changed just for the save and
    // put back before the check. The stored key must already be absolute by then.
    fs::current_path(dir / "work");
    store.saveBookmark("notes");
    fs::current_path(here);
    EXPECT_TRUE(stored().contains((dir / "work" / "notes").string()));
}

TEST_F(BookmarkStoreTest, ResolvesInPathOrderUpperCaseFirst)
{
    // Order follows the byte values: "0" is 0x30, "B" is 0x42 and "b" is 0x62. The saves run in
    // another order, so insertion order would not pass.
    const fs::path lower = folder("a/b"), upper = folder("a/B"), other = folder("0");
    store.saveBookmark(lower);
    store.saveBookmark(upper);
    store.saveBookmark(other);
    EXPECT_EQ(store.resolveAllBookmarks(), (std::vector<fs::path>{other, upper, lower}));
}

TEST_F(BookmarkStoreTest, MissingLocationsAreLeftOutButStayStored)
{
    const fs::path gone = folder("gone"), kept = folder("kept");
    vorn::test::writeFile(dir / "file.txt", "x");
    store.saveBookmark(gone);
    store.saveBookmark(kept);
    store.saveBookmark(dir / "file.txt");
    // The folder must exist while it is saved, so it is deleted afterwards. Resolving skips it but
    // does not prune the map; the entry could resolve again if the folder came back.
    fs::remove(gone);
    EXPECT_EQ(store.resolveAllBookmarks(), (std::vector<fs::path>{dir / "file.txt", kept}));
    EXPECT_TRUE(stored().contains(gone.string()));
}

TEST_F(BookmarkStoreTest, RefusedBookmarkLeavesTheMapAlone)
{
    store.saveBookmark(folder("kept"));
    const nlohmann::json before = stored();
    try {
        store.saveBookmark(dir / "missing");
        FAIL() << "a missing location gives no bookmark";
    } catch (const vorn::VornBookmarkError &error) {
        EXPECT_EQ(error.path(), dir / "missing");
        EXPECT_EQ(error.cause(), std::errc::no_such_file_or_directory);
    }
    // This folder does exist, so the refusal comes from its name: the byte 0xff cannot occur in
    // UTF-8, which JSON text requires.
    EXPECT_THROW(store.saveBookmark(folder("bad\xff name")), vorn::VornBookmarkError);
    EXPECT_EQ(stored(), before);
}

TEST_F(BookmarkStoreTest, RemovingMatchesTheStoredTextExactly)
{
    const fs::path projects = folder("projects");
    store.saveBookmark(projects);
    // Unlike saving, removing does not standardize its argument. "projects/." names the same
    // folder but is not the stored key, so the entry stays.
    store.removeBookmark(projects.string() + "/.");
    EXPECT_EQ(store.resolveAllBookmarks(), std::vector<fs::path>{projects});
    store.removeBookmark(projects.string());
    EXPECT_TRUE(store.resolveAllBookmarks().empty());
    EXPECT_EQ(stored(), nlohmann::json::object());
}

TEST_F(BookmarkStoreTest, RemovingWritesTheMapBackEvenWhenNothingWasThere)
{
    store.removeBookmark("/nowhere");
    EXPECT_EQ(stored(), nlohmann::json::object());
}

TEST_F(BookmarkStoreTest, StoredValuesOfAnotherShapeReadAsEmpty)
{
    const fs::path projects = folder("projects");
    // The last value holds one good entry and one number. A single value of the wrong type makes
    // the whole map read as empty, not just that entry.
    const std::vector<nlohmann::json> values = {
        "text", 42, nlohmann::json::array({projects.string()}),
        nlohmann::json({{projects.string(), projects.string()}, {"/other", 7}})};
    for (const auto &value : values) {
        defaults.set(key, value);
        EXPECT_TRUE(store.resolveAllBookmarks().empty()) << value.dump();
    }
    // The mixed map from the last round is still stored. Because it reads as empty, the save
    // starts from an empty map and "/other" disappears.
    store.saveBookmark(projects);
    EXPECT_EQ(stored(), nlohmann::json({{projects.string(), projects.string()}}));
}

TEST_F(BookmarkStoreTest, BookmarksSurviveARestart)
{
    const fs::path projects = folder("projects");
    store.saveBookmark(projects);
    // A second UserDefaults on the same file has to load from disk, so the save must have reached
    // the file while the first object is still alive.
    UserDefaults reopened(defaults.file());
    EXPECT_EQ(VornSecurityBookmarkStore(key, reopened).resolveAllBookmarks(), std::vector<fs::path>{projects});
}

TEST_F(BookmarkStoreTest, SavesFromSeveralThreadsKeepEveryEntry)
{
    std::vector<fs::path> folders;
    // Single digits keep creation order equal to path order, so the resolved list can be compared
    // with folders directly.
    for (int i = 0; i < 8; ++i) {
        folders.push_back(folder("f" + std::to_string(i)));
    }
    std::vector<std::thread> threads;
    for (const auto &path : folders) {
        // Each save reads the whole map, adds an entry and writes the map back. If two saves
        // overlapped without locking, one would overwrite the other's entry and fewer than eight
        // would remain.
        threads.emplace_back([&, path] { store.saveBookmark(path); });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(store.resolveAllBookmarks(), folders);
}

TEST_F(BookmarkStoreTest, ScopedAccessReturnsTheBodysResultOrPassesOnItsFailure)
{
    const fs::path projects = folder("projects");
    EXPECT_EQ(store.withScopedAccess(projects, [] { return 7; }), 7);
    // The missing location does not stop the body from running, so what arrives here is the body's
    // own runtime_error, passed on unchanged.
    EXPECT_THROW(store.withScopedAccess(dir / "missing", []() -> int { throw std::runtime_error("body"); }),
                 std::runtime_error);
    bool ran = false;
    store.withScopedAccess(dir / "missing", [&] { ran = true; });
    EXPECT_TRUE(ran) << "the body runs even where nothing could be opened";
}
