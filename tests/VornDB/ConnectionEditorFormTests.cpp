/*
 * Drives ConnectionEditorForm through its methods alone: a test sets fields and presses tiles with
 * selectEngine(), then reads the result from buildProfile() or from the fields. StudioFixture
 * supplies the context and the connection list that each form is constructed with. Building a
 * profile is immediate, but the password lookup, the connection test and connecting answer later,
 * so the tests wait with waitUntil() before they read those results. A form constructed with
 * std::nullopt describes a new connection; one constructed with a profile edits it and keeps its
 * identity.
 */
#include "StudioTestSupport.h"

#include "VornDB/ViewModel/ConnectionEditorForm.h"

#include <gtest/gtest.h>

#include <functional>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

// Fills the form as the user would: tiles pressed first, then typing.
using Typing = std::function<void(ConnectionEditorForm &)>;

// One row of the table test: `what` labels a failure, `typing` changes a fresh form, and `check`
// looks at the profile built from it.
struct BuildCase {
    const char *what;
    Typing typing;
    std::function<void(const DatabaseConnectionProfile &)> check;
};

TEST(ConnectionEditorForm, BuildsTheProfileTheFieldsDescribe)
{
    StudioFixture studio;
    const std::vector<BuildCase> cases{
        {"a PG tile, empty name, a database",
         [](auto &form) {
             form.selectEngine(DatabaseEngine::postgresql);
             form.fields().database = "app_db";
         },
         [](const auto &profile) {
             // An empty name is made from the engine's name and, in brackets, the database; the
             // next case shows the host taking that place when the database is empty too.
             EXPECT_EQ(profile.name, "PostgreSQL (app_db)");
             EXPECT_EQ(profile.engine, DatabaseEngine::postgresql);
             EXPECT_EQ(profile.port, 5432);
             EXPECT_EQ(profile.username, "postgres");
             EXPECT_EQ(profile.host, "127.0.0.1");
             // A server engine leaves the path unset, while a file engine with an empty field
             // gives a path that is set but empty, as the DuckDB case below shows.
             EXPECT_FALSE(profile.filePath.has_value());
         }},
        {"no database: the host names it", [](auto &form) { form.selectEngine(DatabaseEngine::postgresql); },
         [](const auto &profile) { EXPECT_EQ(profile.name, "PostgreSQL (127.0.0.1)"); }},
        {"Redis with the default host", [](auto &form) { form.selectEngine(DatabaseEngine::redis); },
         [](const auto &profile) {
             EXPECT_EQ(profile.name, "Redis (127.0.0.1)");
             EXPECT_EQ(profile.port, 6379);
             EXPECT_EQ(profile.username, "");
         }},
        {"a hidden database field still names a Redis profile",
         [](auto &form) {
             form.selectEngine(DatabaseEngine::redis);
             form.fields().database = " cache ";
         },
         [](const auto &profile) {
             // The name is made from the text as typed, the database field from the trimmed text:
             // " cache " gives "Redis ( cache )" but "cache".
             EXPECT_EQ(profile.name, "Redis ( cache )");
             EXPECT_EQ(profile.database, "cache");
         }},
        {"a SQLite file names it", [](auto &form) { form.fields().filePath = "/tmp/shop.sqlite"; },
         [](const auto &profile) {
             // The name is the file name without folder and extension: /tmp/shop.sqlite gives
             // "shop".
             EXPECT_EQ(profile.name, "shop");
             EXPECT_EQ(profile.filePath, "/tmp/shop.sqlite");
         }},
        {"an empty file path: the engine names it", [](auto &form) { form.selectEngine(DatabaseEngine::duckdb); },
         [](const auto &profile) {
             EXPECT_EQ(profile.name, "DuckDB");
             EXPECT_EQ(profile.filePath, "");
             EXPECT_EQ(profile.port, 0);
         }},
        {"a typed name is trimmed", [](auto &form) { form.fields().name = "  Shop Live \n"; },
         [](const auto &profile) { EXPECT_EQ(profile.name, "Shop Live"); }},
        {"no tile pressed: SQLite on the starting port", [](auto &) {},
         [](const auto &profile) {
             EXPECT_EQ(profile.engine, DatabaseEngine::sqlite);
             // A new form starts on SQLite but with 5432 as its port text, and only pressing a
             // tile replaces that text. The next case presses the tile of the engine already
             // chosen and gets 0, so selectEngine() must not return early when the engine is
             // unchanged.
             EXPECT_EQ(profile.port, 5432);
             EXPECT_EQ(profile.name, "SQLite");
         }},
        {"the SQLite tile first gives port 0", [](auto &form) { form.selectEngine(DatabaseEngine::sqlite); },
         [](const auto &profile) { EXPECT_EQ(profile.port, 0); }},
        {"a port with a space takes the engine's",
         [](auto &form) {
             form.selectEngine(DatabaseEngine::mysql);
             form.fields().portText = "33 06";
         },
         [](const auto &profile) {
             // Reading only the digits before the space would give 33.
             EXPECT_EQ(profile.port, 3306);
             EXPECT_EQ(profile.username, "root");
         }},
        {"a port with letters takes the engine's",
         [](auto &form) {
             form.selectEngine(DatabaseEngine::postgresql);
             form.fields().portText = "5432a";
         },
         [](const auto &profile) { EXPECT_EQ(profile.port, 5432); }},
        {"a signed port is used unchanged",
         [](auto &form) {
             form.selectEngine(DatabaseEngine::postgresql);
             form.fields().portText = "-7";
         },
         [](const auto &profile) { EXPECT_EQ(profile.port, -7); }},
        {"an empty SSH port gives 22, spaces-only identity gives none",
         [](auto &form) {
             form.selectEngine(DatabaseEngine::postgresql);
             form.fields().sshEnabled = true;
             form.fields().sshHost = " bastion.example.internal ";
             form.fields().sshPortText = "";
             form.fields().sshUser = " ops ";
             form.fields().sshIdentityPath = "   ";
         },
         [](const auto &profile) {
             EXPECT_TRUE(profile.sshTunnel.isEnabled);
             EXPECT_EQ(profile.sshTunnel.sshHost, "bastion.example.internal");
             // The tunnel's port has its own default, independent of the engine's.
             EXPECT_EQ(profile.sshTunnel.sshPort, 22);
             EXPECT_EQ(profile.sshTunnel.sshUser, "ops");
             // Spaces alone count as no path, so the field becomes unset and not an empty string.
             EXPECT_FALSE(profile.sshTunnel.identityFilePath.has_value());
         }},
        {"an identity path keeps its leading space and its tilde",
         [](auto &form) {
             form.selectEngine(DatabaseEngine::postgresql);
             form.fields().sshIdentityPath = " ~/.ssh/id_ed25519";
         },
         [](const auto &profile) {
             // The switch was never turned on, yet the path is kept: the tunnel's values are
             // stored whether it is enabled or not.
             EXPECT_FALSE(profile.sshTunnel.isEnabled);
             // Host and user are trimmed, but the identity path is only tested for being blank and
             // then stored as typed, without expanding the tilde.
             EXPECT_EQ(profile.sshTunnel.identityFilePath, " ~/.ssh/id_ed25519");
         }},
        {"SSH on with DuckDB: a disabled tunnel that keeps its values",
         [](auto &form) {
             form.selectEngine(DatabaseEngine::duckdb);
             form.fields().sshEnabled = true;
             form.fields().sshHost = "jump";
             form.fields().sshPortText = "2222";
             form.fields().sshUser = "me";
             form.fields().sshIdentityPath = "/keys/id";
         },
         [](const auto &profile) {
             // The engine overrules the switch the user set, but only the switch: the host, port,
             // user and key below still come through.
             EXPECT_FALSE(profile.sshTunnel.isEnabled);
             EXPECT_EQ(profile.sshTunnel.sshHost, "jump");
             EXPECT_EQ(profile.sshTunnel.sshPort, 2222);
             EXPECT_EQ(profile.sshTunnel.sshUser, "me");
             EXPECT_EQ(profile.sshTunnel.identityFilePath, "/keys/id");
         }},
        {"a negative Redis index becomes 0, SSL and read-only pass whatever the engine",
         [](auto &form) {
             form.fields().redisDBIndex = -3;
             form.fields().useSSL = true;
             form.fields().readOnly = true;
             form.fields().environment = EnvironmentTag::production;
         },
         [](const auto &profile) {
             // Values below zero are raised to 0, so -3 gives 0. No tile is pressed here, so this
             // holds on the starting SQLite engine as well.
             EXPECT_EQ(profile.redisDBIndex, 0);
             EXPECT_TRUE(profile.useSSL);
             EXPECT_TRUE(profile.readOnly);
             EXPECT_EQ(profile.environment, EnvironmentTag::production);
         }},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.what);
        // A fresh form for each case, so nothing typed in one row reaches the next; the fixture is
        // shared.
        ConnectionEditorForm form(studio.model->context(), studio.model->connections(), std::nullopt);
        entry.typing(form);
        const auto profile = form.buildProfile();
        entry.check(profile);
        EXPECT_FALSE(profile.passwordKeyID.has_value());
        EXPECT_FALSE(profile.lastConnectedAt.has_value());
        // A new form draws another id on every build. Code that needs the same id twice has to
        // keep the profile it built and not build again.
        EXPECT_NE(form.buildProfile().id, profile.id); // the test and the save build apart
    }
}

