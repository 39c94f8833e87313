/*
 * Checks how the text of a vorndb: URL becomes a command to open a file, connect to a server or
 * run a query, and which texts give no command. Small builders make the expected commands, a table
 * pairs each with its URL, and expectAll parses the URL and compares the two values whole. Tests
 * whose tables expand "~" set HOME before they parse, because the expected paths are written out
 * for that home directory. The last test looks one level lower, at the general URL splitter and
 * the query items it returns.
 */
#include "VornDBCore/Models/DBURLCommand.h"
#include "VornDBCore/Models/URLComponents.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>

using namespace vorndb;
using Command = DBURLCommand;

namespace {

// Takes the path as it must leave the parser: percent-decoded, with a leading "~" already
// expanded.
Command open(std::string path)
{
    return Command{Command::OpenFile{std::move(path)}};
}

// The defaults stand for what a URL leaves out: no display name, no SSL, Redis index 0. Host, port
// and username have no default here because the rows must spell out what the parser fills in, and
// port and username depend on the engine.
Command connect(DatabaseEngine engine, std::string host, std::int64_t port, std::string database, std::string username,
                std::optional<std::string> name = std::nullopt, bool useSSL = false, std::int64_t redisDB = 0)
{
    return Command{Command::Connect{engine, std::move(host), port, std::move(database), std::move(username),
                                    std::move(name), useSSL, redisDB}};
}

// Connection comes before path. Both are optional strings, so swapping them would still compile
// and only show up as a failing row.
Command query(std::optional<std::string> connection, std::optional<std::string> path, std::string sql)
{
    return Command{Command::RunQuery{std::move(connection), std::move(path), std::move(sql)}};
}

// An expected value of nullopt means the parser must refuse the whole URL.
struct Case {
    const char *url;
    std::optional<Command> expected;
};

// Two optionals are equal if both are empty or both hold equal commands, so one check covers
// refusal, the kind of command and its fields. EXPECT lets the remaining rows run after a failure,
// and the streamed URL tells which row failed.
void expectAll(const std::vector<Case> &cases)
{
    for (const auto &c : cases) {
        EXPECT_EQ(Command::parse(c.url), c.expected) << c.url;
    }
}

const auto pg = DatabaseEngine::postgresql;

} // namespace

TEST(DBURLCommand, SchemeAndAction)
{
    vorn::test::ScopedEnv home("HOME", "/home/ann");
    // Scheme and action are matched without regard to case, and as whole words: "opened" and
    // "vorndbx" are refused. After "//" the action is the host, otherwise it comes from the path,
    // so "vorndb:/open/" works too. User, port, extra path and fragment do not change the result.
    // Decoding precedes the match, which turns "%6Fpen" into "open".
    expectAll({
        {"vorndb://open?path=/tmp/a.db", open("/tmp/a.db")},
        {"VornDB://OPEN?path=/tmp/a.db", open("/tmp/a.db")},
        {"vorndb:open?path=/tmp/a.db", open("/tmp/a.db")},
        {"vorndb:/open/?path=/tmp/a.db", open("/tmp/a.db")},
        {"vorndb://open/ignored/path?path=/tmp/a.db", open("/tmp/a.db")},
        {"vorndb://user@open:99?path=/tmp/a.db", open("/tmp/a.db")},
        {"vorndb://%6Fpen?path=/tmp/a.db", open("/tmp/a.db")},
        {"vorndb://open?path=/tmp/a.db#fragment", open("/tmp/a.db")},
        {"vorndb:///open?path=/tmp/a.db", std::nullopt}, // "//" with an empty host: the action is empty
        {"vorndb://?path=/tmp/a.db", std::nullopt},
        {"vorndb:?path=/tmp/a.db", std::nullopt},
        {"vorndb://delete?path=/tmp/a.db", std::nullopt},
        {"vorndb://opened?path=/tmp/a.db", std::nullopt},
        {"https://open?path=/tmp/a.db", std::nullopt},
        {"vorndbx://open?path=/tmp/a.db", std::nullopt},
        {"//open?path=/tmp/a.db", std::nullopt},
        {"open?path=/tmp/a.db", std::nullopt},
        {"", std::nullopt},
    });
}

