// The studio against the real Redis servers (plain and TLS), directly and through an SSH tunnel; and the Safety
// Guard raised by each of its parts.
#include "RedisStudioSupport.h"
#include "StudioServerSupport.h"
#include "StudioTestSupport.h"

#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/SQLTools/StagedChangeEngine.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

// This machine's own name when it resolves to 127.0.0.1: the test server under a name its
// certificate does not carry.
std::optional<std::string> loopbackAlias()
{
    // The array starts zeroed and gethostname gets one byte less than its size, so the name ends
    // in a zero byte even when it fills the buffer. An empty name and plain "localhost" are turned
    // away, since neither gives a second name for this machine.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || std::string(name).empty() || std::string(name) == "localhost") {
        return std::nullopt;
    }
    // With the family set to AF_INET the lookup yields IPv4 addresses alone, which keeps the text
    // comparison at the end meaningful; an IPv6 loopback answer would not match it.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0) {
        return std::nullopt;
    }
    // Only the first address found is looked at. NI_NUMERICHOST asks for the digits rather than a
    // name looked up in reverse, and the text is copied into this buffer before the list from
    // getaddrinfo is freed.
    char address[64] = {};
    ::getnameinfo(found->ai_addr, found->ai_addrlen, address, sizeof address, nullptr, 0, NI_NUMERICHOST);
    ::freeaddrinfo(found);
    // A name that resolves to a network address, or to another address of the loopback range,
    // gives nullopt; the tunnel test then leaves out its check of the mismatched name.
    return std::string(address) == "127.0.0.1" ? std::optional<std::string>(name) : std::nullopt;
}

// One long session on a single model: connect, scan, inspect, save, delete, disconnect, then two
// connection switches made while work is still running. The steps build on each other's keys and
// selection, so moving one changes the lists and counts expected after it.
TEST(DBStudioViewModelRedis, BrowsesScansInspectsSavesAndDeletesKeys)
{
    VORN_REQUIRE_SERVICE(redisRunning(), "a Redis server");
    // The key lists, sizes and client counts below are exact, so they hold only while nothing else
    // uses database 10 during the run.
    RedisStudio studio(redisProfile(10));
    auto &model = *studio.model;
    // A client apart from the model's own. It seeds keys, reads back what really reached the
    // server, and plays the outside writer whose changes the model has not heard of.
    auto &direct = studio.direct;
    direct.sendCommand({"SET", "user:1", "ada"});
    direct.sendCommand({"HSET", "user:2", "name", "grace", "lang", "cobol"});
    direct.sendCommand({"RPUSH", "queue", "a", "b"});

    const bool connected = studio.saveAndConnect(studio.password);
    REQUIRE_CONNECTED(studio, connected);
    EXPECT_EQ(model.context().workspaceMode(), WorkspaceMode::redis);
    EXPECT_TRUE(model.context().hasRedisClient(studio.profile.id));
    EXPECT_EQ(model.context().toastMessage(), "Connected to Cache");
    EXPECT_EQ(model.workspaceSet(), WorkspaceSet::redis);
    // The keys of database 10 alone: the SELECT was sent.
    EXPECT_EQ(studio.listedKeys(), (std::vector<std::string>{"queue", "user:1", "user:2"}));
    // The three keys seeded above: two under user: and the queue.
    EXPECT_EQ(model.redis().redisDBSize(), 3);
    // The first listed key is "queue", which was made by RPUSH, so its type reads "list".
    EXPECT_EQ(model.redis().redisKeys().front().type, "list");
    // Two clients: the test's direct one and the one the model opened. The later counts of 1 mean
    // that the direct one alone is left.
    EXPECT_EQ(studio.clientsOnDatabase(), 2U);

    // Blanks and the line break around the pattern are dropped before the scan. Sent as typed they
    // would be part of the pattern and match no key; trimmed to user:* it leaves out "queue".
    ASSERT_TRUE(studio.refresh("  user:*\n"));
    EXPECT_EQ(studio.listedKeys(), (std::vector<std::string>{"user:1", "user:2"}));
    EXPECT_FALSE(model.redis().isLoadingRedis());
    ASSERT_TRUE(studio.refresh("   ")); // blanks scan every key
    EXPECT_EQ(model.redis().redisKeys().size(), 3U);

    // Actions finish later and report through the callback they are given. runToCompletion
    // supplies that callback and waits for it, so the model is read only after the action has
    // ended; reading it straight after the call could still show the old state.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().inspectRedisKey("user:2", std::move(done)); }));
    EXPECT_EQ(model.redis().selectedRedisKey(), "user:2");
    ASSERT_TRUE(model.redis().selectedRedisDetail().has_value());
    EXPECT_EQ(model.redis().selectedRedisDetail()->type, "hash");
    EXPECT_EQ(model.redis().selectedRedisDetail()->hashEntries,
              (std::vector<RedisHashEntry>{{"name", "grace"}, {"lang", "cobol"}}));

    // A scan reloads the selected key's detail.
    direct.sendCommand({"HSET", "user:2", "lang", "lisp"});
    ASSERT_TRUE(studio.refresh("*"));
    // Redis lists a small hash in the order its fields were added, and setting an existing field
    // keeps its place. So "lang" is still at index 1, now with the value the direct client wrote.
    EXPECT_EQ(model.redis().selectedRedisDetail()->hashEntries.at(1), (RedisHashEntry{"lang", "lisp"}));

    ASSERT_TRUE(
        runToCompletion([&](auto done) { model.redis().saveRedisString("greeting", "hello", 60, std::move(done)); }));
    EXPECT_EQ(model.context().toastMessage(), "Saved key 'greeting'");
    EXPECT_FALSE(model.context().toastIsError());
    EXPECT_EQ(model.redis().selectedRedisKey(), "greeting");
    EXPECT_EQ(model.redis().selectedRedisDetail()->stringValue, "hello");
    // The time to live was set to 60 and runs down before it is read back, so a range from 1 to 60
    // is checked rather than the exact number.
    EXPECT_GT(model.redis().selectedRedisDetail()->ttlSeconds, 0);
    EXPECT_LE(model.redis().selectedRedisDetail()->ttlSeconds, 60);
    EXPECT_EQ(direct.sendCommand({"GET", "greeting"}).stringValue(), "hello");
    EXPECT_GT(direct.sendCommand({"TTL", "greeting"}).intValue(), 0);
    // The three seeded keys and "greeting": a save reloads the key list without a separate
    // refresh.
    EXPECT_EQ(model.redis().redisKeys().size(), 4U);

    // Without a time to live the key keeps no expiry.
    ASSERT_TRUE(runToCompletion(
        [&](auto done) { model.redis().saveRedisString("greeting", "hi", std::nullopt, std::move(done)); }));
    // Redis answers -1 for a key that exists without an expiry and -2 for one that is missing. So
    // this shows both that the key is there and that the 60 seconds from the first save are gone.
    EXPECT_EQ(direct.sendCommand({"TTL", "greeting"}).intValue(), -1);

    // A key never inspected is not deleted unseen; once seen, deleting it keeps the selection of another.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().deleteRedisKey("queue", std::move(done)); }));
    // The refusal is an error toast, and the callback still runs, as the wait above needs it to.
    // The direct client then confirms that the key is still on the server.
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_EQ(direct.sendCommand({"EXISTS", "queue"}).intValue(), 1);
    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().inspectRedisKey("queue", std::move(done)); }));
    // Inspecting "greeting" moves the selection away from "queue". The delete that follows
    // therefore shows two things: having seen "queue" earlier is enough, even when it is no longer
    // selected, and removing it leaves the selected key alone.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().inspectRedisKey("greeting", std::move(done)); }));
    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().deleteRedisKey("queue", std::move(done)); }));
    EXPECT_EQ(model.context().toastMessage(), "Deleted key 'queue'");
    EXPECT_EQ(model.redis().selectedRedisKey(), "greeting");
    // This time the deleted key is the selected one, so the selection and its detail must go with
    // it; otherwise the inspector would go on showing a key that no longer exists.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().deleteRedisKey("greeting", std::move(done)); }));
    EXPECT_EQ(model.context().toastMessage(), "Deleted key 'greeting'");
    EXPECT_FALSE(model.redis().selectedRedisKey().has_value());
    EXPECT_FALSE(model.redis().selectedRedisDetail().has_value());
    EXPECT_EQ(studio.listedKeys(), (std::vector<std::string>{"user:1", "user:2"}));
    EXPECT_EQ(direct.sendCommand({"EXISTS", "greeting"}).intValue(), 0);

    // The toast is worded in the language set when the save runs. English is set again right
    // after, because later expectations such as "Connected to Other" compare English text.
    model.context().setLanguage(vorn::VornLanguage::tr);
    ASSERT_TRUE(
        runToCompletion([&](auto done) { model.redis().saveRedisString("k", "v", std::nullopt, std::move(done)); }));
    EXPECT_EQ(model.context().toastMessage(), "'k' anahtarı kaydedildi");
    model.context().setLanguage(vorn::VornLanguage::en);

    // Disconnecting clears the active connection, drops the profile's client and empties the key
    // list. The profile itself stays saved, which is why the plain connect further down works.
    model.connections().disconnectCurrent();
    EXPECT_FALSE(model.connections().activeConnectionID().has_value());
    EXPECT_FALSE(model.context().hasRedisClient(studio.profile.id));
    EXPECT_TRUE(model.redis().redisKeys().empty());
    // The server notices a closed socket a little later than the model closes it, so the count is
    // polled rather than read once.
    EXPECT_TRUE(waitUntil([&] { return studio.clientsOnDatabase() == 1U; })); // the studio's socket is closed

    // Without a client every action is silent.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().deleteRedisKey("user:1", std::move(done)); }));
    EXPECT_EQ(direct.sendCommand({"EXISTS", "user:1"}).intValue(), 1);

    // A scan still running when another connection is made never lands in it; the Redis client stays
    // open until its profile is deleted.
    ASSERT_TRUE(studio.connect());
    bool refreshed = false;
    // The scan is started and deliberately not awaited, so that the SQLite connection is made
    // while its reply may still be on the way. Its callback must run all the same, but its keys
    // must not reach the list that now belongs to another connection.
    model.redis().refreshRedisKeys([&] { refreshed = true; });
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("Local", std::nullopt)));
    ASSERT_TRUE(waitUntil([&] { return refreshed; }));
    EXPECT_TRUE(model.redis().redisKeys().empty());
    EXPECT_EQ(model.context().workspaceMode(), WorkspaceMode::data);
    EXPECT_EQ(model.workspaceSet(), WorkspaceSet::sql);
    EXPECT_TRUE(model.context().hasRedisClient(studio.profile.id));
    // The direct client and the model's Redis client: moving to SQLite leaves the latter open.
    // Deleting the profile is what closes it, bringing the count down to 1.
    EXPECT_EQ(studio.clientsOnDatabase(), 2U);
    model.connections().deleteConnection(studio.profile);
    EXPECT_FALSE(model.context().hasRedisClient(studio.profile.id));
    EXPECT_TRUE(waitUntil([&] { return studio.clientsOnDatabase() == 1U; }));

    // Another Redis connection made while a save still reloads the key list inherits neither the saved
    // key's selection nor its toast.
    ASSERT_TRUE(studio.saveAndConnect(studio.password));
    auto other = redisProfile(9); // only scanned
    other.name = "Other";
    saveWithPassword(model, other, studio.password);
    bool saved = false;
    bool switched = false;
    bool otherConnected = false;
    // The signal is used to catch the moment between the write of "k2" and the end of the key list
    // reload that follows it, when isLoadingRedis is true. Connecting to the other profile from
    // inside the handler puts the switch in exactly that gap, which a switch made after the save
    // call could miss.
    const auto watch = QObject::connect(&model.redis(), &StudioRedis::redisChanged, [&] {
        if (model.redis().isLoadingRedis() && !switched) {
            // Set before connecting, because the connect can raise redisChanged again and would
            // otherwise start a second connect from within the first.
            switched = true;
            model.connections().connect(other, [&] { otherConnected = true; });
        }
    });
    model.redis().saveRedisString("k2", "v", std::nullopt, [&] { saved = true; });
    // The save's callback and the connect's callback may come in either order, so both are awaited
    // before anything is checked.
    ASSERT_TRUE(waitUntil([&] { return saved && otherConnected; }, 30s));
    // The handler refers to locals that are destroyed before studio is, so it is taken off while
    // they still exist; a signal raised during the studio's teardown would otherwise reach dead
    // variables.
    QObject::disconnect(watch);
    EXPECT_EQ(model.connections().activeConnectionID(), other.id);
    // The streamed text is evaluated only when the expectation fails, which is just when a key is
    // selected, so the dereference never meets an empty optional.
    EXPECT_FALSE(model.redis().selectedRedisKey().has_value()) << *model.redis().selectedRedisKey();
    EXPECT_EQ(model.context().toastMessage(), "Connected to Other");
}

