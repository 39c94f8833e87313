// Requests from outside the window: database URL commands, suite commands and termination.
#include "StudioServerSupport.h"
#include "StudioTestSupport.h"

#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"
#include "VornKit/Suite/VornSuiteCommandBus.h"
#include "VornKit/Suite/VornSuiteTelemetryBus.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Connect = DBURLCommand::Connect;
using Origin = DBStudioViewModel::URLCommandOrigin;

// A fixture that counts how often the window was asked for.
struct ExternalStudio : StudioFixture {
    // The callback captures this, so it counts in the object it was built in; a copy of the
    // fixture would not get the requests.
    ExternalStudio()
    {
        model->onOpenStudioRequested = [this] { ++windowRequests; };
    }
    // Gives the profile a random id and returns that copy, because the caller's own object keeps
    // its old id and the id is what the active connection is compared with.
    DatabaseConnectionProfile save(DatabaseConnectionProfile profile)
    {
        profile.id = UUID::random();
        model->connections().saveConnection(profile, std::nullopt, false);
        return profile;
    }
    // Waits up to 30 seconds, since a command may include a connect. True means that the handling
    // finished, not that the command was accepted: a refused command completes too and shows an
    // error toast.
    bool url(const DBURLCommand &command, Origin origin = Origin::suite)
    {
        return runToCompletion([&](auto done) { model->handleURLCommand(command, origin, std::move(done)); }, 30s);
    }
    // A text that does not parse fails the test with the text in the message and gives false, so
    // the model is not called with an empty command.
    bool url(const std::string &text, Origin origin = Origin::suite)
    {
        const auto command = DBURLCommand::parse(text);
        EXPECT_TRUE(command.has_value()) << text;
        return command && url(*command, origin);
    }
    // Reads the file through a session of its own, so the answer depends on what is in the
    // database and not on what the model believes. count(*) gives one row even when nothing
    // matches, which makes at(0) valid; the shown text is "1" when the table is there and "0" when
    // it is not.
    bool hasTable(const fs::path &database, const std::string &table)
    {
        SQLiteSession session(database.string(), true);
        return session.execute("SELECT count(*) FROM sqlite_master WHERE name = ?1", {DBCellValue::text(table)})
                   .rows.at(0)
                   .values.at(0)
                   .displayString() == "1";
    }
    int windowRequests = 0;
};

// Leaves the id, the SSL flag, the Redis index and the other unnamed fields at their defaults.
// Where the result serves as an expected profile, a field the model filled in unasked therefore
// shows as a difference.
DatabaseConnectionProfile server(DatabaseEngine engine, std::string name, std::string host, std::int64_t port,
                                 std::string database, std::string username)
{
    DatabaseConnectionProfile profile;
    profile.engine = engine;
    profile.name = std::move(name);
    profile.host = std::move(host);
    profile.port = port;
    profile.database = std::move(database);
    profile.username = std::move(username);
    return profile;
}

