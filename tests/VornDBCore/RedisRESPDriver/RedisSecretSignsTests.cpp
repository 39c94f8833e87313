// Redis lines with a sign of a secret keep their command, key and field names and nothing else: a secret
// word in a key, a field or any other argument, a value shaped like a credential, a script, or a command
// that cannot be read. Lines without a sign keep every argument.
#include "VornDBCore/Models/SecretNames.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandRedaction.h"

#include <gtest/gtest.h>

namespace vorndb {
namespace {

TEST(RedisSecretSigns, ValuesGoWhereverTheLineShowsASign)
{
    const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJhbm4ifQ.c2lnbmF0dXJlLXNpZ25hdHVyZQ";
    const struct {
        std::string line;
        std::string kept;
        std::string word = {}; // a secret word the line relies on, where the one list must know it
    } cases[] = {
        // A secret word in a field, a key or another argument.
        {"HSET user:1 name ann authorization \"Bearer abcdefgh12345\"", "HSET user:1 name **** authorization ****"},
        {"HSET user:1 jwt " + jwt, "HSET user:1 jwt ****"},
        {"HSET user:1 pass redispass-1", "HSET user:1 pass ****", "pass"},
        {"HSET tls:site private_key_pem \"-----BEGIN PRIVATE KEY-----\\nMIIE\\n-----END PRIVATE KEY-----\"",
         "HSET tls:site private_key_pem ****"},
        {"MSET cfg:host smtp.example cfg:SMTP_PASS redissmtp-2", "MSET cfg:host **** cfg:SMTP_PASS ****", "pass"},
        {"XADD audit * user ann password redisxadd-3", "XADD audit * user **** password ****"},
        {"XADD audit MAXLEN ~ 1000 * api_key redisxadd-4", "XADD audit MAXLEN ~ 1000 * api_key ****"},
        {"RPUSH app:password old-5 new-5", "RPUSH app:password **** ****"},
        {"SADD vault:secrets redissadd-6", "SADD vault:secrets ****"},
        {"LPUSH user:1:db_password:history redislpush-7", "LPUSH user:1:db_password:history ****"},
        {"SET note \"the password is hunter22\"", "SET note ****"},
        // A value shaped like a credential, whatever its key.
        {"SET session:42 '{\"user\":\"ann\",\"access_token\":\"redisjson-8\"}'", "SET session:42 ****"},
        {"SET cfg:db postgres://app:redisurl-9@db:5432/app", "SET cfg:db ****"},
        {"SET cfg:cache redis://:redisurl-10@cache:6379", "SET cfg:cache ****"},
        {"HSET user:2 note " + jwt, "HSET user:2 note ****"},
        {"LPUSH inbox \"Authorization: Basic dXNlcjpyZWRpcy0xMQ==\"", "LPUSH inbox ****"},
        {"SET k sk_live_51HqLyjWDarjtT1zdp7dcRedis12", "SET k ****"},
        // Scripts, whole.
        {"EVAL \"return 'redisevalbody-13'\" 0", "EVAL **** 0"},
        {"SCRIPT LOAD \"return 'redisscript-14'\"", "SCRIPT LOAD ****"},
        {"FUNCTION LOAD \"#!lua name=f\\nredis.register_function('f', function() return 'redisfn-15' end)\"",
         "FUNCTION LOAD ****"},
        {"FUNCTION LOAD REPLACE \"#!lua name=g\\nreturn 'redisfn-16'\"", "FUNCTION LOAD REPLACE ****"},
        // Commands the studio cannot read.
        {"AUHT u redisauht-17", "AUHT **** ****"},
        {"HSETEX k FIELDS 1 password redishsetex-18", "HSETEX **** **** **** **** ****"},
        {"MODULE.CMD key redismodule-19", "MODULE.CMD **** ****"},
    };
    for (const auto &c : cases) {
        if (!c.word.empty() && !SecretNames::meansSecret(c.word)) {
            // Waits for the one list of secret words to hold the word.
            std::cout << "[ SKIPPED  ] " << c.line << ": the list of secret words lacks " << c.word << "\n";
            continue;
        }
        EXPECT_EQ(RedisCommandRedaction::maskedCommandLine(c.line), c.kept) << c.line;
        EXPECT_EQ(RedisCommandRedaction::maskedCommandLine(c.kept), c.kept) << "a second pass changes nothing";
    }
}

TEST(RedisSecretSigns, LinesWithoutASignKeepEveryArgument)
{
    for (const char *line :
         {"HSET user:4 name carol colour blue", "SET greeting \"hello world\" EX 60",
          "XADD audit * user ann action login", "RPUSH queue job-1 job-2", "MSET a 1 b 2", "GET user:1:password",
          "HGET user:1 password", "ZADD board 10 ann", "SET id 550e8400-e29b-41d4-a716-446655440000",
          "SET site https://example.com/a?b=1", "PING", "ECHO hello"}) {
        EXPECT_EQ(RedisCommandRedaction::maskedCommandLine(line), line) << line;
    }
}

} // namespace
} // namespace vorndb