TEST(ConnectionEditorForm, AnEditedProfileFillsTheFormAndKeepsItsIdentity)
{
    StudioFixture studio;
    DatabaseConnectionProfile saved;
    saved.id = UUID::random();
    saved.name = "Orders";
    saved.engine = DatabaseEngine::postgresql;
    saved.environment = EnvironmentTag::staging;
    saved.host = "db.internal";
    // Zero is shown as an empty field, and an empty field is built as the engine's default, so
    // this port comes back as 5432 and not as 0.
    saved.port = 0;
    saved.database = "orders";
    saved.username = "app";
    saved.passwordKeyID = "conn-kept";
    saved.useSSL = true;
    // The tunnel's port is treated differently from the main one: -1 is shown as "-1" and survives
    // the round trip.
    saved.sshTunnel = {.isEnabled = true, .sshHost = "jump", .sshPort = -1, .sshUser = "me"};
    // Two different fixed times, so a rebuild that swapped them or took the current time would be
    // noticed.
    saved.lastConnectedAt = std::chrono::system_clock::time_point(std::chrono::hours(1000));
    saved.createdAt = std::chrono::system_clock::time_point(std::chrono::hours(10));

    ConnectionEditorForm form(studio.model->context(), studio.model->connections(), saved);
    // Starts the password lookup and returns before the answer is there, which is why the state is
    // first "checking" and is then waited for.
    form.populateInitialValues();
    // The keyring is asked, not the profile believed: this one's key names no password kept there.
    EXPECT_EQ(form.storedPassword(), ConnectionEditorForm::StoredPassword::checking);
    ASSERT_TRUE(waitUntil([&] { return form.storedPassword() != ConnectionEditorForm::StoredPassword::checking; }));
    EXPECT_EQ(form.storedPassword(), ConnectionEditorForm::StoredPassword::missing);
    const auto &fields = form.fields();
    EXPECT_EQ(fields.name, "Orders");
    EXPECT_EQ(fields.portText, ""); // below 1
    EXPECT_EQ(fields.sshPortText, "-1");
    // The saved profile has neither a file path nor an identity path; unset values appear as empty
    // text.
    EXPECT_EQ(fields.filePath, "");
    EXPECT_EQ(fields.sshIdentityPath, "");
    EXPECT_TRUE(fields.sshEnabled);
    // The field stays empty although the profile carries a key. Only passwordEdited() tells this
    // untouched field from one the user has cleared.
    EXPECT_EQ(form.password(), "");
    EXPECT_FALSE(form.passwordEdited());

    const auto rebuilt = form.buildProfile();
    // In contrast to a new form, the id, the password key and both times are carried over from the
    // saved profile, not made anew.
    EXPECT_EQ(rebuilt.id, saved.id);
    EXPECT_EQ(rebuilt.passwordKeyID, saved.passwordKeyID);
    EXPECT_EQ(rebuilt.lastConnectedAt, saved.lastConnectedAt);
    EXPECT_EQ(rebuilt.createdAt, saved.createdAt);
    EXPECT_EQ(rebuilt.port, 5432); // an empty port text: the engine's
    EXPECT_EQ(rebuilt.sshTunnel.sshPort, -1);

    // Typing then clearing keeps the password marked as edited.
    form.setPassword("x");
    form.setPassword("");
    EXPECT_TRUE(form.passwordEdited());

    saved.passwordKeyID.reset();
    // These two forms are never populated, so hasStoredPassword() has to answer straight from what
    // the constructor was given: no key, or no profile at all.
    EXPECT_FALSE(ConnectionEditorForm(studio.model->context(), studio.model->connections(), saved).hasStoredPassword());
    EXPECT_FALSE(
        ConnectionEditorForm(studio.model->context(), studio.model->connections(), std::nullopt).hasStoredPassword());
}