// The transcript is a single string with the newest exchange first. Each exchange is the echoed
// line after "> ", then the reply, then a blank line, so the checks use starts_with for the latest
// one and look at the tail for what came before.
TEST(DBStudioViewModelRedis, ConsoleKeepsATranscriptWithoutSecrets)
{
    VORN_REQUIRE_SERVICE(redisRunning(), "a Redis server");
    RedisStudio studio(redisProfile(11));
    auto &model = *studio.model;
    const bool connected = studio.saveAndConnect(studio.password);
    REQUIRE_CONNECTED(studio, connected);

    // The line is trimmed before it is echoed and sent. On success the input is emptied; on an
    // error, as further down, it keeps the line.
    ASSERT_TRUE(studio.console("  PING \n"));
    EXPECT_EQ(model.redis().redisRawCommandOutput(), "> PING\nPONG\n\n");
    EXPECT_EQ(model.redis().redisRawCommandInput(), "");

    // A command that changes keys refreshes the key list.
    ASSERT_TRUE(studio.console("SET console:k 'two words'"));
    EXPECT_EQ(studio.listedKeys(), (std::vector<std::string>{"console:k"}));
    // The new exchange goes on top of the SET. A stored string is shown in double quotes, while a
    // status reply such as PONG is shown bare.
    ASSERT_TRUE(studio.console("GET console:k"));
    EXPECT_TRUE(model.redis().redisRawCommandOutput().starts_with("> GET console:k\n\"two words\"\n\n> SET console:k "))
        << model.redis().redisRawCommandOutput();

    // The server's refusal goes to the transcript, kept as any other of its lines without the arguments
    // of a command that cannot be read; the line stays for correcting.
    const std::string before = model.redis().redisRawCommandOutput();
    // The command name is echoed but its argument becomes ****, as nothing tells whether an
    // argument of an unknown command is a credential. The input field still holds the full line,
    // so the user can correct it without typing it again.
    ASSERT_TRUE(studio.console("NOSUCHCOMMAND x"));
    EXPECT_TRUE(model.redis().redisRawCommandOutput().starts_with("> NOSUCHCOMMAND ****\n(error) ERR unknown command"))
        << model.redis().redisRawCommandOutput();
    // The earlier transcript must follow unchanged after the blank line that closes the new
    // exchange.
    EXPECT_TRUE(model.redis().redisRawCommandOutput().ends_with("\n\n" + before));
    EXPECT_EQ(model.redis().redisRawCommandInput(), "NOSUCHCOMMAND x");

    // Credentials are masked in the echo, whatever the outcome.
    ASSERT_TRUE(studio.console("AUTH " + studio.password));
    EXPECT_TRUE(model.redis().redisRawCommandOutput().starts_with("> AUTH ****\nOK\n\n"))
        << model.redis().redisRawCommandOutput();
    // Each argument gets its own mask: the user name and the password give two, where the
    // one-argument form above gave one. The refusal from the server does not change the masking.
    ASSERT_TRUE(studio.console("AUTH default not-the-password"));
    EXPECT_TRUE(model.redis().redisRawCommandOutput().starts_with("> AUTH **** ****\n(error) WRONGPASS"))
        << model.redis().redisRawCommandOutput();
    // The whole transcript is searched, not just its top entry, so a credential leaking through
    // any reply or earlier echo would be found too.
    EXPECT_EQ(model.redis().redisRawCommandOutput().find(studio.password), std::string::npos);
    EXPECT_EQ(model.redis().redisRawCommandOutput().find("not-the-password"), std::string::npos);

    // The workbench sends a line too: the reply is one cell of a "response" column.
    ASSERT_TRUE(runToCompletion([&](auto done) {
        model.workbench().executeSQL("PING", model.workbench().activeQueryTabID(), std::move(done));
    }));
    ASSERT_NE(model.workbench().activeQueryTab()->result, nullptr)
        << model.workbench().activeQueryTab()->errorMessage.value_or("");
    const QueryResult result = *model.workbench().activeQueryTab()->result; // the tab is a copy
    ASSERT_EQ(result.columns.size(), 1U);
    EXPECT_EQ(result.columns[0].name, "response");
    EXPECT_EQ(result.columns[0].dataType, "TEXT");
    ASSERT_EQ(result.rows.size(), 1U);
    EXPECT_EQ(result.rows[0].values.at(0), DBCellValue::text("PONG"));
    // A reply has no rows of its own, so the one cell made from it counts as one row, both in the
    // result here and in the history entry below.
    EXPECT_EQ(result.affectedRows, 1);
    EXPECT_EQ(result.executedSQL, "PING");
    EXPECT_EQ(model.workbench().history().front().rowCount, 1);
    EXPECT_TRUE(model.workbench().history().front().succeeded);

    // A credential sent from the workbench stays out of the history, in memory and on disk. The server
    // refuses each line whole, so nothing changes on it.
    for (const std::string line : {"CONFIG SET requirepass s3cret no-such-parameter",
                                   "ACL SETUSER studio-nobody on >s3cret no-such-rule", "AUTH default s3cret"}) {
        ASSERT_TRUE(runToCompletion([&](auto done) {
            model.workbench().executeSQL(line, model.workbench().activeQueryTabID(), std::move(done));
        }));
        // A refused line is still entered in the history, at the front, which is why the masking
        // has to hold for failures as well as for commands that succeed.
        EXPECT_FALSE(model.workbench().history().front().succeeded) << line;
        EXPECT_EQ(model.workbench().history().front().sql.find("s3cret"), std::string::npos)
            << model.workbench().history().front().sql;
    }
    // The history file is written on a worker thread. Without this wait the file could be read
    // before the last lines had reached it, and the search would pass without having seen them.
    ASSERT_TRUE(waitForSaves(model));
    EXPECT_EQ(vorn::test::readFile(studio.store->historyURL()).find("s3cret"), std::string::npos);

    // Blanks send nothing.
    const std::string unchanged = model.redis().redisRawCommandOutput();
    // The console still reports that it is done, so the wait ends, but neither an echo nor a reply
    // is added.
    ASSERT_TRUE(studio.console(" \t\n"));
    EXPECT_EQ(model.redis().redisRawCommandOutput(), unchanged);
}

