/*
 * Checks how ConnectionStore keeps profiles, settings, history and snippets as JSON files in one
 * folder, and passwords and the AI key in the keychain. The file tests mostly write JSON by hand,
 * load it through a store over a temporary folder, save it again and examine what is left on disk.
 * The order of calls matters: when a load could not read a file, the next save keeps the old
 * content under another name, while a file the store has not loaded is simply replaced. The
 * keychain tests either point the session bus at a path that does not exist or need a running
 * Secret Service.
 */
#include "VornDBCore/Store/ConnectionStore.h"
#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Foundation/VornKeychainStore.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>

using ::testing::HasSubstr;
using ::testing::Not;
using vorn::test::ExclusiveTestLock;
using vorn::test::readFile;
using vorn::test::ScopedEnv;
using vorn::test::TempDir;
using vorn::test::writeFile;
using vorndb::ConnectionStore;

namespace {

// A complete profile as stored on disk. `n` becomes the last digit of the id, so it has to be a
// single digit for the id to stay a well-formed UUID. Without a path the filePath key is absent,
// not null.
nlohmann::json profileJSON(int n, std::optional<std::string> filePath = std::nullopt)
{
    nlohmann::json profile = {
        {"id", "00000000-0000-4000-8000-00000000000" + std::to_string(n)},
        {"name", "P" + std::to_string(n)},
        {"engine", "postgresql"},
        {"environment", "staging"},
        {"host", "db.example"},
        {"port", 5432},
        {"database", "shop"},
        {"username", "app"},
        {"useSSL", true},
        {"redisDBIndex", 0},
        {"readOnly", false},
        {"sshTunnel", {{"isEnabled", false}, {"sshHost", ""}, {"sshPort", 22}, {"sshUser", ""}}},
        {"createdAt", "2026-03-01T09:41:07Z"},
    };
    if (filePath) {
        profile["filePath"] = *filePath;
    }
    return profile;
}

nlohmann::json historyJSON(int n, const std::string &sql, const std::string &engine = "postgresql")
{
    char id[40];
    // The number is padded to twelve digits, so entries up to 299 still get ids of 36 characters;
    // with the closing zero that fits the 40 bytes.
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    return {{"id", id},
            {"connectionName", "P"},
            {"engine", engine},
            {"sql", sql},
            {"executedAt", "2026-03-01T09:41:07Z"},
            {"executionMs", 1.5},
            {"rowCount", n},
            {"succeeded", true}};
}

// Failed statements carry the server's message, which can repeat part of the SQL. That is why the
// test for secrets needs an entry of this kind.
nlohmann::json failedHistoryJSON(int n, const std::string &sql, const std::string &message)
{
    auto entry = historyJSON(n, sql, "mysql");
    entry["succeeded"] = false;
    entry["rowCount"] = 0;
    entry["errorMessage"] = message;
    return entry;
}

mode_t modeOf(const std::filesystem::path &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Leaves only the permission bits, without the file type. If stat fails, the expectation has
    // recorded it and the zeroed struct gives 0, which matches no mode the tests ask for.
    return info.st_mode & 0777;
}

// Finds the copies a save made of an unreadable file. The folder is listed in no fixed order, so
// the tests check that there is exactly one before they look at it.
std::vector<std::filesystem::path> keptAside(const std::filesystem::path &folder, const std::string &name)
{
    std::vector<std::filesystem::path> found;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(name + ".corrupt-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

} // namespace

TEST(ConnectionStore, FirstStartReadsEmptyAndTheFirstSaveCreatesThePrivateFolder)
{
    TempDir data;
    // Set before the store is made, so its default folder lies in the temporary directory and not
    // in the home of whoever runs the tests.
    ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
    ConnectionStore store;
    const auto folder = data / "HalvanOn" / "VornDB";
    EXPECT_EQ(store.baseDirectory(), folder);
    EXPECT_EQ(store.connectionsURL(), folder / "connections.json");
    EXPECT_TRUE(store.loadConnections().empty());
    EXPECT_EQ(store.loadSettings(), vorndb::VornDBSettings::defaults());
    EXPECT_TRUE(store.loadHistory().empty());
    EXPECT_TRUE(store.loadSnippets().empty());
    // The four loads above must not create even the parent folder; only a save may do that.
    EXPECT_FALSE(std::filesystem::exists(data / "HalvanOn"));

    // An empty list is enough to create the folder and the file, and it is stored as an empty
    // array. Folder and file are open to their owner only.
    store.saveSnippets({});
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(store.snippetsURL()), 0600u);
    EXPECT_EQ(nlohmann::json::parse(readFile(store.snippetsURL())), nlohmann::json::array());
}

TEST(ConnectionStore, OneBadProfileEmptiesTheListAndTheNextSaveKeepsTheOldFile)
{
    TempDir dir;
    ConnectionStore store(dir.path());
    auto broken = profileJSON(2);
    // The text stays valid JSON and only one profile lacks a field. The two good ones are not
    // returned either, so a caller does not get a shortened list it could save back as if it were
    // complete.
    broken.erase("readOnly");
    const std::string original = nlohmann::json::array({profileJSON(1), broken, profileJSON(3)}).dump(2);
    writeFile(store.connectionsURL(), original);

    EXPECT_TRUE(store.loadConnections().empty());
    EXPECT_EQ(readFile(store.connectionsURL()), original) << "a load changes nothing";

    // The load above found the file unreadable, so this save first puts the old content aside,
    // byte for byte, and then writes the new list.
    store.saveConnections({});
    const auto kept = keptAside(dir.path(), "connections.json");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(kept.front()), original);
    EXPECT_THAT(kept.front().filename().string(),
                ::testing::MatchesRegex(R"(connections\.json\.corrupt-[0-9]{8}T[0-9]{6}Z)"));
    EXPECT_EQ(readFile(store.connectionsURL()), "[]");
    // The logger is shared by the whole process and may hold entries of other tests; the one just
    // written is expected in front.
    const auto logged = vorn::VornAppLogger::shared("VornDB").recentEntries(5, vorn::VornLogLevel::warn);
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.front().message, "Kept the unreadable connections.json as " + kept.front().filename().string());

    store.saveConnections({}); // the file is readable again: nothing more is kept
    EXPECT_EQ(keptAside(dir.path(), "connections.json").size(), 1u);
}

