// A store file cut off in the middle (a full disk, a crash of another writer, a careless edit) as the next
// start of the program finds it: it reads as the documented fallback, loading changes nothing on disk, and
// the save that replaces it first keeps the damaged bytes whole beside it.
#include "VornDBCore/Store/ConnectionStore.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace vorndb {
namespace {

using vorn::test::readFile;
using vorn::test::TempDir;

// Collects bare file names of the folder itself, without descending into subfolders. The set sorts
// them, so two snapshots compare equal whatever order the directory iterator delivers.
std::set<std::string> filesIn(const std::filesystem::path &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

DatabaseConnectionProfile profileNamed(const std::string &name)
{
    DatabaseConnectionProfile profile;
    profile.name = name;
    profile.engine = DatabaseEngine::postgresql;
    profile.host = "db.example";
    profile.port = 5432;
    profile.database = "shop";
    profile.username = "app";
    return profile;
}

QueryHistoryEntry historyEntry(const std::string &sql)
{
    QueryHistoryEntry entry;
    entry.connectionName = "Shop";
    entry.engine = DatabaseEngine::postgresql;
    entry.sql = sql;
    entry.rowCount = 3;
    entry.succeeded = true;
    return entry;
}

SavedSQLSnippet snippet(const std::string &title)
{
    SavedSQLSnippet saved;
    saved.title = title;
    saved.sql = "SELECT 1";
    return saved;
}

// One row of the test table: a store file and the calls that fill it, read it after the damage and
// replace it. Each callback receives the store as an argument, so the same test body can run the
// row against the store of an earlier, the current or a later program run.
struct StoreFile {
    const char *name;
    std::function<std::filesystem::path(ConnectionStore &)> url;
    std::function<void(ConnectionStore &)> saveUserData;  // what the user had
    std::function<bool(ConnectionStore &)> loadsFallback; // the documented value for an unreadable file
    std::function<void(ConnectionStore &)> saveNewData;   // the next save after the damage
    std::function<bool(ConnectionStore &)> loadsNewData;
};

// googletest finds this overload by argument-dependent lookup and shows the row's name in its
// messages instead of a dump of the struct's bytes. It has to stay in the namespace of StoreFile
// to be found.
void PrintTo(const StoreFile &file, std::ostream *out)
{
    *out << file.name;
}

class TruncatedStoreFile : public ::testing::TestWithParam<StoreFile> {};

// Three store objects on one folder stand for three program runs: the first writes user data, the
// second meets the damage and saves over it, the third reads what the second left on disk.
TEST_P(TruncatedStoreFile, ReadsAsTheFallbackChangesNothingOnLoadAndIsKeptWholeWhenTheNextSaveReplacesIt)
{
    TempDir folder;
    const StoreFile &file = GetParam();
    {
        // The inner scope destroys this store before the file is damaged, so nothing it holds in
        // memory can take part in the later loads.
        ConnectionStore lastRun(folder.path());
        file.saveUserData(lastRun);
    }
    // This store is built while the file is still whole. The fallback below therefore has to come
    // from reading the file at the time of the load, not from anything read at construction.
    ConnectionStore store(folder.path()); // the next start of the program
    const auto path = file.url(store);
    const std::string whole = readFile(path);
    // Integer division keeps the first half: of a 301-byte file, bytes 0 to 149 remain.
    const std::string truncated = whole.substr(0, whole.size() / 2);
    vorn::test::writeFile(path, truncated);
    // Taken after the damage is written, so a difference later on can only come from the loads.
    const auto before = filesIn(folder.path());

    EXPECT_TRUE(file.loadsFallback(store));
    // The first load must not leave the store or the file in a state that makes a later load
    // answer differently.
    EXPECT_TRUE(file.loadsFallback(store)) << "a second load reads the same";
    EXPECT_EQ(readFile(path), truncated) << "loading wrote to the damaged file";
    EXPECT_EQ(filesIn(folder.path()), before) << "loading wrote a file";

    file.saveNewData(store);
    EXPECT_TRUE(file.loadsNewData(store)) << "the store works again";
    std::vector<std::filesystem::path> kept;
    for (const auto &name : filesIn(folder.path())) {
        // The kept copy is recognised by the full store file name plus a fixed marker. What
        // follows the marker is left open, so the test does not depend on how the store makes the
        // name unique.
        if (name.starts_with(path.filename().string() + ".corrupt-")) {
            kept.push_back(folder / name);
        }
    }
    // Exactly one copy: none means the bytes were lost, two mean the save kept them twice. The
    // assertion ends the test here because front() on an empty vector is undefined.
    ASSERT_EQ(kept.size(), 1u) << "the damaged file was not kept";
    EXPECT_EQ(readFile(kept.front()), truncated);

    // A fresh store has to find the new data on disk; the check on the previous one could also be
    // met from memory.
    ConnectionStore nextRun(folder.path());
    EXPECT_TRUE(file.loadsNewData(nextRun));
}

// The last argument turns the row's name into the end of the test name, such as Connections.
// googletest needs these names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Faults, TruncatedStoreFile,
    ::testing::Values(StoreFile{
                          "Connections", [](ConnectionStore &s) { return s.connectionsURL(); },
                          [](ConnectionStore &s) {
                              // The fallback is an empty list, so salvaging even one of these
                              // three profiles from the surviving half would fail the test.
                              s.saveConnections({profileNamed("Shop"), profileNamed("Billing"), profileNamed("Audit")});
                          },
                          [](ConnectionStore &s) { return s.loadConnections().empty(); },
                          [](ConnectionStore &s) { s.saveConnections({profileNamed("New")}); },
                          [](ConnectionStore &s) {
                              const auto loaded = s.loadConnections();
                              return loaded.size() == 1 && loaded[0].name == "New";
                          }},
                      StoreFile{"Settings", [](ConnectionStore &s) { return s.settingsURL(); },
                                [](ConnectionStore &s) {
                                    auto settings = VornDBSettings::defaults();
                                    settings.defaultPageSize = 500;
                                    settings.aiModel = "a-model-of-the-user";
                                    s.saveSettings(settings);
                                },
                                [](ConnectionStore &s) { return s.loadSettings() == VornDBSettings::defaults(); },
                                [](ConnectionStore &s) {
                                    auto settings = VornDBSettings::defaults();
                                    // Differs from the 500 saved before the damage, so old
                                    // settings coming back cannot pass for the new ones.
                                    settings.defaultPageSize = 250;
                                    s.saveSettings(settings);
                                },
                                [](ConnectionStore &s) { return s.loadSettings().defaultPageSize == 250; }},
                      StoreFile{"History", [](ConnectionStore &s) { return s.historyURL(); },
                                [](ConnectionStore &s) {
                                    s.saveHistory({historyEntry("SELECT * FROM orders"),
                                                   historyEntry("SELECT * FROM users"),
                                                   historyEntry("SELECT count(*) FROM items")},
                                                  250);
                                },
                                [](ConnectionStore &s) { return s.loadHistory().empty(); },
                                [](ConnectionStore &s) { s.saveHistory({historyEntry("SELECT 2")}, 250); },
                                [](ConnectionStore &s) {
                                    const auto loaded = s.loadHistory();
                                    // A size of one also rules out a merge: the three old entries
                                    // plus the new one would give four.
                                    return loaded.size() == 1 && loaded[0].sql == "SELECT 2";
                                }},
                      StoreFile{"Snippets", [](ConnectionStore &s) { return s.snippetsURL(); },
                                [](ConnectionStore &s) {
                                    s.saveSnippets({snippet("Top customers"), snippet("Daily totals")});
                                },
                                [](ConnectionStore &s) { return s.loadSnippets().empty(); },
                                [](ConnectionStore &s) { s.saveSnippets({snippet("New")}); },
                                [](ConnectionStore &s) {
                                    const auto loaded = s.loadSnippets();
                                    return loaded.size() == 1 && loaded[0].title == "New";
                                }}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace vorndb