// The guard stands between the console and the server: a risky line is held with its text and
// environment, and the console's own callback returns without the line having been sent. Cancel
// and confirm are then tried on the same line, with the key count read through the direct client.
TEST(DBStudioViewModelRedis, TheConsoleOfAStagingConnectionWaitsForTheSafetyGuard)
{
    VORN_REQUIRE_SERVICE(redisRunning(), "a Redis server");
    auto profile = redisProfile(21);
    profile.environment = EnvironmentTag::staging;
    RedisStudio studio(profile);
    auto &model = *studio.model;
    studio.direct.sendCommand({"MSET", "a", "1", "b", "2"});
    const bool connected = studio.saveAndConnect(studio.password);
    REQUIRE_CONNECTED(studio, connected);

    ASSERT_TRUE(studio.console("flushdb"));
    // A reference to the guard's live state, not a copy, so its fields are read before cancel
    // empties it.
    const auto &pending = model.guard().held();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->text, "flushdb");
    EXPECT_EQ(pending->environment, EnvironmentTag::staging);
    EXPECT_EQ(studio.direct.dbSize(), 2);
    // After a cancel the transcript has no trace of the line, since it was not sent, and the input
    // keeps it so that it can be edited or tried again.
    model.guard().cancel();
    EXPECT_EQ(studio.direct.dbSize(), 2);
    EXPECT_EQ(model.redis().redisRawCommandOutput(), "");
    EXPECT_EQ(model.redis().redisRawCommandInput(), "flushdb");

    // Confirmed, the held line runs as the console runs it.
    ASSERT_TRUE(studio.console("flushdb"));
    // Confirming runs the held line through the console's own path: the transcript gets its echo
    // and reply, and the input is cleared. The transcript holds this single exchange, which shows
    // that the cancelled attempt added nothing.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.guard().confirm(std::move(done)); }));
    EXPECT_EQ(studio.direct.dbSize(), 0);
    EXPECT_EQ(model.redis().redisRawCommandOutput(), "> flushdb\nOK\n\n");
    EXPECT_EQ(model.redis().redisRawCommandInput(), "");
}