TEST(ConnectionStore, UnreadableSettingsAreKeptAsideAndReadAsDefaults)
{
    TempDir dir;
    ConnectionStore store(dir.path());
    writeFile(store.settingsURL(), "{ not json");
    EXPECT_EQ(store.loadSettings(), vorndb::VornDBSettings::defaults());
    store.saveSettings(vorndb::VornDBSettings::defaults());
    const auto kept = keptAside(dir.path(), "settings.json");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(kept.front()), "{ not json");
    EXPECT_EQ(store.loadSettings(), vorndb::VornDBSettings::defaults());

    // A file that was never loaded, or that was missing, is simply replaced.
    ConnectionStore fresh(dir.path());
    // `fresh` has not loaded the history, so it has no reason to keep the garbage and no copy may
    // appear.
    writeFile(store.historyURL(), "garbage");
    fresh.saveHistory({}, 250);
    EXPECT_TRUE(keptAside(dir.path(), "history.json").empty());
}

TEST(ConnectionStore, LeavesOutTheDemoStoreProfileOnly)
{
    TempDir dir;
    ConnectionStore store(dir.path());
    // Only P1 has exactly this file name. P2's name merely ends in it, P3 has no path, and P4
    // differs by a capital D, so the comparison is for the whole name and minds case.
    writeFile(store.connectionsURL(), nlohmann::json::array({profileJSON(1, "/x/demo-saas-store.sqlite"),
                                                             profileJSON(2, "x-demo-saas-store.sqlite"), profileJSON(3),
                                                             profileJSON(4, "/x/Demo-saas-store.sqlite")})
                                          .dump());
    std::vector<std::string> names;
    for (const auto &profile : store.loadConnections()) {
        names.push_back(profile.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"P2", "P3", "P4"}));
}