TEST(DBStudioViewModelOutsideFiles, PathsFromOutsideOpenOnlyExistingFilesOfKnownKinds)
{
    StudioFixture studio;
    auto &model = *studio.model;
    makeDatabase(studio.dir / "x.sqlite3", "CREATE TABLE t (x);");
    fs::create_directories(studio.dir / "folder.db");
    fs::create_symlink(studio.dir / "folder.db", studio.dir / "folder-link.db");
    fs::create_symlink(studio.dir / "x.sqlite3", studio.dir / "file-link.db");
    // The link itself exists but its target does not, so a check that does not follow links would
    // take it for a file.
    fs::create_symlink(studio.dir / "nowhere.db", studio.dir / "dangling.db");
    vorn::test::writeFile(studio.dir / "data.csv", "a,b\n");
    // The extension is a known one, but opening a pipe for reading can block until a writer comes.
    // It has to be turned away by its file type, before an open.
    ASSERT_EQ(::mkfifo((studio.dir / "pipe.sql").c_str(), 0600), 0);

    // Each name fails on a ground of its own: no file, a folder, a link to a folder, a link to
    // nothing, an extension that is not handled, and a pipe.
    for (const std::string name :
         {"missing.db", "folder.db", "folder-link.db", "dangling.db", "data.csv", "pipe.sql"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(runToCompletion([&](auto done) { model.openFileFromOutside(studio.dir / name, std::move(done)); }));
        EXPECT_TRUE(model.connections().connections().empty());
        // The workbench starts with one tab, so a count of one means that no refused file was
        // loaded into a new tab.
        EXPECT_EQ(model.workbench().queryTabs().size(), 1U);
        EXPECT_TRUE(model.context().toastIsError());
        EXPECT_NE(model.context().toastMessage().value_or("").find(name), std::string::npos);
    }
    // SQLite can create the database it is told to open. Neither the missing path nor the target
    // of the dangling link may have come into being.
    EXPECT_FALSE(fs::exists(studio.dir / "missing.db"));
    EXPECT_FALSE(fs::exists(studio.dir / "nowhere.db"));

    for (const std::string name : {"x.sqlite3", "file-link.db"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(runToCompletion([&](auto done) { model.openFileFromOutside(studio.dir / name, std::move(done)); }));
        // The profile keeps the path it was given, so a link is stored as the link and not as the
        // file it points to.
        EXPECT_EQ(model.connections().activeConnection()->filePath, (studio.dir / name).string());
    }
}

TEST(DBStudioViewModelURLCommands, ConnectMatchesASavedProfileOrSavesANewOne)
{
    // Closed ports: the connects fail, which is beside the point; which profile they start with is it.
    struct Case {
        const char *what;
        Connect command;
        std::optional<std::string> reused; // the saved profile connected, or none for a new one
        DatabaseConnectionProfile expectedNew{};
    };
    // The saved profiles differ in engine or port, so a command can match one of them at most. On
    // port 3, a command without a user name matches alice's profile, while one for bob gets a new
    // profile. A PostgreSQL command without a database matches a saved "postgres" as well as a
    // saved empty one, and a new profile made from it gets "postgres".
    const std::vector<Case> cases{
        {"no database matches the saved postgres database",
         {.engine = DatabaseEngine::postgresql, .host = "127.0.0.1", .port = 1, .username = "postgres"},
         "PG postgres"},
        {"no database matches a saved empty database",
         {.engine = DatabaseEngine::postgresql, .host = "127.0.0.1", .port = 2, .username = "alice"},
         "PG empty"},
        {"no user name ignores the saved one",
         {.engine = DatabaseEngine::postgresql, .host = "127.0.0.1", .port = 3, .database = "app"},
         "PG app alice"},
        {"another user name is another profile",
         {.engine = DatabaseEngine::postgresql, .host = "127.0.0.1", .port = 3, .database = "app", .username = "bob"},
         std::nullopt,
         server(DatabaseEngine::postgresql, "PostgreSQL (app)", "127.0.0.1", 3, "app", "bob")},
        {"the host is compared exactly",
         {.engine = DatabaseEngine::postgresql, .host = "localhost", .port = 1, .username = "postgres"},
         std::nullopt,
         server(DatabaseEngine::postgresql, "PostgreSQL (postgres)", "localhost", 1, "postgres", "postgres")},
        {"name, SSL and index are not compared",
         {.engine = DatabaseEngine::sqlite, .host = "127.0.0.1", .name = "Other", .useSSL = true, .redisDB = 4},
         "Lite"},
        {"the name given, even empty; the engine's user name when none",
         {.engine = DatabaseEngine::mysql, .host = "127.0.0.1", .port = 1, .name = ""},
         std::nullopt,
         server(DatabaseEngine::mysql, "", "127.0.0.1", 1, "", "root")},
        {"without a database the host names the profile",
         {.engine = DatabaseEngine::redis, .host = "127.0.0.9", .port = 1, .useSSL = true, .redisDB = 3},
         std::nullopt,
         [] {
             // Built in a lambda because the helper has no parameters for SSL and the index.
             auto redis = server(DatabaseEngine::redis, "Redis (127.0.0.9)", "127.0.0.9", 1, "", "");
             redis.useSSL = true;
             redis.redisDBIndex = 3;
             return redis;
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh studio for each case, so a profile that one case saves cannot be matched by the
        // next.
        ExternalStudio studio;
        auto &model = *studio.model;
        studio.save(server(DatabaseEngine::postgresql, "PG app alice", "127.0.0.1", 3, "app", "alice"));
        studio.save(server(DatabaseEngine::postgresql, "PG empty", "127.0.0.1", 2, "", "alice"));
        studio.save(server(DatabaseEngine::postgresql, "PG postgres", "127.0.0.1", 1, "postgres", "postgres"));
        studio.save(server(DatabaseEngine::sqlite, "Lite", "127.0.0.1", 0, "", ""));
        const auto before = model.connections().connections();

        // No completion is passed, and the checks follow at once, because the status text names
        // the profile only while the connect is under way.
        model.handleURLCommand(DBURLCommand{c.command}, Origin::suite);
        EXPECT_EQ(studio.windowRequests, 1);
        if (c.reused) {
            // The name comes from the saved profile: the SQLite command asks for "Other" and the
            // status still says "Lite".
            EXPECT_EQ(model.connections().connectionStatusText(), "Connecting to " + *c.reused + "\u2026");
            EXPECT_EQ(model.connections().connections(), before);
        } else {
            ASSERT_EQ(model.connections().connections().size(), before.size() + 1);
            // A new profile goes to the front of the list, and the store keeps that order, as the
            // check after the saves shows.
            auto added = model.connections().connections().front();
            auto expected = c.expectedNew;
            // The id and the creation time cannot be known beforehand, so they are copied over;
            // the comparison then covers all the other fields.
            expected.id = added.id;
            expected.createdAt = added.createdAt;
            EXPECT_EQ(added, expected);
            ASSERT_TRUE(waitForSaves(model));
            EXPECT_EQ(studio.store->loadConnections().front().id, added.id);
        }
        // The connect has to end before the command is repeated or the studio goes away.
        ASSERT_TRUE(waitUntil([&] { return !model.connections().isConnecting(); }, 30s));
        if (!c.reused) { // the same command again reuses what the first one saved
            const auto count = model.connections().connections().size();
            model.handleURLCommand(DBURLCommand{c.command}, Origin::suite);
            // The saved profile now holds filled-in values that the command lacks. The MySQL
            // command names no user, for example, and must match the profile saved with "root"
            // instead of adding another one.
            EXPECT_EQ(model.connections().connections().size(), count);
            ASSERT_TRUE(waitUntil([&] { return !model.connections().isConnecting(); }, 30s));
        }
    }
}

TEST(DBStudioViewModelURLCommands, OpenRunsOnlyOnExistingFiles)
{
    ExternalStudio studio;
    auto &model = *studio.model;
    makeDatabase(studio.dir / "x.db", "CREATE TABLE t (x);");
    ASSERT_TRUE(studio.url("vorndb://open?path=" + (studio.dir / "x.db").string()));
    ASSERT_EQ(model.connections().connections().size(), 1U);
    EXPECT_EQ(model.connections().activeConnectionID(), model.connections().connections().front().id);

    // The path of an open command is taken as it is: "~" is a folder of that name, here missing.
    const vorn::test::ScopedEnv home("HOME", studio.dir.path().string());
    // HOME now points to the folder that does hold x.db, so an expanded "~" would find the file
    // and the error toast would be missing.
    ASSERT_TRUE(studio.url(DBURLCommand{DBURLCommand::OpenFile{"~/x.db"}}));
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_EQ(model.connections().connections().size(), 1U);
    // A connect command for a path without a file is refused as well: it neither creates the
    // database nor leaves a profile behind.
    ASSERT_TRUE(studio.url("vorndb://connect?engine=sqlite&path=" + (studio.dir / "made.sqlite").string()));
    EXPECT_FALSE(fs::exists(studio.dir / "made.sqlite"));
    EXPECT_EQ(model.connections().connections().size(), 1U);
    // One request for each of the three commands, the two refused ones included.
    EXPECT_EQ(studio.windowRequests, 3);
}

TEST(DBStudioViewModelURLCommands, AQueryRunsOnlyOnTheDatabaseItNames)
{
    ExternalStudio studio;
    auto &model = *studio.model;
    const fs::path active = studio.dir / "active.db";
    const fs::path other = studio.dir / "other.db";
    // Both files start out alike, and each case creates a table with a name of its own, so the
    // place where that table turns up tells where the SQL ran.
    makeDatabase(active, "CREATE TABLE t (x);");
    makeDatabase(other, "CREATE TABLE t (x);");
    studio.save(sqliteProfile("Other Base", other));
    // Nothing is expected to listen on this port, so the profile is found by its name and the
    // connect then fails.
    studio.save(server(DatabaseEngine::postgresql, "Broken", "127.0.0.1", 1, "", ""));
    struct Case {
        const char *what;
        std::string target;            // URL parameters before the SQL
        std::string table;             // the SQL creates it
        std::optional<fs::path> ranOn; // none: refused, the SQL ran nowhere
        std::string toast{};
    };
    const std::string missing = (studio.dir / "missing.db").string();
    // "other%20base" decodes to "other base" and finds "Other Base", as names are compared without
    // regard to case. The last three targets must end in a refusal rather than fall back to the
    // active connection.
    const std::vector<Case> cases{
        {"no target: the active connection", "", "plain", active},
        {"a saved name in another case", "connection=other%20base&", "named", other},
        {"a file path", "path=" + other.string() + "&", "by_path", other},
        {"a connect that fails", "connection=Broken&", "leak1", std::nullopt,
         "Query not run: could not connect to 'Broken' ("},
        {"a name nothing has", "connection=Nobody&", "leak2", std::nullopt,
         "Query not run: no saved connection is named 'Nobody'"},
        {"a missing file", "path=" + missing + "&", "leak3", std::nullopt,
         "Query not run: " + missing + " could not be opened as a database (Cannot open " + missing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A named target changes the active connection, so Active is connected again for each
        // case. The refused cases depend on it: only with a live connection could a fallback leave
        // a table behind.
        ASSERT_TRUE(studio.addAndConnect(sqliteProfile("Active", active)));
        const auto tabs = model.workbench().queryTabs().size();
        ASSERT_TRUE(studio.url("vorndb://query?" + c.target + "sql=CREATE%20TABLE%20" + c.table + "%20(x)"));
        if (c.ranOn) {
            ASSERT_EQ(model.workbench().queryTabs().size(), tabs + 1);
            EXPECT_EQ(model.workbench().activeQueryTab()->title, "Deep Link Query");
            EXPECT_EQ(model.context().workspaceMode(), WorkspaceMode::sql);
            // CREATE TABLE returns no rows but still leaves a result in the tab, so a null result
            // means that the statement failed; the tab's error is printed then.
            EXPECT_NE(model.workbench().activeQueryTab()->result, nullptr)
                << model.workbench().activeQueryTab()->errorMessage.value_or("");
            EXPECT_TRUE(studio.hasTable(*c.ranOn, c.table));
        } else {
            // The target is settled before a tab is made, so a refused query leaves none.
            EXPECT_EQ(model.workbench().queryTabs().size(), tabs);
            EXPECT_TRUE(model.context().toastIsError());
            // Only the start is compared, because some of the messages go on with the reason the
            // driver gave.
            EXPECT_TRUE(model.context().toastMessage().value_or("").starts_with(c.toast))
                << model.context().toastMessage().value_or("");
            EXPECT_FALSE(studio.hasTable(active, c.table));
            EXPECT_FALSE(studio.hasTable(other, c.table));
        }
    }
    EXPECT_FALSE(fs::exists(studio.dir / "missing.db"));

    // Nothing connected and nothing named: the workbench's own refusal.
    model.connections().disconnectCurrent();
    ASSERT_TRUE(studio.url("vorndb://query?sql=SELECT%201"));
    EXPECT_EQ(model.context().toastMessage(), "Connect to a database first");
}

// A link from a page waits for the user: its SQL sits in a tab until Run, and a server it would save and
// connect is only shown until Connect.
TEST(DBStudioViewModelURLCommands, ALinkRunsAndSavesNothingUntilTheUserSaysSo)
{
    ExternalStudio studio;
    auto &model = *studio.model;
    const fs::path base = studio.dir / "base.db";
    makeDatabase(base, "CREATE TABLE t (x);");
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("Base", base)));

    ASSERT_TRUE(studio.url("vorndb://query?sql=CREATE%20TABLE%20linked%20(x)", Origin::link));
    EXPECT_EQ(model.workbench().activeQueryTab()->title, "Deep Link Query");
    EXPECT_EQ(model.context().workspaceMode(), WorkspaceMode::sql);
    // An empty result shows that the tab has not run, and the look into the file confirms that
    // nothing reached the database.
    EXPECT_EQ(model.workbench().activeQueryTab()->result, nullptr);
    EXPECT_FALSE(studio.hasTable(base, "linked"));
    // This stands for the user pressing Run; the text the link left in the tab then runs
    // unchanged.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.workbench().requestRunActiveSQL(std::move(done)); }));
    EXPECT_TRUE(studio.hasTable(base, "linked"));

    const auto saved = model.connections().connections();
    // Counts the change signal, which comes when a pending connection is cleared as well as when
    // it is set.
    int shown = 0;
    QObject::connect(&model, &DBStudioViewModel::pendingLinkConnectionChanged, &model, [&] { ++shown; });
    // Names under .invalid are reserved and do not resolve, so the connect that follows the
    // confirmation cannot reach a server.
    const std::string link = "vorndb://connect?engine=postgresql&host=db.example.invalid&port=1&database=app&user=eve";
    ASSERT_TRUE(studio.url(link, Origin::link));
    ASSERT_TRUE(model.pendingLinkConnection().has_value());
    // Refers into the model's pending value, so it must not be used after the cancel below.
    const auto &pending = *model.pendingLinkConnection();
    EXPECT_EQ(pending.engine, DatabaseEngine::postgresql);
    EXPECT_EQ(pending.host, "db.example.invalid");
    EXPECT_EQ(pending.port, 1);
    EXPECT_EQ(pending.database, "app");
    EXPECT_EQ(pending.username, "eve");
    // While the connection is pending, nothing is saved, no connect is started and the old
    // connection stays active.
    EXPECT_EQ(model.connections().connections(), saved);
    EXPECT_FALSE(model.connections().isConnecting());
    EXPECT_EQ(model.connections().activeConnection()->name, "Base");
    model.cancelPendingLinkConnection();
    EXPECT_FALSE(model.pendingLinkConnection().has_value());
    EXPECT_EQ(model.connections().connections(), saved);

    // The cancel dropped the first request, so the link has to be followed again before there is
    // something to confirm.
    ASSERT_TRUE(studio.url(link, Origin::link));
    ASSERT_TRUE(runToCompletion([&](auto done) { model.confirmPendingLinkConnection(std::move(done)); }, 30s));
    EXPECT_FALSE(model.pendingLinkConnection().has_value());
    // Confirming saves the profile even though its host cannot be reached, so the list grows by
    // one.
    ASSERT_EQ(model.connections().connections().size(), saved.size() + 1);
    EXPECT_EQ(model.connections().connections().front().host, "db.example.invalid");
    EXPECT_EQ(shown, 4); // shown, cancelled, shown, taken
}

TEST(DBStudioViewModelSuiteCommands, CommandsArriveThroughTheBus)
{
    ExternalStudio studio;
    auto &model = *studio.model;
    makeDatabase(studio.dir / "suite.db", "CREATE TABLE t (x);");
    auto memory = sqliteProfile("Lite", std::nullopt);
    // Saved profiles are matched by their exact host. With this address, the URL further down that
    // names no host finds the profile instead of saving a second one.
    memory.host = "127.0.0.1";
    const auto lite = studio.save(memory);
    vorn::VornSuiteCommandBus bus;
    int handled = 0;
    // Listening starts before the first command is sent, and the handled count goes up only in the
    // model's completion, after the command has taken effect.
    bus.startListening(vorn::VornSuiteApp::vornDB, [&](const vorn::VornSuiteCommandEnvelope &envelope) {
        model.handleSuiteCommand(envelope, [&] { ++handled; });
    });
    // Puts a command on the bus and waits until the model reports it done, so the checks that
    // follow see its effects. The count is read before the enqueue, which leaves no gap in which a
    // quick completion could be missed.
    auto send = [&](vorn::VornSuiteCommandKind kind, std::optional<std::string> payload,
                    std::optional<std::string> targetName = std::nullopt) {
        const int before = handled;
        bus.enqueue({.timestamp = std::chrono::system_clock::now(),
                     .kind = kind,
                     .targetName = std::move(targetName),
                     .payload = std::move(payload)});
        return waitUntil([&] { return handled > before; }, 30s);
    };
    using Kind = vorn::VornSuiteCommandKind;

    // A plain name, in another case; a target name is preferred over the payload.
    ASSERT_TRUE(send(Kind::dbOpenConnection, "LITE"));
    EXPECT_EQ(model.connections().activeConnectionID(), lite.id);
    // Without this disconnect the next check would pass on the connection that the previous
    // command opened.
    model.connections().disconnectCurrent();
    ASSERT_TRUE(send(Kind::dbOpenConnection, "nobody", "lite"));
    EXPECT_EQ(model.connections().activeConnectionID(), lite.id);
    model.connections().disconnectCurrent();
    ASSERT_TRUE(send(Kind::dbOpenConnection, "nobody"));
    EXPECT_FALSE(model.connections().activeConnectionID().has_value());
    EXPECT_FALSE(model.context().toastIsError()); // dropped without a word

    // A URL command as payload acts as that command.
    ASSERT_TRUE(send(Kind::dbOpenConnection, "vorndb://connect?engine=sqlite&name=Lite"));
    EXPECT_EQ(model.connections().activeConnectionID(), lite.id);
    // The URL matched the saved profile, so no second one was added.
    EXPECT_EQ(model.connections().connections().size(), 1U);

    // A query runs on the active connection, in a tab titled by the target name.
    ASSERT_TRUE(send(Kind::dbRunQuery, "SELECT 7"));
    EXPECT_EQ(model.workbench().activeQueryTab()->title, "Suite Query");
    // Fatal, because the next line reads through this pointer.
    ASSERT_NE(model.workbench().activeQueryTab()->result, nullptr);
    EXPECT_EQ(model.workbench().activeQueryTab()->result->rows.at(0).values.at(0).displayString(), "7");
    // An empty target name differs from none: it is used as the title, while without one the title
    // is "Suite Query".
    ASSERT_TRUE(send(Kind::dbRunQuery, "SELECT 8", ""));
    EXPECT_EQ(model.workbench().activeQueryTab()->title, "");
    const auto tabs = model.workbench().queryTabs().size();
    const int windowRequests = studio.windowRequests;
    // Empty SQL is handled without making a tab.
    ASSERT_TRUE(send(Kind::dbRunQuery, ""));
    EXPECT_EQ(model.workbench().queryTabs().size(), tabs);
    EXPECT_EQ(studio.windowRequests, windowRequests + 1); // only the window came forward

    // A file path with "~" opens below the home folder; one that is missing is refused.
    const vorn::test::ScopedEnv home("HOME", studio.dir.path().string());
    // With HOME set to the test folder, "~/suite.db" becomes suite.db in that folder. A vorndb
    // open command, by contrast, takes "~" literally.
    ASSERT_TRUE(send(Kind::dbOpenSQLiteFile, "~/suite.db"));
    EXPECT_EQ(model.connections().activeConnection()->filePath, (studio.dir / "suite.db").string());
    ASSERT_TRUE(send(Kind::dbOpenSQLiteFile, "~/absent.db"));
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_FALSE(fs::exists(studio.dir / "absent.db"));
    // Lite and suite.db; the refused file added no profile.
    EXPECT_EQ(model.connections().connections().size(), 2U);
}

// A sibling that names a database file gets exactly that file, in each of the suite's forms, or a
// refusal; never the connection that happens to be active.
TEST(DBStudioViewModelSuiteCommands, AQueryRunsOnlyOnTheDatabaseFileItNames)
{
    ExternalStudio studio;
    auto &model = *studio.model;
    const fs::path active = studio.dir / "active.db";
    const fs::path other = studio.dir / "other.db";
    makeDatabase(active, "CREATE TABLE t (x);");
    makeDatabase(other, "CREATE TABLE t (x);");
    // The file is never created, so it can serve both as a target to refuse and, at the end, as
    // proof that the refusal did not make it.
    const std::string missing = (studio.dir / "missing.db").string();
    int handled = 0;
    struct Case {
        const char *what;
        std::optional<std::string> targetName;
        std::string payload;
        std::string table;
        std::optional<fs::path> ranOn; // none: refused
    };
    // The path is placed between two raw strings to give {"file":"<path>","query":"CREATE TABLE j
    // (x)"}. The second string needs the delimiter q, as its text contains the two characters that
    // would end a plain raw string. "Report" is no path, so it serves only as a title: the JSON
    // beside it picks the file, and plain SQL beside it runs on the active connection.
    const std::vector<Case> cases{
        {"JSON", std::nullopt, R"({"file":")" + other.string() + R"q(","query":"CREATE TABLE j (x)"})q", "j", other},
        {"JSON with path and sql", "Report", R"({"path":")" + other.string() + R"q(","sql":"CREATE TABLE k (x)"})q",
         "k", other},
        {"path :: statement", std::nullopt, other.string() + " :: CREATE TABLE c (x)", "c", other},
        {"target name as path", other.string(), "CREATE TABLE n (x)", "n", other},
        {"a title, not a path", "Report", "CREATE TABLE p (x)", "p", active},
        {"a missing file", std::nullopt, missing + " :: CREATE TABLE m (x)", "m", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The earlier cases leave the other file active. Connecting Active again makes a wrong
        // fallback visible in active.db.
        ASSERT_TRUE(studio.addAndConnect(sqliteProfile("Active", active)));
        const int before = handled;
        // Handed to the model directly, without the bus, since only the reading of target and
        // payload matters here.
        model.handleSuiteCommand({.timestamp = std::chrono::system_clock::now(),
                                  .kind = vorn::VornSuiteCommandKind::dbRunQuery,
                                  .targetName = c.targetName,
                                  .payload = c.payload},
                                 [&] { ++handled; });
        ASSERT_TRUE(waitUntil([&] { return handled > before; }, 30s));
        if (c.ranOn) {
            // The target name is the title even when it also picked the file, so the fourth case
            // has a path as its title.
            EXPECT_EQ(model.workbench().activeQueryTab()->title, c.targetName.value_or("Suite Query"));
            EXPECT_TRUE(studio.hasTable(*c.ranOn, c.table))
                << model.workbench().activeQueryTab()->errorMessage.value_or(
                       model.context().toastMessage().value_or(""));
            // Looks into the file that was not meant, which catches a statement that ran on both.
            EXPECT_FALSE(studio.hasTable(*c.ranOn == active ? other : active, c.table));
        } else {
            EXPECT_TRUE(model.context().toastIsError());
            // The message has to name the file the command asked for, not the connection that is
            // active.
            EXPECT_TRUE(model.context().toastMessage().value_or("").starts_with("Query not run: " + missing))
                << model.context().toastMessage().value_or("");
            EXPECT_FALSE(studio.hasTable(active, c.table));
        }
    }
    EXPECT_FALSE(fs::exists(missing));
}

TEST(DBStudioViewModelTermination, ClosesSessionsAndRemovesTheLiveTile)
{
    StudioFixture studio;
    auto &model = *studio.model;
    const auto tile = vorn::VornSuiteTelemetryBus::liveTileFile(vorn::VornSuiteApp::vornDB);
    makeDatabase(studio.dir / "x.db", "CREATE TABLE t (x);");
    const auto profile = sqliteProfile("X", studio.dir / "x.db");
    ASSERT_TRUE(studio.addAndConnect(profile));
    ASSERT_TRUE(waitForWorkers(10s)); // the tile is written on a worker
    // Asserted first, since the absence of the tile after termination would prove nothing if it
    // had never been written.
    ASSERT_TRUE(fs::exists(tile));
    model.connections().prepareForTermination();
    // The session is looked up by the profile's id, so it must be gone and not merely inactive.
    EXPECT_FALSE(model.context().hasSession(profile.id));
    EXPECT_FALSE(fs::exists(tile));
}

TEST(DBStudioViewModelTermination, StopsARunningStatementInsteadOfWaitingForIt)
{
    StudioFixture studio;
    auto &model = *studio.model;
    makeDatabase(studio.dir / "x.db", "CREATE TABLE t (x);");
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("X", studio.dir / "x.db")));
    // The recursion has no end condition and count(*) waits for its last row, so the statement
    // cannot finish by itself; only an interrupt ends it.
    model.workbench().addQueryTab(
        "Endless", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
    model.workbench().requestRunActiveSQL();
    // The flag is set as soon as the request returns, so termination is sure to meet a statement
    // that is under way.
    ASSERT_TRUE(model.workbench().activeQueryTab()->isExecuting);

    const auto start = std::chrono::steady_clock::now();
    model.prepareForTermination();
    // Measures the call alone. The wait after it shows that the worker really stopped and was not
    // just left behind.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(waitForWorkers(1s)); // nothing left running
}

TEST(DBStudioViewModelTermination, LeavesNoSSHChildBehind)
{
    VORN_REQUIRE_SERVICE(sshdRunning() && std::getenv("PGPORT") != nullptr, "an sshd and a PostgreSQL server");
    const TestSSH ssh;

    // Builds the model by hand instead of using the fixture, because it needs the SSH manager of
    // the test's own sshd. The application has to exist before the model, and the order of the
    // declarations destroys the model before the store, and the store before its folder.
    ensureApplication();
    vorn::test::TempDir dir;
    ConnectionStore store(dir.path() / "store");
    DBStudioViewModel model(store, ssh.manager());
    auto profile = postgreSQLProfile();
    profile.id = UUID::random();
    profile.name = "Tunnelled";
    profile = TestSSH::tunnelled(profile);
    saveWithPassword(model, profile, envOr("PGPASSWORD"));
    // Saving a profile with a password needs a secret service, and an error toast at this point is
    // the sign that none answered.
    VORN_REQUIRE_SERVICE(!model.context().toastIsError(), "a Secret Service (scripts/services session)");
    makeDatabase(dir / "x.db", "CREATE TABLE t (x);");
    const auto file = sqliteProfile("File", dir / "x.db");
    model.connections().saveConnection(file, std::nullopt, false);
    // The file is connected first and the tunnelled server second. The file's session is thus open
    // but not active at the end, and termination has to close that one too.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.connections().connect(file, std::move(done)); }, 30s));
    ASSERT_TRUE(runToCompletion([&](auto done) { model.connections().connect(profile, std::move(done)); }, 30s));
    ASSERT_EQ(model.connections().activeConnectionID(), profile.id) << model.context().toastMessage().value_or("");
    ASSERT_TRUE(model.context().hasSession(file.id)); // the other connection stays open
    // One ssh child is the starting point; without it the empty list after termination would say
    // nothing about clean-up.
    ASSERT_EQ(childrenNamed("ssh").size(), 1U);
    const auto tile = vorn::VornSuiteTelemetryBus::liveTileFile(vorn::VornSuiteApp::vornDB);
    ASSERT_TRUE(waitForWorkers(10s)); // the tile is written on a worker
    ASSERT_TRUE(fs::exists(tile));

    // A query through the tunnel is still running when the program ends.
    model.workbench().executeSQL("SELECT pg_sleep(20)", model.workbench().activeQueryTabID());
    // The query runs in a psql child process. Waiting for that process makes sure that termination
    // comes during the query and not before it starts.
    ASSERT_TRUE(waitUntil([] { return !childrenNamed("psql").empty(); }));
    const auto started = std::chrono::steady_clock::now();
    model.connections().prepareForTermination();
    // The limit lies well below the 20 seconds the query sleeps, so staying under it means that
    // the query was cut off and not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // Checked right after the call without another wait, so both child processes have to be gone
    // by the time termination returns.
    EXPECT_TRUE(childrenNamed("ssh").empty());
    EXPECT_TRUE(childrenNamed("psql").empty());
    EXPECT_TRUE(model.connections().activeTunnels().empty());
    // The session that was not active is closed along with the tunnelled one.
    EXPECT_FALSE(model.context().hasSession(file.id));
    EXPECT_FALSE(fs::exists(tile));
}

} // namespace
} // namespace vorndb::test