// Lines that empty the database however the command is quoted or hidden in a script: each first sent
// unguarded, the way the console sends it, to show every key goes; then on production the console holds
// it for the Safety Guard and no key goes.
TEST(DBStudioViewModelRedis, TheConsoleOfAProductionConnectionHoldsWhatEmptiesTheDatabase)
{
    VORN_REQUIRE_SERVICE(redisRunning(), "a Redis server");
    auto profile = redisProfile(41);
    profile.environment = EnvironmentTag::production;
    RedisStudio studio(profile);
    auto &model = *studio.model;
    const bool connected = studio.saveAndConnect(studio.password);
    REQUIRE_CONNECTED(studio, connected);
    // A function library belongs to the whole server, not to one database. REPLACE lets the load
    // succeed when an earlier run stopped before deleting it, and the name is what the FCALL line
    // below calls.
    studio.direct.sendCommand({"FUNCTION", "LOAD", "REPLACE",
                               "#!lua name=vorn_wipe\nredis.register_function('vorn_wipe', function() "
                               "return redis.call('FLUSHDB') end)"});
    // Redis joins quoted and bare parts that touch, so FLUSH"DB" arrives as FLUSHDB, and the
    // command name ignores case. The script lines hide the call inside Lua or a stored function.
    // SWAPDB deletes nothing, but puts the empty database 42 in the place of 41, so 41 ends up
    // with no keys.
    const std::vector<std::string> lines = {
        "\"FLUSHDB\"",
        "FLUSH\"DB\"",
        "'flushdb'",
        "\t\"fLuSh\"db ASYNC",
        "EVAL \"return redis.call('FLUSHDB')\" 0",
        "eval \"for _, k in ipairs(redis.call('KEYS', '*')) do redis.call('DEL', k) end\" 0",
        "'FCALL' vorn_wipe 0",
        "SWAPDB 41 42",
    };
    for (const std::string &line : lines) {
        SCOPED_TRACE(line);
        // Database 42 is emptied at the start of each round so that SWAPDB has an empty one to
        // bring in; leftovers there would turn up in 41 and the count would not be 0. The direct
        // client then goes back to 41, where its later size checks are made.
        studio.direct.select(42);
        studio.direct.sendCommand({"FLUSHDB"});
        studio.direct.select(41);
        studio.direct.sendCommand({"MSET", "a", "1", "b", "2"});
        studio.direct.executeRawCommandLine(line);
        EXPECT_EQ(studio.direct.dbSize(), 0) << "not a real attack";

        // The line has just emptied the database through the direct client, so the two keys are
        // put back before the console gets the same line. The count of 2 can then tell held from
        // sent.
        studio.direct.sendCommand({"MSET", "a", "1", "b", "2"});
        ASSERT_TRUE(studio.console(line));
        const auto &pending = model.guard().held();
        ASSERT_TRUE(pending.has_value());
        // The guard judges what the line does, so each spelling gets the same destructive level as
        // a plain FLUSHDB.
        EXPECT_EQ(pending->assessment.level, SQLSafetyLevel::destructive);
        EXPECT_EQ(studio.direct.dbSize(), 2);
        model.guard().cancel();
        EXPECT_EQ(studio.direct.dbSize(), 2);
    }
    // The library and the two keys that the last round's SWAPDB moved into 42 would outlive the
    // test, so both are removed, and the direct client is left on database 41.
    studio.direct.sendCommand({"FUNCTION", "DELETE", "vorn_wipe"});
    studio.direct.select(42);
    studio.direct.sendCommand({"FLUSHDB"});
    studio.direct.select(41);
}

// Each part that raises the Safety Guard hands it its own action: the guard holds what the user is to see,
// Cancel runs nothing, and Confirm runs that raiser's work once. One studio moves between a production SQLite
// file and a production Redis database.
TEST(StudioSafetyGuard, EachRaiserHoldsItsOwnActionAndOnlyConfirmRunsItOnce)
{
    VORN_REQUIRE_SERVICE(redisRunning(), "a Redis server");
    auto redis = redisProfile(31);
    redis.environment = EnvironmentTag::production;
    RedisStudio studio(redis);
    auto &model = *studio.model;
    const bool connected = studio.saveAndConnect(studio.password);
    REQUIRE_CONNECTED(studio, connected);
    studio.direct.sendCommand({"MSET", "a", "1", "b", "2"});
    const auto file = studio.dir.path() / "guarded.sqlite";
    makeDatabase(file, "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT);"
                       "INSERT INTO items(name) VALUES ('a'), ('b'), ('c');");
    const auto sqlite = sqliteProfile("Guarded", file, EnvironmentTag::production);
    // Each count opens its own session on the file, so it sees what was really written there
    // rather than what the model believes.
    const auto count = [&](const std::string &sql) {
        SQLiteSession session(file.string(), true);
        return *session.execute(sql).rows.at(0).values.at(0).integerValue();
    };
    const std::string warning = model.context().t("Safety Guard Warning", "Güvenlik Kalkanı Uyarısı");

    // Each raiser supplies callbacks, so one loop can drive them all. The text and count are
    // functions because they are known only after the raise: the script depends on what is staged
    // at that moment, and the count is read again after cancel, confirm and a second confirm.
    struct Case {
        const char *raiser;
        DatabaseConnectionProfile profile;
        std::function<void()> raise;
        std::string title;
        std::function<std::string()> shown; // the text the guard is to hold, as the raiser makes it
        std::function<std::int64_t()> runs; // how often the action's work has been done
    };
    // The order matters, as the cases share one file. The workbench deletes the row with id 1
    // first, so the row then staged is the one with id 2, whose name goes from 'b' to 'edited'.
    // Work is counted by history entries, by rows named 'edited' and by echoes in the transcript.
    const std::vector<Case> cases = {
        {"workbench", sqlite,
         [&] {
             model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), "DELETE FROM items WHERE id = 1");
             ASSERT_TRUE(runToCompletion([&](auto done) { model.workbench().requestRunActiveSQL(std::move(done)); }));
         },
         warning, [] { return std::string("DELETE FROM items WHERE id = 1"); },
         [&] { return static_cast<std::int64_t>(model.workbench().history().size()); }},
        {"staged edits", sqlite,
         [&] {
             model.stagedEdits().discardStagedChanges(); // kept by a cancelled commit: would be asked about
             // The table is loaded anew on each raise, so the edit is staged on a row as it now
             // stands in the file. Row 0 is the first one left, and column 1 is the name.
             ASSERT_TRUE(runToCompletion([&](auto done) { model.browser().selectTable("items", std::move(done)); }));
             model.stagedEdits().stageCellEdit(model.browser().tableDataResult()->rows.at(0), 1, "edited");
             ASSERT_TRUE(
                 runToCompletion([&](auto done) { model.stagedEdits().requestCommitStagedChanges(std::move(done)); }));
         },
         model.context().t("Confirm Staged Changes Commit", "Bekleyen Değişiklikleri Onayla"),
         [&] {
             return StagedChangeEngine::generateTransactionScript(model.stagedEdits().stagedChanges(),
                                                                  DatabaseEngine::sqlite);
         },
         [&] { return count("SELECT count(*) FROM items WHERE name = 'edited'"); }},
        {"Redis console", studio.profile, [&] { ASSERT_TRUE(studio.console("flushdb")); }, warning,
         [] { return std::string("flushdb"); },
         [&] {
             const std::string transcript = model.redis().redisRawCommandOutput();
             std::int64_t sent = 0;
             // Each find starts one character past the last match, so the same echo is not counted
             // twice. The transcript is used because the database cannot tell one flush from two.
             for (auto at = transcript.find("> flushdb"); at != std::string::npos;
                  at = transcript.find("> flushdb", at + 1)) {
                 ++sent;
             }
             return sent;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raiser);
        // The first two cases share the SQLite profile, so the second runs on the connection the
        // first one made. Redis was saved at the start and can simply be connected again, while
        // the SQLite profile has to be added first.
        if (model.connections().activeConnectionID() != c.profile.id) {
            ASSERT_TRUE(c.profile.id == studio.profile.id ? studio.connect() : studio.addAndConnect(c.profile));
        }
        // An ASSERT inside a lambda leaves only that lambda. This wrapper notices its failure and
        // stops the test here, before the guard is read in a state that was never reached.
        ASSERT_NO_FATAL_FAILURE(c.raise());
        const auto &held = model.guard().held();
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(held->title, c.title);
        EXPECT_EQ(held->text, c.shown());
        EXPECT_EQ(held->environment, EnvironmentTag::production);
        EXPECT_EQ(held->profileID, c.profile.id);
        EXPECT_NE(held->assessment.level, SQLSafetyLevel::safe);
        model.guard().cancel();
        EXPECT_FALSE(model.guard().held().has_value());
        EXPECT_EQ(c.runs(), 0);

        // Cancel has dropped the held action, so the same request is made again to have something
        // to confirm.
        ASSERT_NO_FATAL_FAILURE(c.raise());
        ASSERT_TRUE(runToCompletion([&](auto done) { model.guard().confirm(std::move(done)); }));
        EXPECT_FALSE(model.guard().held().has_value());
        EXPECT_EQ(c.runs(), 1);
        // Nothing held: a second confirmation runs nothing.
        ASSERT_TRUE(runToCompletion([&](auto done) { model.guard().confirm(std::move(done)); }));
        EXPECT_EQ(c.runs(), 1);
    }
    // Three rows were seeded and one deleted; the staged edit changed a row without adding any.
    EXPECT_EQ(count("SELECT count(*) FROM items"), 2); // the DELETE ran once
    EXPECT_EQ(studio.direct.dbSize(), 0);
}