TEST(ConnectionStore, SavesProfilesRoundTripWithSortedKeysAndIdenticalBytes)
{
    TempDir dir;
    ConnectionStore store(dir.path());
    writeFile(store.connectionsURL(), nlohmann::json::array({profileJSON(1, "/a.db"), profileJSON(2)}).dump());
    const auto profiles = store.loadConnections();
    ASSERT_EQ(profiles.size(), 2u);
    // The first save brings the handwritten JSON into the store's own form. The second one, made
    // from what was read back, must then give the same bytes.
    store.saveConnections(profiles);
    const std::string first = readFile(store.connectionsURL());
    store.saveConnections(store.loadConnections());
    EXPECT_EQ(readFile(store.connectionsURL()), first);
    EXPECT_EQ(store.loadConnections(), profiles);
    EXPECT_THAT(first, HasSubstr("\"createdAt\": \"2026-03-01T09:41:07Z\""));
    // createdAt before database shows the sorted keys. P2 has no file path, and the check for null
    // shows that such a field is left out of the file.
    EXPECT_LT(first.find("\"createdAt\""), first.find("\"database\""));
    EXPECT_THAT(first, Not(HasSubstr("null")));
}

TEST(ConnectionStore, HistoryKeepsTheFirstEntriesUpToTheLimit)
{
    TempDir dir;
    ConnectionStore store(dir.path());
    nlohmann::json entries = nlohmann::json::array();
    for (int i = 0; i < 300; ++i) {
        entries.push_back(historyJSON(i, "SELECT " + std::to_string(i)));
    }
    writeFile(store.historyURL(), entries.dump());
    const auto history = store.loadHistory();
    ASSERT_EQ(history.size(), 300u);

    // 250 cuts the list to entries 0 to 249, 400 is more than there are and keeps all 300, and 0
    // leaves an empty array. Each round saves the full list from memory, so an earlier cut does
    // not affect the next limit.
    for (const std::size_t limit : {250u, 400u, 0u}) {
        store.saveHistory(history, limit);
        const auto saved = nlohmann::json::parse(readFile(store.historyURL()));
        ASSERT_EQ(saved.size(), std::min<std::size_t>(limit, 300));
        if (!saved.empty()) {
            EXPECT_EQ(saved.front()["sql"], "SELECT 0");
            EXPECT_EQ(saved.back()["sql"], "SELECT " + std::to_string(saved.size() - 1));
        }
    }
}

TEST(ConnectionStore, HistoryIsStoredWithoutSecrets)
{
    TempDir dir;
    ConnectionStore store(dir.path());
    // Written straight to the file so that the secrets are there when it is loaded. The statements
    // cover a quoted password, Redis arguments without quotes, a harmless literal that is redacted
    // as well, and an error message quoting the statement with quotes inside quotes.
    writeFile(store.historyURL(),
              nlohmann::json::array({historyJSON(1, "ALTER ROLE app PASSWORD 'hunter2'"),
                                     historyJSON(2, "AUTH default hunter3", "redis"),
                                     historyJSON(3, "SELECT 'PASSWORD' AS w"),
                                     failedHistoryJSON(4, "CREATE USER u IDENTIFIED BY 'hunter4' x",
                                                       "You have an error in your SQL syntax; check the manual "
                                                       "near 'IDENTIFIED BY 'hunter4' x' at line 1")})
                  .dump());
    const auto history = store.loadHistory();
    store.saveHistory(history, 250);
    const std::string saved = readFile(store.historyURL());
    // The three secrets all start with hunter, so one search covers them in the SQL and in the
    // message.
    EXPECT_THAT(saved, Not(HasSubstr("hunter")));
    const auto reloaded = store.loadHistory();
    ASSERT_EQ(reloaded.size(), 4u);
    EXPECT_EQ(reloaded[0].sql, "ALTER ROLE app PASSWORD [REDACTED]");
    EXPECT_EQ(reloaded[1].sql, "AUTH [REDACTED]");
    EXPECT_EQ(reloaded[2].sql, "SELECT [REDACTED] AS w");
    EXPECT_EQ(reloaded[3].errorMessage,
              "You have an error in your SQL syntax; check the manual near [REDACTED] at line 1");
    EXPECT_EQ(history[0].sql, "ALTER ROLE app PASSWORD 'hunter2'") << "the caller's list is not changed";
}