TEST(ConnectionEditorForm, TilesFileAndSuggestionsFillTheirFields)
{
    StudioFixture studio;
    ConnectionEditorForm form(studio.model->context(), studio.model->connections(), std::nullopt);
    // Set before any tile is pressed, to show that tiles overwrite the port but leave host and
    // database alone, as the end of the tile sequence checks.
    form.fields().host = "h";
    form.fields().database = "d";
    form.fields().portText = "1";
    form.selectEngine(DatabaseEngine::postgresql);
    EXPECT_EQ(form.fields().portText, "5432");
    EXPECT_EQ(form.fields().username, "postgres");
    form.selectEngine(DatabaseEngine::mysql); // a user name stays
    EXPECT_EQ(form.fields().portText, "3306");
    EXPECT_EQ(form.fields().username, "postgres");
    // Emptied first, since a tile leaves an existing user name in place; this way the empty result
    // shows that Redis brings no user name of its own.
    form.fields().username.clear();
    form.selectEngine(DatabaseEngine::redis);
    EXPECT_EQ(form.fields().portText, "6379");
    EXPECT_EQ(form.fields().username, "");
    form.selectEngine(DatabaseEngine::duckdb);
    // A file engine has no port, so the text is cleared; built as a profile, this gives port 0.
    EXPECT_EQ(form.fields().portText, "");
    EXPECT_EQ(form.fields().host, "h");
    EXPECT_EQ(form.fields().database, "d");

    form.chooseFile("/data/sales.2024.duckdb");
    EXPECT_EQ(form.fields().filePath, "/data/sales.2024.duckdb");
    // Only the last extension is removed: "sales.2024.duckdb" keeps its ".2024".
    EXPECT_EQ(form.fields().name, "sales.2024");
    form.chooseFile("/data/other.duckdb"); // a name once set stays
    EXPECT_EQ(form.fields().name, "sales.2024");

    // Filled beforehand so that the suggestion below, which has no identity file, can be seen to
    // clear it.
    form.fields().sshIdentityPath = "/old/key";
    form.applySSHSuggestion({.alias = "prod", .hostName = "10.0.0.5", .user = "deploy", .port = 2200});
    // The suggestion's host name is used, not its alias "prod".
    EXPECT_EQ(form.fields().sshHost, "10.0.0.5");
    EXPECT_EQ(form.fields().sshPortText, "2200");
    EXPECT_EQ(form.fields().sshUser, "deploy");
    EXPECT_EQ(form.fields().sshIdentityPath, ""); // none in the suggestion clears it
    // Applying a suggestion fills in the values but does not turn the tunnel on.
    EXPECT_FALSE(form.fields().sshEnabled);
    form.applySSHSuggestion({.alias = "b", .hostName = "b.example", .identityFile = "/home/me/.ssh/b"});
    EXPECT_EQ(form.fields().sshIdentityPath, "/home/me/.ssh/b");
}