// Three narrow writes: a change of expiry must leave the value's bytes alone, must not bring back
// a deleted key, and a new key must not replace an existing one unless that is asked for.
TEST(DBStudioViewModelRedis, ATTLChangeAndANewKeyWriteOnlyWhatTheyAreAskedTo)
{
    VORN_REQUIRE_SERVICE(redisRunning(), "a Redis server");
    RedisStudio studio(redisProfile(22));
    auto &model = *studio.model;
    // The value holds a CR LF pair, which is also what ends a line in the Redis protocol, and
    // bytes that are not valid UTF-8. A save that passed it through text or read it by lines would
    // alter it.
    const std::string binary("\x1f\x8b\r\n\xff", 5);
    studio.direct.sendCommand({"SET", "k", binary, "EX", "100"});
    studio.direct.sendCommand({"SADD", "s", "x"});
    const bool connected = studio.saveAndConnect(studio.password);
    REQUIRE_CONNECTED(studio, connected);
    // Reads the reply's raw bytes instead of a text form, so the comparison is exact. If the key
    // were missing the reply would not be a bulk string and std::get would throw.
    const auto stored = [&](const std::string &key) {
        const RESPValue reply = studio.direct.sendCommand({"GET", key});
        return std::get<RESPValue::BulkString>(reply.storage()).bytes;
    };

    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().inspectRedisKey("k", std::move(done)); }));
    EXPECT_EQ(model.redis().selectedRedisDetail()->binaryValue, binary);
    // Only the expiry goes from 100 to at most 50; the stored bytes are compared again to show
    // that the value was not written back along with it.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().saveRedisTTL("k", 50, std::move(done)); }));
    EXPECT_EQ(model.context().toastMessage(), "Saved key 'k'");
    EXPECT_EQ(stored("k"), binary);
    EXPECT_LE(studio.direct.sendCommand({"TTL", "k"}).intValue(), 50);
    // Zero means no expiry: the key stays and TTL reads -1. It is not passed on as a time of zero
    // seconds, which would make Redis delete the key.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().saveRedisTTL("k", 0, std::move(done)); }));
    EXPECT_EQ(studio.direct.sendCommand({"TTL", "k"}).intValue(), -1);
    EXPECT_EQ(stored("k"), binary);
    // The key goes behind the model's back, while its detail is still in the inspector. The next
    // change must notice this and report it, and the key must not come back.
    studio.direct.sendCommand({"DEL", "k"});
    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().saveRedisTTL("k", 50, std::move(done)); }));
    EXPECT_TRUE(model.context().toastIsError());
    EXPECT_EQ(model.context().toastMessage(), "The key 'k' no longer exists; nothing was saved.");
    EXPECT_EQ(studio.direct.sendCommand({"EXISTS", "k"}).intValue(), 0);

    // The callback gives the type of the key in the way, or nullopt when the key could be written.
    // Since nullopt means success, a callback that does not come in time is told apart by the text
    // "(no answer)".
    const auto create = [&](const std::string &key, bool replace) {
        std::optional<std::string> existing = "(no answer)";
        bool landed = false;
        model.redis().createRedisString(key, "v", replace, [&](std::optional<std::string> type) {
            existing = std::move(type);
            landed = true;
        });
        return waitUntil([&] { return landed; }, 15s) ? existing : std::optional<std::string>("(no answer)");
    };
    // The name is taken by a set, so its type is returned and the set is left as it was; the
    // caller can then ask the user before trying again with replace.
    EXPECT_EQ(create("s", false), "set");
    EXPECT_EQ(studio.direct.sendCommand({"TYPE", "s"}).stringValue(), "set");
    EXPECT_EQ(create("s", true), std::nullopt);
    // The saved toast may come after the creation callback, so it is awaited on its own.
    ASSERT_TRUE(waitUntil([&] { return model.context().toastMessage() == "Saved key 's'"; }, 15s));
    EXPECT_EQ(studio.direct.sendCommand({"GET", "s"}).stringValue(), "v");
    EXPECT_EQ(create("t", false), std::nullopt);
    EXPECT_EQ(studio.direct.sendCommand({"GET", "t"}).stringValue(), "v");
}

