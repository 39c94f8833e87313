// Values shaped like credentials, found whatever name they carry, and ordinary values that are not.
#include "VornDBCore/Models/SecretShapes.h"

#include <gtest/gtest.h>

namespace vorndb {
namespace {

TEST(SecretShapes, CredentialsAreFoundInsideLongerText)
{
    const std::string jwt =
        "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U";
    const struct {
        std::string text;
        std::string secret; // the run that must be found
    } cases[] = {
        {jwt, jwt},
        {"note: session " + jwt + " expires", jwt},
        {"-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n-----END PRIVATE KEY-----",
         "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC"},
        {"key: -----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA", "b3BlbnNzaC1rZXktdjEAAAAA"},
        {"Authorization: Bearer abc.def-ghi_jkl", "abc.def-ghi_jkl"},
        {"basic dXNlcjpwYXNzd29yZA==", "dXNlcjpwYXNzd29yZA=="},
        {"postgres://app:pa55-w0rd@db.internal:5432/app", "pa55-w0rd"},
        {"redis://:only-pass@cache:6379/0", "only-pass"},
        {"https://ghp_16C7e42F292c6912E7710c838347Ae178B4a@github.example/r.git",
         "ghp_16C7e42F292c6912E7710c838347Ae178B4a"},
        {"Server=db;User Id=app;Password=odbc-pw;", "odbc-pw"},
        {"aws_secret_access_key: wJalrXUtnFEMI/K7MDENG", "wJalrXUtnFEMI/K7MDENG"},
        {"{\"user\": \"ann\", \"access_token\": \"tok-123\"}", "tok-123"},
        {"PGPASSWORD='env pw' psql", "env pw"},
        {"sk_live_51HqLyjWDarjtT1zdp7dc", "sk_live_51HqLyjWDarjtT1zdp7dc"},
        {"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        // A user part alone may be a token; a URL cut after the user's colon has its password joined on.
        {"https://TOKENVALUE14@host.example/x.csv", "TOKENVALUE14"},
        {"postgres://app@db/app", "app"},
        {"'postgres://app:' || pw || '@db'", "app:"},
        {"eyJhbGciOi.eyJ.sig", "eyJhbGciOi.eyJ.sig"},
        {"-----BEGIN RSA PRIVATE KEY-----MIIEowIBAAKCAQEA", "MIIEowIBAAKCAQEA"},
        {"key-Ab3dE6gH9jK2mN5pQ8rS1-tail", "Ab3dE6gH9jK2mN5pQ8rS1"},
        // A user and its password before a database's address, and .pgpass lines.
        {"jdbc:oracle:thin:scott/tig3r-thin@//db:1521/ORCLPDB1", "tig3r-thin"},
        {"dbserver scott/tig3r-tns@ORCLPDB1", "tig3r-tns"},
        {"app:n0-scheme@db.internal:5432/app", "n0-scheme"},
        {"db.internal:5432:app:app:pgp4ss-line", "pgp4ss-line"},
        {"*:*:*:replicator:pgp4ss\\:colon", "pgp4ss\\:colon"},
    };
    for (const auto &c : cases) {
        const auto runs = SecretShapes::credentialRuns(c.text);
        const auto at = c.text.find(c.secret);
        ASSERT_NE(at, std::string::npos);
        const bool found = std::any_of(runs.begin(), runs.end(), [&](const SecretShapes::Run &run) {
            return run.begin <= at && at + c.secret.size() <= run.end;
        });
        EXPECT_TRUE(found) << c.text;
    }
}

TEST(SecretShapes, OrdinaryValuesAreNotCredentials)
{
    for (const char *text :
         {"hello world", "550e8400-e29b-41d4-a716-446655440000", "2026-12-17T16:45:00.000Z",
          "https://example.com/a?b=1", "postgres://db:5432/app", "user:1:profile",
          "SELECT name FROM users WHERE id = 42", "this_is_a_rather_long_identifier_name", "getUserAccountDetails",
          "12345678901234567890123", "basic auth", "Bearer short", "password", "colour=blue",
          "the password was changed", "user_profile_settings_version_2026", "mailto:ann@example.com",
          "ann@example.com", "refs/heads/main@{1}", "@scope/pkg@1.2.0", "10:20:30:40:50", "12:30:45"}) {
        EXPECT_FALSE(SecretShapes::holdsCredential(text)) << text;
    }
}

} // namespace
} // namespace vorndb