TEST(ConnectionEditorForm, ATestShowsItsOutcomeAndIsDroppedWithTheForm)
{
    StudioFixture studio;
    const auto file = studio.dir.path() / "there.sqlite";
    makeDatabase(file, "CREATE TABLE t(x);");
    struct Case {
        std::string path;
        bool succeeds;
    };
    // The same steps run against an existing and an absent file. SQLite by default creates a file
    // it cannot find, so the second row also requires that a test does not turn a mistyped path
    // into a new, empty database that succeeds.
    for (const auto &[path, succeeds] :
         std::vector<Case>{{file.string(), true}, {(studio.dir.path() / "absent.sqlite").string(), false}}) {
        ConnectionEditorForm form(studio.model->context(), studio.model->connections(), std::nullopt);
        form.selectEngine(DatabaseEngine::sqlite);
        form.fields().filePath = path;
        form.runConnectionTest();
        // The test runs in the background: right after the call it is under way and no message is
        // set yet.
        EXPECT_TRUE(form.isTesting());
        EXPECT_FALSE(form.testResultMessage().has_value());
        ASSERT_TRUE(waitUntil([&] { return !form.isTesting(); }));
        EXPECT_EQ(form.testSucceeded(), succeeds);
        ASSERT_TRUE(form.testResultMessage().has_value());
        if (succeeds) {
            // rfind() with position 0 looks only at the start, so this means "begins with" and
            // leaves the rest of the version open.
            EXPECT_EQ(form.testResultMessage()->rfind("SQLite 3.", 0), 0U);
        } else {
            // The sentence in the user's language; the engine's own words, naming the file, a click away.
            EXPECT_NE(form.testResultDetail().find("absent.sqlite"), std::string::npos);
        }
    }

    // A form gone before its answer: the answer lands nowhere, and a save still connects.
    auto form =
        std::make_unique<ConnectionEditorForm>(studio.model->context(), studio.model->connections(), std::nullopt);
    // The path is set before the tile is pressed, so selectEngine() must leave the file path
    // alone.
    form->fields().filePath = file.string();
    form->selectEngine(DatabaseEngine::sqlite);
    form->runConnectionTest();
    form->saveAndConnect();
    // Destroys the form without waiting for the test or the connection, so neither answer may
    // depend on the form still existing.
    form.reset();
    // The connection list, not the form, carries the saved connection on from here; its name
    // "there" comes from the file name, since none was typed.
    ASSERT_TRUE(waitUntil([&] { return studio.model->connections().activeConnection().has_value(); }));
    EXPECT_EQ(studio.model->connections().activeConnection()->name, "there");
    ASSERT_TRUE(waitUntil([&] { return !studio.model->connections().isConnecting(); }));
    // Lets the background work finish before the fixture is destroyed at the end of the test, as a
    // worker could still be using it.
    EXPECT_TRUE(waitForWorkers(10s));
}

} // namespace
} // namespace vorndb::test
