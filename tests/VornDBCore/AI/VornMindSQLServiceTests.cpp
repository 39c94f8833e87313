/*
 * Tests how VornMindSQLService turns a request and table schemas into chat prompts and reads the
 * model's answer back. The static helpers for schema text and SQL extraction are called directly,
 * with no network. The service calls go through VornAIClient to a local fake server: a test sets
 * answer_ first, makes the call, then reads the recorded request to compare prompts, model and
 * headers. The last three tests build their own service whose gateway marker is a port without a
 * listener, to see when a failed call is sent on to Ollama.
 */
#include "VornDBCore/AI/VornMindSQLService.h"
#include "VornKit/Platform/HttpTransportError.h"

#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vorndb;
using nlohmann::json;

namespace {

// Two foreign keys, a one-column index and a two-column index make each kind of separator show up
// in the expected text: "; " between entries and "," between the columns of one index. The mix of
// nullable and non-nullable columns shows where NOT NULL is printed.
TableSchema usersTable()
{
    return TableSchema{
        .name = "users",
        .columns = {{.name = "id", .dataType = "INTEGER", .isNullable = false, .isPrimaryKey = true},
                    {.name = "email", .dataType = "TEXT", .isNullable = true},
                    {.name = "team_id", .dataType = "INTEGER", .isNullable = false}},
        .foreignKeys = {{.column = "team_id", .referencedTable = "teams", .referencedColumn = "id"},
                        {.column = "id", .referencedTable = "people", .referencedColumn = "user_id"}},
        .indexes = {{.name = "idx_users_email", .columns = {"email"}},
                    {.name = "idx_team_email", .columns = {"team_id", "email"}}},
    };
}

// The search resumes one character after the last match, so overlapping matches count: "aa" occurs
// twice in "aaa". An empty needle would give the text's size plus one.
std::size_t countOf(const std::string &text, const std::string &needle)
{
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// A fake model server; it answers every chat request with `answer_` and records what it got.
class MindSQL : public ::testing::Test {
protected:
    MindSQL()
    {
        // Both paths give the same choices/message/content answer, so a test can switch provider
        // without changing what it expects back.
        for (const char *path : {"/v1/chat/completions", "/api/chat"}) {
            // The handler reads answer_ when a request arrives, not when it is registered, so a
            // test may change the answer between two calls. It holds a pointer to the fixture.
            server_.post(path, [this](const httplib::Request &, httplib::Response &response) {
                response.set_content(json{{"choices", json::array({{{"message", {{"content", answer_}}}}})}}.dump(),
                                     "application/json");
            });
        }
    }
    // The default model "m" is a value the tests can recognise in the request body. Fields not set
    // here keep the defaults of VornDBSettings.
    VornDBSettings settings(vorn::VornAIProvider provider, std::string endpoint, std::string model = "m") const
    {
        VornDBSettings value;
        value.aiProvider = provider;
        value.aiEndpoint = std::move(endpoint);
        value.aiModel = std::move(model);
        return value;
    }
    // Needs at least one recorded request, since back() on an empty list is undefined. The newest
    // body is parsed afresh each time, so after a second service call the prompts read here are
    // those of the second.
    json lastBody() const { return json::parse(server_.requests().back().body); }
    std::string systemPrompt() const { return lastBody()["messages"][0]["content"]; }
    std::string userPrompt() const { return lastBody()["messages"][1]["content"]; }

    vorn::test::FakeHttpServer server_;
    std::string answer_ = "ok";
    // Order matters from here on: client_ is built from dir_.path() and service_ from client_, and
    // members are initialised in the order they are declared.
    vorn::test::TempDir dir_;
    vorn::VornAIClient client_{vorn::HttpSession::shared(),
                               std::make_shared<vorn::VornCreditsAccountManager>(dir_.path()),
                               [](std::optional<double>, std::optional<double>) {}};
    VornMindSQLService service_{client_};
};

} // namespace

TEST(VornMindSQLSchemaContext, LinesForColumnsKeysAndIndexes)
{
    // With no tables the placeholder is returned even though the index flag is on.
    EXPECT_EQ(VornMindSQLService::buildSchemaContext({}, 25, true), "(No tables loaded)");
    // The second table has no columns, keys or indexes: it yields "- empty()" and no FK line.
    const std::vector<TableSchema> tables = {usersTable(), TableSchema{.name = "empty"}};
    EXPECT_EQ(VornMindSQLService::buildSchemaContext(tables, 25, false),
              "- users(id INTEGER PK NOT NULL, email TEXT, team_id INTEGER NOT NULL)\n"
              "  FK: team_id -> teams.id; id -> people.user_id\n"
              "- empty()");
    // A limit of 1 drops the second table, and the flag adds the Indexes line that the call above
    // leaves out.
    EXPECT_EQ(VornMindSQLService::buildSchemaContext(tables, 1, true),
              "- users(id INTEGER PK NOT NULL, email TEXT, team_id INTEGER NOT NULL)\n"
              "  FK: team_id -> teams.id; id -> people.user_id\n"
              "  Indexes: idx_users_email(email); idx_team_email(team_id,email)");
}

TEST(VornMindSQLCleanSQL, CutsTheFirstFencedBlock)
{
    struct Row {
        const char *answer, *sql;
    };
    // A block tagged sql, in either case, wins over an earlier untagged one: the row with "first"
    // and "second" gives "second". Other tags are not recognised, so "postgres" stays in the text.
    // Without a closing fence the answer comes back whole, apart from trimming.
    const Row table[] = {
        {"```SQL\n  SELECT 1;\n```", "SELECT 1;"},
        {"Here you go:\n```sql\nSELECT * FROM t;\n```\nEnjoy!", "SELECT * FROM t;"},
        {"  SELECT 2;  \n", "SELECT 2;"},
        {"```sql\nSELECT 3;", "```sql\nSELECT 3;"},
        {"```\nSELECT 4;\n```", "SELECT 4;"},
        {"```postgres\nSELECT 5;\n```", "postgres\nSELECT 5;"},
        {"```\nfirst\n``` then ```sql\nsecond\n```", "second"},
        {"```sql\na\n```\n```sql\nb\n```", "a"},
    };
    for (const auto &row : table) {
        EXPECT_EQ(VornMindSQLService::extractCleanSQL(row.answer), row.sql) << row.answer;
    }
}

TEST_F(MindSQL, GenerateSQLSendsThePromptsAndReturnsTheStatementAlone)
{
    answer_ = "Sure!\n```sql\nSELECT email FROM users;\n```\nThis lists all emails.";
    // Thirty tables exceed the number the prompt takes, so the count of 25 below proves the cap.
    std::vector<TableSchema> tables(30, usersTable());
    // The key is passed on purpose: for the local Ollama provider no Authorization header may be
    // sent, as the last check of this test confirms.
    const auto sql =
        service_.generateSQL("all emails ", DatabaseEngine::postgresql, tables,
                             settings(vorn::VornAIProvider::ollamaLocal, server_.url("/api/chat")), "ignored");
    EXPECT_EQ(sql, "SELECT email FROM users;");
    EXPECT_EQ(systemPrompt(), "You are an expert PostgreSQL SQL engineer inside VornDB.\n"
                              "Return ONLY valid, executable PostgreSQL SQL without explanations or markdown prose.\n"
                              "Use exact table and column names from the provided schema. Prefer safe, indexed "
                              "SELECT queries unless explicitly asked to modify data.");
    const std::string user = userPrompt();
    EXPECT_TRUE(user.starts_with("Database dialect: PostgreSQL\nSchema:\n- users(")) << user;
    // The request goes out as typed, with its trailing blank.
    EXPECT_TRUE(user.ends_with("\n\nRequest:\nall emails ")) << user;
    EXPECT_EQ(countOf(user, "- users("), 25u);
    // Each table has two indexes, so a count of zero means this prompt leaves index lines out.
    EXPECT_EQ(countOf(user, "Indexes:"), 0u);
    EXPECT_EQ(lastBody()["model"], "m");
    EXPECT_EQ(server_.requests().back().headers.count("Authorization"), 0u);
}

TEST_F(MindSQL, ExplainAndRecommendBuildTheirPrompts)
{
    const std::vector<TableSchema> tables(30, usersTable());
    const auto config = settings(vorn::VornAIProvider::openAI, server_.url("/v1/chat/completions"));
    // Explanations are trimmed at both ends but not searched for SQL. The key " sk-1 " below is
    // trimmed too before it becomes the bearer token.
    answer_ = "  explained \n";
    EXPECT_EQ(
        service_.explainQuery("SELECT 1", DatabaseEngine::sqlite, tables, config, " sk-1 ", vorn::VornLanguage::tr),
        "explained");
    EXPECT_EQ(systemPrompt(), "You are a senior SQLite query optimizer. Respond concisely in Turkish. Explain "
                              "execution flow, joins, filters, and performance risks in short bullet points.");
    EXPECT_TRUE(userPrompt().starts_with("Schema:\n- users("));
    EXPECT_TRUE(userPrompt().ends_with("\n\nSQL:\nSELECT 1"));
    // The cap is 20 tables here, against 25 when generating SQL.
    EXPECT_EQ(countOf(userPrompt(), "- users("), 20u);
    EXPECT_EQ(countOf(userPrompt(), "Indexes:"), 0u);
    EXPECT_EQ(server_.requests().back().headers.find("Authorization")->second, "Bearer sk-1");

    EXPECT_EQ(service_.recommendIndexes("SELECT 2", DatabaseEngine::mysql, tables, config, "k", vorn::VornLanguage::en),
              "explained");
    EXPECT_EQ(systemPrompt(), "You are a senior MySQL / MariaDB DBA. Respond concisely in English with exact CREATE "
                              "INDEX SQL. Suggest missing composite or covering indexes without duplicating existing "
                              "ones.");
    EXPECT_TRUE(userPrompt().starts_with("Schema & Existing Indexes:\n- users("));
    EXPECT_TRUE(userPrompt().ends_with("\n\nTarget Query:\nSELECT 2"));
    // One Indexes line per table: this prompt has the same cap of 20 but, unlike the explanation,
    // lists the indexes so that the model does not suggest them again.
    EXPECT_EQ(countOf(userPrompt(), "  Indexes: "), 20u);

    EXPECT_EQ(service_.explainQuery("x", DatabaseEngine::redis, {}, config, "k", vorn::VornLanguage::de), "explained");
    EXPECT_EQ(userPrompt(), "Schema:\n(No tables loaded)\n\nSQL:\nx");
}

TEST_F(MindSQL, AFailedLocalGatewayFallsBackOnceToOllama)
{
    const std::string port = std::to_string(vorn::test::unusedLoopbackPort());
    // The marker is the port number, which the gateway address below contains. Nothing listens on
    // that port, so the first attempt fails at the transport and the call moves to the Ollama
    // endpoint.
    const VornMindSQLService service(client_, {.gatewayMarker = port, .ollamaEndpoint = server_.url("/api/chat")});
    const std::string gateway = "http://127.0.0.1:" + port + "/v1/chat/completions";
    answer_ = "```sql\nSELECT 9;\n```";

    EXPECT_EQ(service.generateSQL("q", DatabaseEngine::sqlite, {},
                                  settings(vorn::VornAIProvider::ollamaLocal, gateway, "qwen2.5-coder:7b"),
                                  std::nullopt),
              "SELECT 9;");
    // The failed attempt never reached the fake server, so the single request is the fallback.
    // ASSERT stops the test here, before an element is read from a list that may be empty.
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].path, "/api/chat");
    EXPECT_EQ(lastBody()["model"], "qwen2.5-coder:7b");

    // With an empty model name the fallback fills in "llama3.2"; above, the configured name was
    // kept.
    EXPECT_EQ(service.generateSQL("q", DatabaseEngine::sqlite, {},
                                  settings(vorn::VornAIProvider::ollamaLocal, gateway, ""), std::nullopt),
              "SELECT 9;");
    EXPECT_EQ(lastBody()["model"], "llama3.2");
    EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(MindSQL, NoFallbackForOtherEndpointsOrProviders)
{
    const std::string port = std::to_string(vorn::test::unusedLoopbackPort());
    const VornMindSQLService service(client_, {.gatewayMarker = port, .ollamaEndpoint = server_.url("/api/chat")});
    // The first case relies on this port differing from the marker. It fails in the same way as
    // the gateway but must not count as one.
    const std::string otherPort = std::to_string(vorn::test::unusedLoopbackPort());
    EXPECT_THROW((void)service.generateSQL(
                     "q", DatabaseEngine::sqlite, {},
                     settings(vorn::VornAIProvider::ollamaLocal, "http://127.0.0.1:" + otherPort + "/api/chat"),
                     std::nullopt),
                 vorn::HttpTransportError);
    // Here the address does contain the marker, but the provider is openAI, so the transport error
    // reaches the caller.
    EXPECT_THROW((void)service.generateSQL(
                     "q", DatabaseEngine::sqlite, {},
                     settings(vorn::VornAIProvider::openAI, "http://127.0.0.1:" + port + "/v1/chat/completions"), "k"),
                 vorn::HttpTransportError);
    // An empty endpoint is reported as a client error rather than a transport error.
    EXPECT_THROW((void)service.generateSQL("q", DatabaseEngine::sqlite, {},
                                           settings(vorn::VornAIProvider::ollamaLocal, ""), std::nullopt),
                 vorn::VornAIClientError);
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(MindSQL, ACancelledCallIsNotRetried)
{
    const std::string port = std::to_string(vorn::test::unusedLoopbackPort());
    const VornMindSQLService service(client_, {.gatewayMarker = port, .ollamaEndpoint = server_.url("/api/chat")});
    std::stop_source stop;
    // The stop is requested before the call, so the outcome does not depend on timing.
    stop.request_stop();
    // A try block rather than EXPECT_THROW, because the error itself is inspected: it has to say
    // that it was cancelled.
    try {
        (void)service.generateSQL(
            "q", DatabaseEngine::sqlite, {},
            settings(vorn::VornAIProvider::ollamaLocal, "http://127.0.0.1:" + port + "/v1/chat/completions"),
            std::nullopt, stop.get_token());
        ADD_FAILURE() << "expected a cancellation";
    } catch (const vorn::HttpTransportError &error) {
        EXPECT_TRUE(error.isCancelled());
    }
    // A cancellation arrives as the same exception type as a failed connection, so an empty list
    // shows that it did not trigger the fallback.
    EXPECT_TRUE(server_.requests().empty());
}
