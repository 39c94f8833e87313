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
        // The other words of the list, the languages columns are named in, and the short forms.
        {"parola", true},
        {"kullanici_parolasi", true},
        {"şifre", true},
        {"ŞİFRE", true},
        {"sifre", true},
        {"Passwort", true},
        {"Kennwort", true},
        {"Schlüssel", true},
        {"schluessel", true},
        {"mot_de_passe", true},
        {"mdp", true},
        {"contraseña", true},
        {"clave", true},
        {"senha", true},
        {"chave_privada", true},
        {"parola_d_ordine", true},
        {"wachtwoord", true},
        {"пароль", true},
        {"ПАРОЛЬ", true},
        {"gizli_anahtar", true},
        {"jeton", true},
        {"oturum", true},
        // Turkish names carry the word with its endings: "the API's key", "the access token".
        {"api_anahtarı", true},
        {"ApiAnahtari", true},
        {"erişim_jetonu", true},
        {"anahtarlar", true},
        {"kullanıcı_oturumu", true},
        {"OTURUM_KİMLİĞİ", true},
        {"oturum_sayisi", false},
        {"jetonlu", false},
        {"passcode", true},
        {"totp_seed", true},
        {"totpSeed", true},
        {"pin", true},
        {"user-pin", true},
        {"otp", true},
        {"mfa_code", true},
        {"pw", true},
        {"db_pw", true},
        {"session", true},
        {"user:42:session", true},
        {"session_id", true},
        {"SessionId", true},
        {"sid", true},
        {"salt", true},
        {"file_key_management_filekey", true},
        {"myapp.aes_key", true},
        {"creds", true},
        {"secretKey", true},
        {"name", false},
        {"passenger", false},
        {"compass", false},
        {"bypass", false},
        {"pinned", false},
        {"spinner", false},
        {"monkey", false},
        {"keyboard", false},
        {"keyword", false},
        {"Schlüsselwort", false},
        {"sidebar", false},
        {"session_count", false},
        {"sessions", false},
        {"session_idle_timeout", false},
        {"seeds", false},
        {"salty", false},
        {"clever", false},
        {"profile_key", false},
        {"primary_key", false},
        {"secretary", false},
        {"tokenizer", false},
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
    // A short or common word alone in running text is no name; inside a name of several parts it is.
    EXPECT_FALSE(SecretWords::inText("pass the salt, pin it to the session board"));
    EXPECT_TRUE(SecretWords::inText("copy totp_seed to the vault"));
    EXPECT_TRUE(SecretWords::inText("yeni şifre: x"));
    EXPECT_TRUE(SecretWords::inText("Passwort vergessen"));
}

// The log labels values by the same words.
TEST(SecretWords, TheLogMasksValuesLabelledByAnyWordOfTheList)
{
    for (const std::string_view label :
         {"password", "SMTP_PASS", "jwt", "authorization", "bearer_value", "auth", "password_confirmation", "sig",
          "db_pwd", "parola", "şifre", "Passwort", "pw", "totp_seed", "session_id", "mot_de_passe", "пароль"}) {
        const std::string text = "retry " + std::string(label) + "=lgv-s3cret-value, then";
        const std::string redacted = VornAppLogger::redactSecrets(text);
        EXPECT_EQ(redacted.find("lgv-s3cret-value"), std::string::npos) << redacted;
        EXPECT_NE(redacted.find(label), std::string::npos) << redacted;
    }
    EXPECT_EQ(VornAppLogger::redactSecrets("author=ann design=flat"), "author=ann design=flat");
    EXPECT_EQ(VornAppLogger::redactSecrets("compass=north session_count=3 passenger: ann"),
              "compass=north session_count=3 passenger: ann");
    // Quoted values, a quote left open, and a Bearer credential whose word stays.
    EXPECT_EQ(VornAppLogger::redactSecrets(R"({"şifre": "a\"b", 'parola' = 'c d', pw: "open)"),
              R"({"şifre": "[REDACTED]", 'parola' = '[REDACTED]', pw: "[REDACTED])");
    EXPECT_EQ(VornAppLogger::redactSecrets("Authorization: Bearer abcdefgh12345678"),
              "Authorization: Bearer [REDACTED]");
}

} // namespace
} // namespace vorn
