#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Text/SecretWords.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(SecretWords, NamesHoldingAWordOfTheList)
{
    struct Case {
        std::string_view name;
        bool secret;
    };
    const Case cases[] = {
        {"password", true},
        {"password_confirmation", true},
        {"\"Client Secret\"", true},
        {"app.api_token", true},
        {"user:1:password", true},
        {"ApiKey", true},
        {"X-Api-Key", true},
        {"private_key_pem", true},
        {"aws_secret_access_key", true},
        {"Authorization", true},
        {"bearer", true},
        {"jwt", true},
        {"refresh_jwt_value", true},
        {"SMTP_PASS", true},
        {"pass", true},
        {"dbPass", true},
        {"requirepass", true},
        {"wsrep_sst_auth", true},
        {"masterauth", true},
        {"DB_PWD", true},
        {"sig", true},
        {"SharedAccessSignature", true},
        {"session_cookie", true},
        {"credentials", true},
        {"name", false},
        {"passenger", false},
        {"author", false},
        {"signal", false},
        {"design", false},
        {"key", false},
        {"email", false},
        {"cookies_seen", false},
        {"", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SecretWords::inName(c.name), c.secret) << c.name;
    }
}

TEST(SecretWords, TextsHoldingASecretName)
{
    EXPECT_TRUE(SecretWords::inText("{\"bearer\": \"x\"}"));
    EXPECT_TRUE(SecretWords::inText("{refresh_token}"));
    EXPECT_TRUE(SecretWords::inText("aws_secret_access_key: AKIA"));
    EXPECT_TRUE(SecretWords::inText("-- ALTER ROLE app PASSWORD 'x'"));
    EXPECT_FALSE(SecretWords::inText("the author signed the passenger list"));
}

// The log labels values by the same words.
TEST(SecretWords, TheLogMasksValuesLabelledByAnyWordOfTheList)
{
    for (const std::string_view label : {"password", "SMTP_PASS", "jwt", "authorization", "bearer_value", "auth",
                                         "password_confirmation", "sig", "db_pwd"}) {
        const std::string text = "retry " + std::string(label) + "=lgv-s3cret-value, then";
        const std::string redacted = VornAppLogger::redactSecrets(text);
        EXPECT_EQ(redacted.find("lgv-s3cret-value"), std::string::npos) << redacted;
        EXPECT_NE(redacted.find(label), std::string::npos) << redacted;
    }
    EXPECT_EQ(VornAppLogger::redactSecrets("author=ann design=flat"), "author=ann design=flat");
}

} // namespace
} // namespace vorn