TEST(DBURLCommand, Open)
{
    // Must be set before parsing, since "~" and "~/Documents/app.db" are expected to land in
    // /home/ann whichever account runs the test.
    vorn::test::ScopedEnv home("HOME", "/home/ann");
    // The path is decoded first and trimmed afterwards: "%20%2Fdata%2Fmy%20db.sqlite%0A" loses the
    // outer blank and newline but keeps the inner blank. A "~" counts only at the start, and an
    // unknown user leaves the text as it was. The "~root" row asks the password database for the
    // directory, as root's home differs between platforms. "+" stays a plus sign, and "PATH" is
    // not "path".
    expectAll({
        {"vorndb://open?path=%20%2Fdata%2Fmy%20db.sqlite%0A", open("/data/my db.sqlite")},
        {"vorndb://open?path=~/Documents/app.db", open("/home/ann/Documents/app.db")},
        {"vorndb://open?path=~", open("/home/ann")},
        {"vorndb://open?path=~root/x.db", open(std::string(::getpwnam("root")->pw_dir) + "/x.db")},
        {"vorndb://open?path=~no-such-user-4711/x.db", open("~no-such-user-4711/x.db")},
        {"vorndb://open?path=a~/b", open("a~/b")},
        {"vorndb://open?PATH=/x&path=/y", open("/y")},
        {"vorndb://open?path=/x+y", open("/x+y")},
        {"vorndb://open?path=%20%20", std::nullopt},
        {"vorndb://open?path=", std::nullopt},
        {"vorndb://open?path", std::nullopt},
        {"vorndb://open", std::nullopt},
        {"vorndb://open?file=/x", std::nullopt},
    });
}