// Another real client changes the key between the inspection and the write: the write is refused with
// nothing sent, the current value is offered, and the user's choice decides what comes next.
TEST(DBStudioViewModelRedis, AWriteOverAValueAnotherClientChangedIsRefused)
{
    VORN_REQUIRE_SERVICE(redisRunning(), "a Redis server");
    RedisStudio studio(redisProfile(43));
    auto &model = *studio.model;
    auto &direct = studio.direct;
    const bool connected = studio.saveAndConnect(studio.password);
    REQUIRE_CONNECTED(studio, connected);
    using Action = StudioRedis::WriteAction;
    // Gives one comparable text for either kind of key: a string's value, or the "name" field of a
    // hash. A missing key has the type "none", goes down the hash branch and gives an empty
    // string.
    const auto held = [&](const std::string &key) {
        return direct.sendCommand({"TYPE", key}).stringValue() == "string"
                   ? direct.sendCommand({"GET", key}).stringValue().value_or("")
                   : direct.sendCommand({"HGET", key, "name"}).stringValue().value_or("");
    };
    // The three kinds of write behind one call, so each case can run its action twice: first to be
    // refused, then to succeed.
    const auto act = [&](Action action, const std::string &key) {
        return runToCompletion([&](auto done) {
            switch (action) {
            case Action::save: return model.redis().saveRedisString(key, "renamed-1", std::nullopt, std::move(done));
            case Action::ttl: return model.redis().saveRedisTTL(key, 500, std::move(done));
            case Action::remove: return model.redis().deleteRedisKey(key, std::move(done));
            }
        });
    };
    // Each row gives the key as first seen, the change made by the second client and the end of
    // the message. The last row adds a field and leaves "name" alone, so held reads "grace" before
    // and after; only a check of the whole content can tell the two states apart.
    const struct {
        Action action;
        std::vector<std::string> seed;
        std::vector<std::string> otherWrite; // the second client's, after the inspection
        const char *message;
    } cases[] = {
        {Action::save, {"SET", "user:1", "ada"}, {"SET", "user:1", "changed-by-other"}, "nothing was saved."},
        {Action::ttl, {"SET", "user:1", "ada"}, {"SET", "user:1", "changed-by-other"}, "nothing was saved."},
        {Action::remove, {"SET", "user:1", "ada"}, {"SET", "user:1", "changed-by-other"}, "nothing was deleted."},
        // A value of the same length; a hash's field the user never saw.
        {Action::save, {"SET", "user:1", "ada"}, {"SET", "user:1", "bob"}, "nothing was saved."},
        {Action::ttl,
         {"HSET", "user:2", "name", "grace"},
         {"HSET", "user:2", "name", "changed-by-other"},
         "nothing was saved."},
        {Action::remove,
         {"HSET", "user:2", "name", "grace"},
         {"HSET", "user:2", "name", "changed-by-other"},
         "nothing was deleted."},
        {Action::remove, {"HSET", "user:2", "name", "grace"}, {"HSET", "user:2", "extra", "1"}, "nothing was deleted."},
    };
    for (const auto &c : cases) {
        direct.sendCommand({"FLUSHDB"});
        direct.sendCommand(c.seed);
        const std::string key = c.seed.at(1);
        ASSERT_TRUE(studio.refresh("*"));
        // The inspection records the content that the following write is checked against, so the
        // second client's write has to come after it to make a conflict.
        ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().inspectRedisKey(key, std::move(done)); }));
        // Copied, because the model's detail is replaced later in the round while both digest
        // checks still need the first one.
        const RedisKeyDetail seen = *model.redis().selectedRedisDetail();
        direct.sendCommand(c.otherWrite);
        const std::string other = held(key);

        ASSERT_TRUE(act(c.action, key));
        const std::string what = c.seed.front() + " " + std::to_string(static_cast<int>(c.action));
        EXPECT_TRUE(model.context().toastIsError()) << what;
        EXPECT_EQ(model.context().toastMessage(), "The key '" + key + "' changed since you read it; " + c.message)
            << what;
        EXPECT_EQ(held(key), other) << what;
        // No expiry may be set either: in the expiry cases the 500 seconds must not reach the key,
        // and in the others there was none to begin with.
        EXPECT_EQ(direct.sendCommand({"TTL", key}).intValue(), -1) << what;
        // What the user saw stays in the inspector; the current value is offered beside it.
        EXPECT_EQ(model.redis().selectedRedisDetail(), seen) << what;
        const auto &conflict = model.redis().redisWriteConflict();
        ASSERT_TRUE(conflict && conflict->current) << what;
        EXPECT_EQ(conflict->action, c.action);
        EXPECT_EQ(conflict->current->type, seen.type);
        // The type is the same in both, so the digest is what shows that the offered value differs
        // from the one the user read.
        EXPECT_NE(conflict->current->contentDigest, seen.contentDigest);

        // Loaded, the current value is what the next write checks against.
        model.redis().loadConflictingValue();
        // Loading the offered value ends the conflict and moves it into the inspector, so the
        // digest there is no longer the one first seen.
        EXPECT_FALSE(model.redis().redisWriteConflict());
        ASSERT_TRUE(model.redis().selectedRedisDetail());
        EXPECT_NE(model.redis().selectedRedisDetail()->contentDigest, seen.contentDigest);
        // The same action again, with no outside write in between, now goes through. A removal
        // leaves no key, while a save or a change of expiry leaves it in place.
        ASSERT_TRUE(act(c.action, key));
        EXPECT_FALSE(model.context().toastIsError()) << what << ": " << model.context().toastMessage().value_or("");
        EXPECT_EQ(direct.sendCommand({"EXISTS", key}).intValue(), c.action == Action::remove ? 0 : 1) << what;
    }
    // Each round empties the database first and the last one seeded a hash under "user:2", so
    // "user:1" does not exist at this point.
    EXPECT_EQ(held("user:1"), "");

    // Keeping one's edits after a refusal: the next save replaces the value the user was then shown.
    direct.sendCommand({"SET", "user:1", "ada"});
    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().inspectRedisKey("user:1", std::move(done)); }));
    direct.sendCommand({"SET", "user:1", "changed-by-other"});
    ASSERT_TRUE(act(Action::save, "user:1"));
    EXPECT_EQ(held("user:1"), "changed-by-other");
    // Dismissing keeps "ada" in the inspector but takes "changed-by-other", the value just
    // offered, as the one the next save may replace. What is shown and what is checked against
    // differ from here on.
    model.redis().dismissWriteConflict();
    EXPECT_EQ(model.redis().selectedRedisDetail()->stringValue, "ada");
    direct.sendCommand({"SET", "user:1", "third"}); // newer than what the offer showed
    // The server now has "third", which was not in the last offer, so this save is refused as
    // well. Dismissing again accepts "third", and the save after that replaces it with
    // "renamed-1".
    ASSERT_TRUE(act(Action::save, "user:1"));
    EXPECT_EQ(held("user:1"), "third");
    model.redis().dismissWriteConflict();
    ASSERT_TRUE(act(Action::save, "user:1"));
    EXPECT_EQ(held("user:1"), "renamed-1");
    EXPECT_EQ(model.context().toastMessage(), "Saved key 'user:1'");

    // A console transaction left open: nothing is sent, and the transaction is left as it was.
    ASSERT_TRUE(studio.console("MULTI"));
    // Inside MULTI Redis queues a command and does not run it, so a read made to compare the value
    // would get no answer there. The delete is therefore refused before anything is sent, with a
    // message of its own rather than the one for a changed key.
    ASSERT_TRUE(act(Action::remove, "user:1"));
    EXPECT_EQ(model.context().toastMessage(),
              "The console has a transaction open (MULTI); run EXEC or DISCARD first. Nothing was written.");
    ASSERT_TRUE(studio.console("DISCARD"));
    EXPECT_EQ(held("user:1"), "renamed-1");

    model.context().setLanguage(vorn::VornLanguage::tr);
    direct.sendCommand({"SET", "user:1", "changed-by-other"});
    // The save above left "renamed-1" as the value the model knows, so the direct client's write
    // is a new conflict. This covers the message's Turkish form, with the wording for a delete.
    ASSERT_TRUE(act(Action::remove, "user:1"));
    EXPECT_EQ(model.context().toastMessage(), "'user:1' anahtarı siz okuduktan sonra değişti; hiçbir şey silinmedi.");
    EXPECT_EQ(held("user:1"), "changed-by-other");
}

// Inspecting a large set loads its first part, and each further call appends a page until the
// cursor is gone. The test follows that to the end and checks that the parts add up to the whole
// set.
TEST(DBStudioViewModelRedis, ASetLargerThanAPageIsInspectedInPagesToItsEnd)
{
    VORN_REQUIRE_SERVICE(redisRunning(), "a Redis server");
    RedisStudio studio(redisProfile(28));
    auto &model = *studio.model;
    constexpr std::int64_t members = 2500;
    std::vector<std::string> sadd{"SADD", "s"};
    for (std::int64_t i = 0; i < members; ++i) {
        sadd.push_back("member-" + std::to_string(i));
    }
    studio.direct.sendCommand(sadd);
    const bool connected = studio.saveAndConnect(studio.password);
    REQUIRE_CONNECTED(studio, connected);

    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().inspectRedisKey("s", std::move(done)); }));
    // A reference to the model's optional, not a copy, so the pages loaded below show up through
    // it.
    const auto &detail = model.redis().selectedRedisDetail();
    ASSERT_TRUE(detail.has_value());
    EXPECT_TRUE(detail->collectionPaged);
    EXPECT_EQ(detail->collectionSize, members);
    EXPECT_TRUE(detail->memoryUsage.has_value());
    EXPECT_LT(detail->setMembers.size(), static_cast<std::size_t>(members));
    int pages = 0;
    QObject::connect(&model.redis(), &StudioRedis::redisPageChanged, [&pages] { ++pages; });
    // The cursor is there as long as more members remain. The limit of 10 ends the loop if it
    // should stay set, and the check after the loop then fails instead of the test hanging.
    for (int page = 0; page < 10 && detail->collectionCursor; ++page) {
        ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().loadMoreRedisMembers(std::move(done)); }));
        EXPECT_FALSE(model.redis().isLoadingRedisPage());
    }
    EXPECT_FALSE(detail->collectionCursor.has_value());
    // Two signals come with each load, one at its start and one when its page lands, so 4 means
    // that at least two pages followed the first part.
    EXPECT_GE(pages, 4) << "each load says when it starts and when its page landed";
    // Every member once, and the text of them line for line.
    const std::set<std::string> distinct(detail->setMembers.begin(), detail->setMembers.end());
    // SSCAN may return a member more than once. The distinct count alone would hide that and the
    // list's length alone could hide a gap, so the two together show every member exactly once.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(members));
    EXPECT_EQ(detail->setMembers.size(), static_cast<std::size_t>(members));
    // Lines are joined by a line break with none after the last: 2500 members give 2499 breaks. A
    // page joined without its separator would give fewer.
    EXPECT_EQ(std::count(detail->rawPreview.begin(), detail->rawPreview.end(), '\n'), members - 1);
    // At the end there is nothing more to load.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().loadMoreRedisMembers(std::move(done)); }));
    EXPECT_EQ(detail->setMembers.size(), static_cast<std::size_t>(members));
    EXPECT_EQ(studio.direct.sendCommand({"SCARD", "s"}).intValue(), members) << "nothing was written";
}

