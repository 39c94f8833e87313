#include "VornKit/Foundation/VornAppLogger.h"
#include "support/TestSupport.h"

#include <utility>
#include <vector>

using vorn::VornAppLogger;

namespace {

using Cases = std::vector<std::pair<const char *, const char *>>; // input, expected

void expectRedacted(const Cases &cases)
{
    for (const auto &[input, expected] : cases) {
        EXPECT_EQ(VornAppLogger::redactSecrets(input), expected) << input;
    }
}

} // namespace

TEST(VornAppLoggerRedaction, BearerCredentialsKeepTheWord)
{
    expectRedacted({{"Authorization: Bearer abcdefgh", "Authorization: Bearer [REDACTED]"},
                    {"Bearer abcdefg", "Bearer abcdefg"}, // seven characters stay
                    {"BEARER\t\tab.cd_ef-gh!rest", "BEARER\t\t[REDACTED]!rest"},
                    {"xbearer 12345678", "xbearer [REDACTED]"},
                    {"Bearer sk-abcdefghijklmnop", "Bearer [REDACTED]"}}); // the first rule wins
}

TEST(VornAppLoggerRedaction, KeysOfKnownFormsBecomeAMarker)
{
    expectRedacted({{"key sk-123456789 here", "key sk-123456789 here"}, // nine after the prefix
                    {"key sk-1234567890 here", "key [REDACTED_KEY] here"},
                    {"sk-proj_AbC-123456789xyz.", "[REDACTED_KEY]."},
                    {"AIzaSyA1234567890abcdef", "[REDACTED_KEY]"},
                    {"AIza123456789012345", "AIza123456789012345"}});
}

TEST(VornAppLoggerRedaction, LabelledBareValues)
{
    expectRedacted({{"password=hunter2, user=bob", "password=[REDACTED], user=bob"},
                    {"access_token: abc;rest", "access_token: [REDACTED];rest"},
                    {"client_secret = s3cr3t", "client_secret = [REDACTED]"},
                    {"API-KEY:xyz apikey=1 api_key =2", "API-KEY:[REDACTED] apikey=[REDACTED] api_key =[REDACTED]"},
                    {"Tokens are cheap", "Tokens are cheap"},
                    {"password = ", "password = "}});
}

// Beyond the bare forms: a secret is redacted however it was quoted or embedded.
TEST(VornAppLoggerRedaction, QuotedValuesJsonPairsAndUrlPasswords)
{
    expectRedacted({{R"(password="hunter 2")", R"(password="[REDACTED]")"},
                    {"password='hunter2', next", "password='[REDACTED]', next"},
                    {R"({"password":"hun\"ter2","user":"bob"})", R"({"password":"[REDACTED]","user":"bob"})"},
                    {R"({"api_key": "k1", 'secret': 'k2'})", R"({"api_key": "[REDACTED]", 'secret': '[REDACTED]'})"},
                    {R"(token: "never closed)", R"(token: "[REDACTED])"},
                    {"postgres://admin:pa55@db.local:5432/app", "postgres://admin:[REDACTED]@db.local:5432/app"},
                    {"redis://:p@ss@127.0.0.1:6379/0", "redis://:[REDACTED]@127.0.0.1:6379/0"},
                    {"https://example.com:8443/path?q=a@b", "https://example.com:8443/path?q=a@b"},
                    {"Bağlantı şifresi: gizli", "Bağlantı şifresi: [REDACTED]"}});
}

// A password that was not percent-encoded runs to the last "@" before the host, whatever it holds;
// the user, the host and the text around the URL stay.
TEST(VornAppLoggerRedaction, UrlPasswordsHoweverTheyAreSpelled)
{
    expectRedacted({
        {"postgresql://user:pa/ss word@host/db", "postgresql://user:[REDACTED]@host/db"},
        {"redis://:p/w@h:6379", "redis://:[REDACTED]@h:6379"},
        {"connect to mysql://app:a?b#c:d@db.local:3306/shop failed: timeout",
         "connect to mysql://app:[REDACTED]@db.local:3306/shop failed: timeout"},
        {"postgresql://u:pa%2Fss%20w%40rd@h/db", "postgresql://u:[REDACTED]@h/db"},
        {"postgres://u:a@b/c d@[::1]:5432/db?sslmode=require", "postgres://u:[REDACTED]@[::1]:5432/db?sslmode=require"},
        {"postgresql://u:pw@/db?host=/run/postgresql", "postgresql://u:[REDACTED]@/db?host=/run/postgresql"},
        {"jdbc:postgresql://u:s p@h/db", "jdbc:postgresql://u:[REDACTED]@h/db"},
        {"postgresql://u:5432@h/db", "postgresql://u:[REDACTED]@h/db"},  // digits before "@" are no port
        {"postgresql://u:443/x@h/db", "postgresql://u:[REDACTED]@h/db"}, // ports are read in web addresses
        {"redis://u:6379#,x@h", "redis://u:[REDACTED]@h"},
        {"https://u:99999/x@h/db", "https://u:[REDACTED]@h/db"}, // nor past the highest port
        {"mysql://u:x://y@h/db", "mysql://u:[REDACTED]@h/db"},   // a "://" inside the password
        // Two URLs on one line: each keeps its own user and host.
        {"copy postgresql://a:p/1@h1/db to postgresql://b:p 2@h2/db now",
         "copy postgresql://a:[REDACTED]@h1/db to postgresql://b:[REDACTED]@h2/db now"},
        // One line only: the next line's text is never taken.
        {"redis://:p w\nmail admin@example.com", "redis://:p w\nmail admin@example.com"},
        {"redis://:p w@h\nmail admin@example.com", "redis://:[REDACTED]@h\nmail admin@example.com"},
        // Not passwords: ports of web addresses, a user alone, no userinfo.
        {"https://example.com:8443/path?q=a@b", "https://example.com:8443/path?q=a@b"},
        {"GET http://h:80, from x@y", "GET http://h:80, from x@y"},
        {"redis://h:6379 is up", "redis://h:6379 is up"},
        {"postgresql://u@h:5432/db", "postgresql://u@h:5432/db"},
        {"see https://example.com/a:b@c", "see https://example.com/a:b@c"},
        {"postgresql://u:@h/db", "postgresql://u:@h/db"},
        {"no url here: a@b", "no url here: a@b"},
    });
}