TEST(ConnectionStore, AFolderThatIsAFileFailsSavesAndReadsAsEmpty)
{
    TempDir dir;
    writeFile(dir / "blocked", "x");
    // The base folder is an ordinary file, so nothing can be created below it. Loads answer as if
    // there were no data, while saves throw, because the user would otherwise lose changes
    // unnoticed.
    ConnectionStore store(dir / "blocked");
    EXPECT_TRUE(store.loadConnections().empty());
    EXPECT_EQ(store.loadSettings(), vorndb::VornDBSettings::defaults());
    EXPECT_THROW(store.saveConnections({}), std::system_error);
    EXPECT_THROW(store.saveSettings(vorndb::VornDBSettings::defaults()), std::system_error);
    EXPECT_THROW(store.saveHistory({}, 250), std::system_error);
    EXPECT_THROW(store.saveSnippets({}), std::system_error);
    EXPECT_EQ(readFile(dir / "blocked"), "x");
}

TEST(ConnectionStore, AGivenFolderIsTheOnlyPlaceWritten)
{
    TempDir data;
    TempDir own;
    ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
    // The folder does not exist yet and is created by the first save. The variable for the default
    // place is set too, so a stray write there would show up in `data`.
    ConnectionStore store(own / "store");
    store.saveSettings(vorndb::VornDBSettings::defaults());
    store.saveSnippets({});
    EXPECT_TRUE(std::filesystem::exists(own / "store" / "settings.json"));
    EXPECT_TRUE(std::filesystem::is_empty(data.path()));
}