TEST(DBURLCommand, Connect)
{
    vorn::test::ScopedEnv home("HOME", "/home/ann");
    // File engines turn into an open command when they have a path: "path" is looked at first,
    // then "database". An empty "path=" still hides "database" in that lookup, so the row with
    // "path=&database=/x.db" stays a connect command that carries /x.db as its database. For a
    // server engine "path" has no effect.
    const auto mysql = DatabaseEngine::mysql, redis = DatabaseEngine::redis, sqlite = DatabaseEngine::sqlite;
    // A port must be an integer in full, otherwise the engine's default is used: "abc", " 5433",
    // an empty text and the overflowing 99999999999999999999 fall back, while "+3307", 0 and -5
    // are kept. A negative or unreadable dbindex becomes 0. An alias such as "db" or "driver" is
    // consulted only if the main name has no value: "engine&driver=mysql" gives MySQL, but
    // "engine=&driver=mysql" is refused because the empty text is a value and names no engine. Of
    // repeated names the last wins, so "host=a&host=b" gives "b".
    expectAll({
        {"vorndb://connect", connect(pg, "127.0.0.1", 5432, "", "postgres")},
        {"vorndb://connect?engine=mariadb&host=&port=abc", connect(mysql, "127.0.0.1", 3306, "", "root")},
        {"vorndb://connect?engine=MySQL2&host=db.local&port=%2B3307&database=shop&user=app&name=%20Shop%20&ssl=YES",
         connect(mysql, "db.local", 3307, "shop", "app", "Shop", true)},
        {"vorndb://connect?driver=redis&dbindex=3&port=0",
         connect(redis, "127.0.0.1", 0, "", "", std::nullopt, false, 3)},
        {"vorndb://connect?engine=rediss&dbindex=-2&port=-5", connect(redis, "127.0.0.1", -5, "", "")},
        {"vorndb://connect?engine=redis&dbindex=x", connect(redis, "127.0.0.1", 6379, "", "")},
        {"vorndb://connect?port=99999999999999999999", connect(pg, "127.0.0.1", 5432, "", "postgres")},
        {"vorndb://connect?port=%205433", connect(pg, "127.0.0.1", 5432, "", "postgres")},
        {"vorndb://connect?port=", connect(pg, "127.0.0.1", 5432, "", "postgres")},
        {"vorndb://connect?host=a&host=b", connect(pg, "b", 5432, "", "postgres")},
        {"vorndb://connect?host=%20a%20", connect(pg, " a ", 5432, "", "postgres")},
        {"vorndb://connect?db=x", connect(pg, "127.0.0.1", 5432, "x", "postgres")},
        {"vorndb://connect?database=&db=x", connect(pg, "127.0.0.1", 5432, "", "postgres")},
        {"vorndb://connect?user=&username=bob", connect(pg, "127.0.0.1", 5432, "", "")},
        {"vorndb://connect?username=bob", connect(pg, "127.0.0.1", 5432, "", "bob")},
        {"vorndb://connect?name=%20%0A", connect(pg, "127.0.0.1", 5432, "", "postgres")},
        {"vorndb://connect?Name=Prod&HOST=h", connect(pg, "h", 5432, "", "postgres", "Prod")},
        {"vorndb://connect?engine=sqlite&path=~/db/app.sqlite", open("/home/ann/db/app.sqlite")},
        {"vorndb://connect?engine=duck&database=/data/x.duckdb", open("/data/x.duckdb")},
        {"vorndb://connect?engine=sqlite&path=%20", open(" ")},
        {"vorndb://connect?engine=sqlite", connect(sqlite, "127.0.0.1", 0, "", "")},
        {"vorndb://connect?engine=sqlite&path=&database=/x.db", connect(sqlite, "127.0.0.1", 0, "/x.db", "")},
        {"vorndb://connect?engine=postgres&path=/x.db", connect(pg, "127.0.0.1", 5432, "", "postgres")},
        {"vorndb://connect?engine=oracle", std::nullopt},
        {"vorndb://connect?engine=&driver=mysql", std::nullopt},
        {"vorndb://connect?engine&driver=mysql", connect(mysql, "127.0.0.1", 3306, "", "root")},
        {"vorndb://connect?engine=postgre", std::nullopt},
    });
}

TEST(DBURLCommand, ConnectSSLSwitch)
{
    // Case is ignored but blanks are not trimmed, so "YES" switches SSL on and "true%20" does not.
    // An unlisted word such as "on" leaves it off without refusing the URL.
    for (const auto &[value, on] : std::vector<std::pair<const char *, bool>>{{"1", true},
                                                                              {"true", true},
                                                                              {"TRUE", true},
                                                                              {"YES", true},
                                                                              {"Require", true},
                                                                              {"on", false},
                                                                              {"false", false},
                                                                              {"true%20", false},
                                                                              {"", false},
                                                                              {"2", false}}) {
        const auto command = Command::parse(std::string("vorndb://connect?ssl=") + value);
        // Has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(command) << value;
        // std::get throws if the command is of another kind, which GoogleTest reports as a failure
        // of this test.
        EXPECT_EQ(std::get<Command::Connect>(command->value).useSSL, on) << value;
    }
}