// The read-only rule is tried on each way in: the console, the key actions and the workbench.
// Writes are refused with the same sentence, reads still work, and the direct client confirms that
// the server is unchanged.
TEST(DBStudioViewModelRedis, AReadOnlyProfileOnlyReads)
{
    VORN_REQUIRE_SERVICE(redisRunning(), "a Redis server");
    auto profile = redisProfile(12);
    profile.readOnly = true;
    RedisStudio studio(profile);
    auto &model = *studio.model;
    studio.direct.sendCommand({"SET", "kept", "1"});
    const bool connected = studio.saveAndConnect(studio.password);
    REQUIRE_CONNECTED(studio, connected);
    const std::string readOnly = "This connection is set to Read-Only mode.";

    ASSERT_TRUE(studio.console("GET kept"));
    EXPECT_EQ(model.redis().redisRawCommandOutput(), "> GET kept\n\"1\"\n\n");

    // What is typed and what the transcript may show of it; the two differ where the line carries
    // a credential. The user name of ACL SETUSER stays readable, but the rules after it are
    // masked, as a password can be among them.
    struct Refused {
        std::string line;
        std::string echo;
    };
    const std::vector<Refused> refused = {
        {"SET written 1", "SET written 1"},
        {"del kept", "del kept"},
        {"CONFIG SET requirepass s3cret", "CONFIG SET requirepass ****"},
        {"ACL SETUSER bob on >s3cret", "ACL SETUSER bob **** ****"},
    };
    for (const auto &entry : refused) {
        ASSERT_TRUE(studio.console(entry.line));
        EXPECT_TRUE(
            model.redis().redisRawCommandOutput().starts_with("> " + entry.echo + "\n(error) " + readOnly + "\n\n"))
            << entry.line << "\n"
            << model.redis().redisRawCommandOutput();
        // A refused line stays in the input exactly as typed, with no mask, so it can be
        // corrected.
        EXPECT_EQ(model.redis().redisRawCommandInput(), entry.line);
    }
    EXPECT_EQ(model.redis().redisRawCommandOutput().find("s3cret"), std::string::npos);
    EXPECT_EQ(studio.direct.sendCommand({"EXISTS", "written"}).intValue(), 0);
    EXPECT_EQ(studio.direct.sendCommand({"EXISTS", "kept"}).intValue(), 1);

    ASSERT_TRUE(
        runToCompletion([&](auto done) { model.redis().saveRedisString("written", "1", 60, std::move(done)); }));
    EXPECT_EQ(model.context().toastMessage(), readOnly);
    EXPECT_TRUE(model.context().toastIsError());
    // "kept" was not inspected, which is a reason for refusal on a writable connection. The toast
    // names the read-only mode, so that rule is the one applied first here.
    ASSERT_TRUE(runToCompletion([&](auto done) { model.redis().deleteRedisKey("kept", std::move(done)); }));
    EXPECT_EQ(model.context().toastMessage(), readOnly);
    EXPECT_EQ(studio.direct.sendCommand({"EXISTS", "written"}).intValue(), 0);
    EXPECT_EQ(studio.direct.sendCommand({"EXISTS", "kept"}).intValue(), 1);

    // The workbench applies the same rule.
    const auto run = [&](const std::string &line) {
        // Runs the text through the same request as the user's run command, so the Safety Guard
        // has its chance to step in.
        model.workbench().setQueryTabSQL(model.workbench().activeQueryTabID(), line);
        return runToCompletion([&](auto done) { model.workbench().requestRunActiveSQL(std::move(done)); });
    };
    ASSERT_TRUE(run("SET written 1"));
    EXPECT_EQ(model.context().toastMessage(), readOnly);
    // The write is refused outright and not held: a confirmation could not allow it on this
    // connection.
    EXPECT_FALSE(model.guard().held().has_value());
    EXPECT_EQ(studio.direct.sendCommand({"EXISTS", "written"}).intValue(), 0);
    ASSERT_TRUE(run("GET kept"));
    ASSERT_NE(model.workbench().activeQueryTab()->result, nullptr)
        << model.workbench().activeQueryTab()->errorMessage.value_or("");
    EXPECT_EQ(model.workbench().activeQueryTab()->result->rows.at(0).values.at(0), DBCellValue::text("\"1\""));

    // Only the newest exchanges are kept.
    for (std::size_t index = 0; index <= StudioRedis::redisTranscriptLimit; ++index) {
        ASSERT_TRUE(studio.console("SET n " + std::to_string(index)));
    }
    const std::string &transcript = model.redis().redisRawCommandOutput();
    std::size_t entries = 0;
    // The first exchange starts at position 0 and the later ones after a blank line, so the first
    // search looks for "> " alone and the next ones for the blank line with it.
    for (auto at = transcript.find("> "); at != std::string::npos; at = transcript.find("\n\n> ", at + 1)) {
        ++entries;
    }
    EXPECT_EQ(entries, StudioRedis::redisTranscriptLimit);
    EXPECT_TRUE(transcript.starts_with("> SET n 500\n"));
    EXPECT_TRUE(transcript.ends_with("> SET n 1\n(error) " + readOnly + "\n\n"));
}

// The same path over TLS: first a trial that saves nothing as active, then a real connect with a
// scan and a console line.
TEST(DBStudioViewModelRedis, ConnectsOverTLS)
{
    VORN_REQUIRE_SERVICE(tlsRedisRunning(), "a Redis server over TLS");
    // OpenSSL takes its default trusted certificates from this variable, so it is set before any
    // client is opened. The scope puts it back at the end, which matters to tests that expect this
    // server's certificate to be refused.
    vorn::test::ScopedEnv trust("SSL_CERT_FILE", envOr("REDIS_TLS_CA"));
    auto profile = redisProfile(13);
    // The host is also the name that the certificate is checked against, so it has to be one the
    // certificate carries.
    profile.host = "localhost";
    profile.port = std::stoll(envOr("REDIS_TLS_PORT"));
    profile.useSSL = true;
    RedisStudio studio(profile);
    auto &model = *studio.model;
    studio.direct.sendCommand({"SET", "secure", "yes"});

    std::optional<StudioConnections::TestResult> tested;
    model.connections().testConnection(profile, studio.password, [&](auto result) { tested = std::move(result); });
    ASSERT_TRUE(waitUntil([&] { return tested.has_value(); }, 30s));
    // The result holds either text, for success, or an error; this has to be checked first because
    // std::get on the wrong alternative throws.
    ASSERT_TRUE(std::holds_alternative<std::string>(*tested));
    EXPECT_EQ(std::get<std::string>(*tested), "Redis PONG");

    const bool connected = studio.saveAndConnect(studio.password);
    REQUIRE_CONNECTED(studio, connected);
    EXPECT_EQ(studio.listedKeys(), (std::vector<std::string>{"secure"}));
    ASSERT_TRUE(studio.console("GET secure"));
    EXPECT_EQ(model.redis().redisRawCommandOutput(), "> GET secure\n\"yes\"\n\n");
}