TEST(ConnectionStore, ConcurrentSavesAndLoadsNeverSeeAHalfFile)
{
    TempDir dir;
    ConnectionStore store(dir.path());
    nlohmann::json entries = nlohmann::json::array();
    for (int i = 0; i < 200; ++i) {
        // The 200 entries of 200 characters each make a file large enough for a partial write to
        // be noticed.
        entries.push_back(historyJSON(i, std::string(200, 'x')));
    }
    writeFile(store.historyURL(), entries.dump());
    const auto history = store.loadHistory();
    std::vector<std::thread> threads;
    std::atomic<int> shortReads{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                store.saveHistory(history, 250);
                // The limit of 250 is above 200, so each complete file gives all 200 entries. A
                // missing or half-written one would read as an empty list.
                if (store.loadHistory().size() != 200) {
                    ++shortReads;
                }
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(shortReads, 0);
    // A second sign: had a load met an unreadable file, the next save would have left a copy of
    // it.
    EXPECT_TRUE(keptAside(dir.path(), "history.json").empty());
}

TEST(ConnectionStore, WithoutAKeychainPasswordsReadAsNoneAndSavesReportIt)
{
    // No bus listens at this path, so the keychain cannot be reached even on a machine that has
    // one.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorndb-test-bus");
    TempDir dir;
    ConnectionStore store(dir.path());
    writeFile(store.connectionsURL(), nlohmann::json::array({profileJSON(1)}).dump());
    const auto profile = store.loadConnections().at(0);
    // The plain loads treat an unreachable keychain like a missing entry. Only loadAIAPIKeyChecked
    // below lets the caller tell the two apart.
    EXPECT_EQ(store.loadPassword(profile), std::nullopt);
    EXPECT_EQ(store.loadAIAPIKey(), std::nullopt);
    EXPECT_THROW(store.savePassword("pw", profile), vorn::VornKeychainError);
    EXPECT_THROW(store.saveAIAPIKey("key"), vorn::VornKeychainError);
    EXPECT_THROW(store.loadAIAPIKeyChecked(), vorn::VornKeychainError);
    // A removal asked for is never faked: the caller tells the user when a password was there.
    EXPECT_THROW(store.deletePassword(profile), vorn::VornKeychainError);
    EXPECT_THROW(store.savePassword("", profile), vorn::VornKeychainError); // an empty password removes
    // A blank key means removal, and here a keychain that does not answer is tolerated. The
    // explicit deleteAIAPIKey on the next line does report it.
    EXPECT_NO_THROW(store.saveAIAPIKey("  "));
    EXPECT_THROW(store.deleteAIAPIKey(), vorn::VornKeychainError);
}

// The observer runs before the step it names (the file is not there yet) and never for a load; the
// keychain calls are seen even when no keychain answers.
TEST(ConnectionStore, TheObserverSeesEveryFileWriteAndKeychainCallFirst)
{
    using Operation = ConnectionStore::Operation;
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorndb-test-bus");
    TempDir dir;
    ConnectionStore store(dir.path());
    std::vector<std::pair<Operation, std::filesystem::path>> seen;
    std::vector<bool> fileWasThere;
    store.setObserver([&](Operation operation, const std::filesystem::path &file) {
        seen.emplace_back(operation, file);
        // Keychain calls come with an empty path, which counts as not there.
        fileWasThere.push_back(!file.empty() && std::filesystem::exists(file));
    });
    store.saveSettings(vorndb::VornDBSettings::defaults());
    store.saveHistory({}, 10);
    (void)store.loadSettings();
    (void)store.loadConnections();
    vorndb::DatabaseConnectionProfile profile;
    (void)store.loadPassword(profile);
    // These calls fail for lack of a keychain, but the observer must have been told before they
    // do.
    EXPECT_ANY_THROW(store.savePassword("pw", profile));
    EXPECT_ANY_THROW(store.savePassword("", profile));
    EXPECT_ANY_THROW(store.deletePassword(profile));
    EXPECT_ANY_THROW(store.saveAIAPIKey("key"));
    store.saveAIAPIKey(" ");
    (void)store.loadAIAPIKey();
    // In the order of the calls above; the two file loads leave no entry. Saving an empty password
    // or a blank key is seen as a delete, not as a save.
    const std::vector<std::pair<Operation, std::filesystem::path>> expected = {
        {Operation::fileWrite, store.settingsURL()},
        {Operation::fileWrite, store.historyURL()},
        {Operation::keychainLoad, {}},
        {Operation::keychainSave, {}},
        {Operation::keychainDelete, {}},
        {Operation::keychainDelete, {}},
        {Operation::keychainSave, {}},
        {Operation::keychainDelete, {}},
        {Operation::keychainLoad, {}},
    };
    EXPECT_EQ(seen, expected);
    // Both files are written for the first time in an empty folder, so a file already there would
    // mean the observer was called after the write.
    EXPECT_EQ(std::count(fileWasThere.begin(), fileWasThere.end(), true), 0);

    // An empty function takes the observer away: the save that follows must not add to the list.
    store.setObserver({});
    store.saveSnippets({});
    EXPECT_EQ(seen.size(), expected.size());
}

TEST(ConnectionStore, KeepsPasswordsAndTheAIKeyInTheKeychain)
{
    const ExclusiveTestLock sharedKey("ai-api-key"); // the one keyring item other tests write too
    VORN_REQUIRE_SERVICE(vorn::test::secretServiceReachable(), "a Secret Service (scripts/services session)");
    TempDir dir;
    ConnectionStore store(dir.path());
    writeFile(store.connectionsURL(), nlohmann::json::array({profileJSON(7)}).dump());
    const auto profile = store.loadConnections().at(0);

    store.savePassword("  spaced pw ", profile);
    // Reads the keychain directly to pin down the name of the entry, conn- followed by the
    // profile's id. Passwords saved earlier could not be found under another name. The blanks
    // around the password belong to it and are kept.
    EXPECT_EQ(vorn::VornKeychainStore::load("com.halvanon.vorndb", "conn-00000000-0000-4000-8000-000000000007"),
              "  spaced pw ");
    EXPECT_EQ(store.loadPassword(profile), "  spaced pw ");
    store.savePassword("", profile);
    EXPECT_EQ(store.loadPassword(profile), std::nullopt);

    // Unlike a password, the key is trimmed. A key of nothing but white space is empty after that
    // and removes the entry.
    store.saveAIAPIKey("\n sk-test \t");
    EXPECT_EQ(store.loadAIAPIKey(), "sk-test");
    EXPECT_EQ(vorn::VornKeychainStore::load("com.halvanon.vorndb", "ai-api-key"), "sk-test");
    store.saveAIAPIKey(" \n");
    EXPECT_EQ(store.loadAIAPIKey(), std::nullopt);
    store.saveAIAPIKey("sk-again");
    EXPECT_EQ(store.loadAIAPIKeyChecked(), "sk-again");
    store.deleteAIAPIKey();
    EXPECT_EQ(store.loadAIAPIKey(), std::nullopt);
    // With a keychain that answers, a missing key is no error for the checked load either.
    EXPECT_EQ(store.loadAIAPIKeyChecked(), std::nullopt);
    EXPECT_NO_THROW(store.deleteAIAPIKey()); // nothing left to remove is no failure
    EXPECT_THAT(readFile(store.connectionsURL()), Not(HasSubstr("spaced")));
}