TEST(DBURLCommand, Query)
{
    vorn::test::ScopedEnv home("HOME", "/home/ann");
    // Only the SQL is trimmed; " Prod " and a path of one blank are kept as they are. SQL that is
    // empty after trimming refuses the URL, whereas an empty connection or path just becomes
    // absent. An empty "connection=" still hides its alias "name". In "sql=a&sql" the second item
    // has no value and therefore does not replace "a".
    expectAll({
        {"vorndb://query?sql=SELECT%201", query(std::nullopt, std::nullopt, "SELECT 1")},
        {"vorndb://query?sql=%0A%20SELECT+1;%20", query(std::nullopt, std::nullopt, "SELECT+1;")},
        {"vorndb://query?sql=select%20'%26'&connection=Prod", query("Prod", std::nullopt, "select '&'")},
        {"vorndb://query?sql=x&name=Prod", query("Prod", std::nullopt, "x")},
        {"vorndb://query?sql=x&connection=&name=Prod", query(std::nullopt, std::nullopt, "x")},
        {"vorndb://query?sql=x&connection=%20Prod%20", query(" Prod ", std::nullopt, "x")},
        {"vorndb://query?sql=x&path=~/a.db", query(std::nullopt, "/home/ann/a.db", "x")},
        {"vorndb://query?sql=x&path=", query(std::nullopt, std::nullopt, "x")},
        {"vorndb://query?sql=x&path=%20", query(std::nullopt, " ", "x")},
        {"vorndb://query?sql=%20%20", std::nullopt},
        {"vorndb://query?sql", std::nullopt},
        {"vorndb://query?connection=Prod", std::nullopt},
        {"vorndb://query?sql=a&sql", query(std::nullopt, std::nullopt, "a")},
    });
}

TEST(DBURLCommand, MalformedURLsGiveNothing)
{
    // One bad character refuses the URL as a whole, even in a part that is otherwise ignored, such
    // as the fragment or the port. A percent sign needs two hex digits after it, so "%4", "%G1"
    // and "100%" fail. "%C3" has valid digits but is a UTF-8 lead byte with nothing following it.
    expectAll({
        {"vorndb://open?path=/tmp/a%00.db", std::nullopt}, // NUL would cut the path short
        {"vorndb://query?sql=SELECT%201%00;DROP", std::nullopt},
        {"vorndb://open?path=%FF", std::nullopt}, // not UTF-8
        {"vorndb://open?path=%C3", std::nullopt},
        {"vorndb://open?path=%ED%A0%80", std::nullopt}, // an encoded surrogate
        {"vorndb://open?path=%G1", std::nullopt},
        {"vorndb://open?path=%4", std::nullopt},
        {"vorndb://open?path=100%", std::nullopt},
        {"vorndb://open?path=/a b", std::nullopt}, // a raw blank
        {"vorndb://open?path=/a\"b", std::nullopt},
        {"vorndb://open?path=/a\nb", std::nullopt},
        {"vorndb://open?path=/\xC3\xA9", std::nullopt}, // raw non-ASCII must be percent-encoded
        {"vorndb://op en?path=/a", std::nullopt},
        {"vorndb://open:8x?path=/a", std::nullopt},
        {"vorndb://open?path=/a#frag ment", std::nullopt},
        {"vorn db://open?path=/a", std::nullopt},
        {"1vorndb://open?path=/a", std::nullopt},
    });
    // The counterpart to the raw bytes refused above: the same C3 A9, percent-encoded, decodes to
    // U+00E9.
    EXPECT_EQ(Command::parse("vorndb://open?path=/caf%C3%A9.db"), open("/caf\u00e9.db"));
}

TEST(URLComponents, QueryItemsKeepOrderAndDistinguishMissingValues)
{
    // Splitting at "&" gives six pieces, and the empty one between "&&" still counts as an item. A
    // piece without "=" has no value, while "c=" has an empty one; the parser's alias lookup
    // depends on this difference. "3%3D" is decoded after the split, so its "=" stays in the
    // value.
    const auto components = URLComponents::parse("x://h/p%2Fq?a=1&b&=2&c=&&a=3%3D");
    ASSERT_TRUE(components);
    EXPECT_EQ(components->scheme, "x");
    EXPECT_EQ(components->host, "h");
    // Decoding turns "%2F" into an ordinary slash, so the path no longer shows which slashes were
    // separators.
    EXPECT_EQ(components->path, "/p/q");
    const std::vector<URLQueryItem> expected = {{"a", "1"}, {"b", std::nullopt}, {"", "2"},
                                                {"c", ""},  {"", std::nullopt},  {"a", "3="}};
    EXPECT_EQ(components->queryItems, expected);
}