// A connect that fails leaves the previous connection as it was, its client still working.
TEST(DBStudioViewModelRedis, AFailedConnectLeavesTheActiveConnectionAsItWas)
{
    VORN_REQUIRE_SERVICE(redisRunning() && tlsRedisRunning(), "the Redis servers");
    RedisStudio studio(redisProfile(14));
    auto &model = *studio.model;
    studio.direct.sendCommand({"SET", "a-key", "1"});
    const bool connected = studio.saveAndConnect(studio.password);
    REQUIRE_CONNECTED(studio, connected);

    // How one attempt goes wrong: a change to the profile, or a password that is wrong or missing,
    // with a part of the message the user should then find.
    struct Failure {
        std::string name;
        std::function<void(DatabaseConnectionProfile &)> change;
        std::optional<std::string> savedPassword;
        std::string message;
    };
    const std::string password = studio.password;
    // The first two rows change no setting and fail on the password alone. The last one points at
    // the TLS server without naming its certificate authority as trusted, so the handshake itself
    // fails.
    const std::vector<Failure> failures = {
        {"wrong password", [](auto &) {}, "not-the-password", "WRONGPASS"},
        {"no password", [](auto &) {}, std::nullopt, "NOAUTH"},
        {"database out of range", [](auto &profile) { profile.redisDBIndex = 100000; }, password, "out of range"},
        {"untrusted certificate",
         [](auto &profile) {
             profile.port = std::stoll(envOr("REDIS_TLS_PORT"));
             profile.useSSL = true;
         },
         password, "certificate"},
    };
    // The failures run twice: under a new profile, where no client may be left behind, and under
    // the active profile's own id, where a new client must not push out the working one before it
    // has connected.
    for (const bool sameProfile : {false, true}) {
        for (const auto &failure : failures) {
            SCOPED_TRACE(failure.name + (sameProfile ? " (re-connect)" : " (other profile)"));
            auto failing = studio.profile;
            if (!sameProfile) {
                // A new id makes this a separate saved profile; with the old one, saving it would
                // overwrite the settings of the active connection.
                failing.id = UUID::random();
                failing.name = "Other";
            }
            failure.change(failing);
            saveWithPassword(model, failing, failure.savedPassword);
            ASSERT_TRUE(
                runToCompletion([&](auto done) { model.connections().connect(failing, std::move(done)); }, 30s));
            EXPECT_TRUE(model.context().toastIsError());
            // The client's words stay behind the sentence.
            const std::string shown =
                model.context().toastMessage().value_or("") + "\n" + model.context().toastDetail();
            EXPECT_NE(shown.find(failure.message), std::string::npos) << shown;
            EXPECT_FALSE(model.connections().isConnecting());
            EXPECT_EQ(model.connections().connectionStatusText(), "");
            EXPECT_EQ(model.connections().activeConnectionID(), studio.profile.id);
            EXPECT_TRUE(model.context().hasRedisClient(studio.profile.id));
            // Under the same id the client found is the earlier one, still in place; under a new
            // id there must be none.
            EXPECT_EQ(model.context().hasRedisClient(failing.id), sameProfile);
            EXPECT_EQ(studio.listedKeys(), (std::vector<std::string>{"a-key"})); // still the active one's keys

            // The previous client still answers.
            saveWithPassword(model, studio.profile, password);
            // The good settings are saved again first, since the re-connect rounds overwrote them.
            // The scan then needs a live client, so it shows that the old one works, not just that
            // it is still listed.
            ASSERT_TRUE(studio.refresh("*"));
            EXPECT_EQ(studio.listedKeys(), (std::vector<std::string>{"a-key"}));
        }
    }
    // After eight failed attempts, four under each kind of profile, the database has the direct
    // client and the model's first one, as before the loop.
    EXPECT_EQ(studio.clientsOnDatabase(), 2U); // no client of a failed connect lingers
}

// The tunnel's whole life: opened and closed by a trial, left up by a failed connect until its
// profile is deleted, and opened by a real connect until it is ended. Child processes named ssh
// are counted as well as the model's list, since a process could outlive its entry.
TEST(DBStudioViewModelRedis, ConnectsOverTLSThroughATunnelAndLeavesNoSSHAfterDisconnect)
{
    VORN_REQUIRE_SERVICE(sshdRunning() && tlsRedisRunning(), "an sshd and a Redis server over TLS");
    vorn::test::ScopedEnv trust("SSL_CERT_FILE", envOr("REDIS_TLS_CA"));
    const TestSSH ssh;

    auto profile = redisProfile(15);
    profile.host = "localhost"; // the certificate's name, checked although the client reaches 127.0.0.1
    profile.port = std::stoll(envOr("REDIS_TLS_PORT"));
    profile.useSSL = true;
    profile = TestSSH::tunnelled(profile);
    RedisStudio studio(profile);
    // The model is replaced by one that uses the test's tunnel manager. This has to happen before
    // the reference below is taken, which would otherwise point at the destroyed model.
    studio.model = std::make_unique<DBStudioViewModel>(*studio.store, ssh.manager());
    auto &model = *studio.model;
    studio.direct.sendCommand({"SET", "far", "away"});

    std::optional<StudioConnections::TestResult> tested;
    model.connections().testConnection(profile, studio.password, [&](auto result) { tested = std::move(result); });
    ASSERT_TRUE(waitUntil([&] { return tested.has_value(); }, 30s));
    ASSERT_TRUE(std::holds_alternative<std::string>(*tested));
    EXPECT_EQ(std::get<std::string>(*tested), "Redis PONG");
    EXPECT_TRUE(model.context().tunnelManager().activeTunnels().empty()); // the test's own tunnel is gone
    EXPECT_TRUE(childrenNamed("ssh").empty());

    // The certificate is checked against the profile's host, not the tunnel's loopback address.
    if (const auto alias = loopbackAlias()) {
        // The same server and tunnel under a host name that the certificate does not carry. The id
        // is new, so the good profile keeps its own settings.
        auto aliased = profile;
        aliased.id = UUID::random();
        aliased.host = *alias;
        saveWithPassword(model, aliased, studio.password);
        ASSERT_TRUE(runToCompletion([&](auto done) { model.connections().connect(aliased, std::move(done)); }, 30s));
        // Nothing was active before this attempt, so nothing is active after it. The detail must
        // name the alias, which shows that the profile's host was the name being checked.
        EXPECT_FALSE(model.connections().activeConnectionID().has_value());
        EXPECT_NE(model.context().toastDetail().find("verification failed for " + *alias + ":"), std::string::npos)
            << model.context().toastDetail();
        model.connections().deleteConnection(aliased); // the tunnel of the failed connect ran until now
        EXPECT_TRUE(model.connections().activeTunnels().empty());
    }

    const bool connected = studio.saveAndConnect(studio.password);
    REQUIRE_CONNECTED(studio, connected);
    ASSERT_EQ(model.connections().activeTunnels().size(), 1U);
    EXPECT_EQ(model.connections().activeTunnels().front().connectionID, profile.id);
    // The tunnel's far end is the profile's own port; the client itself connects to the near end
    // on this machine.
    EXPECT_EQ(model.connections().activeTunnels().front().remotePort, profile.port);
    EXPECT_EQ(studio.listedKeys(), (std::vector<std::string>{"far"}));
    // One process for the one tunnel: those of the trial and of the failed connect are gone.
    EXPECT_EQ(childrenNamed("ssh").size(), 1U);

    // The client, the tunnel entry and the ssh process are checked at once, with no waiting, so
    // disconnecting has to end the process before it returns.
    model.connections().disconnectCurrent();
    EXPECT_FALSE(model.context().hasRedisClient(profile.id));
    EXPECT_TRUE(model.connections().activeTunnels().empty());
    EXPECT_TRUE(childrenNamed("ssh").empty());
}

} // namespace
} // namespace vorndb::test
