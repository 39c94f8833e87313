/*
 * Checks two static helpers that work on a command's text alone, so no server is needed. One
 * decides from an argument list whether a command only reads; the other replaces secrets with
 * asterisks before a command is echoed. Both are driven by tables of literal cases, and a failing
 * row puts its command into the message.
 */
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandRedaction.h"

#include <gtest/gtest.h>

using namespace vorndb;

TEST(RedisCommandSafety, ReadOnlyCommands)
{
    using Args = std::vector<std::string>;
    // The command name is matched without regard to case. For MEMORY, OBJECT and CLIENT the
    // subcommand decides too, and an empty list passes as read-only.
    for (const Args &args : std::vector<Args>{{"GET", "k"},
                                              {"get", "k"},
                                              {"HGETALL", "h"},
                                              {"zrangebyscore", "z", "0", "1"},
                                              {"SCAN", "0"},
                                              {"MEMORY", "USAGE", "k"},
                                              {"object", "encoding", "k"},
                                              {"CLIENT", "INFO"},
                                              {"COMMAND"},
                                              {"COMMAND", "COUNT"},
                                              {"SELECT", "1"},
                                              {"AUTH", "pw"},
                                              {"PING"},
                                              {}}) {
        // The last row is empty, so args[0] may be read only after this check.
        EXPECT_TRUE(RedisClient::isReadOnlyCommand(args)) << (args.empty() ? "" : args[0]);
    }
    // A bare CLIENT or MEMORY is refused, while a bare COMMAND passes above. CONFIG GET and KEYS
    // are refused although they change no data. The name with two extra non-ASCII bytes must not
    // be matched as GET.
    for (const Args &args : std::vector<Args>{{"SET", "k", "v"},
                                              {"DEL", "k"},
                                              {"FLUSHALL"},
                                              {"MEMORY", "PURGE"},
                                              {"OBJECT", "FREQ", "k"},
                                              {"CLIENT", "KILL", "x"},
                                              {"CLIENT"},
                                              {"MEMORY"},
                                              {"CONFIG", "GET", "*"},
                                              {"EVAL", "return 1", "0"},
                                              {"GETDEL", "k"},
                                              {"GET\xC5\xBF"},
                                              {"KEYS", "*"}}) {
        EXPECT_FALSE(RedisClient::isReadOnlyCommand(args)) << args[0];
    }
}

TEST(RedisCommandSafety, SecretsAreMaskedInEchoes)
{
    // Each pair is a typed line and its echo. The mask has four asterisks whatever the secret's
    // length, and a quoted secret with a space counts as one argument. Words outside a secret's
    // position keep their case and quotes, so "GET auth" comes back unchanged. ACL SETUSER hides
    // everything after the user name, since a rule without a sign may be a mistyped password.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"AUTH s3cret", "AUTH ****"},
        {"auth alice 's3 cret'", "auth **** ****"},
        {"HELLO 3 AUTH alice s3cret SETNAME app", "HELLO 3 AUTH **** **** SETNAME app"},
        {"CONFIG SET requirepass s3cret", "CONFIG SET requirepass ****"},
        {"config set maxmemory 10mb REQUIREPASS s3cret", "config set maxmemory 10mb REQUIREPASS ****"},
        {"ACL SETUSER bob on >s3cret <old ~* +@all", "ACL SETUSER bob **** **** **** **** ****"},
        {"ACL SETUSER bob on s3cret-without-sign", "ACL SETUSER bob **** ****"},
        {"SET k \"hello world\"", "SET k \"hello world\""},
        {"GET auth", "GET auth"},
        {"CONFIG GET requirepass", "CONFIG GET requirepass"},
        {"HELLO 3 SETNAME \"my app\" AUTH u p", "HELLO 3 SETNAME \"my app\" AUTH **** ****"},
        // Scripts keep no key, no argument and no script text.
        {"EVAL \"return redis.call('AUTH', ARGV[1])\" 0 s3cret", "EVAL **** 0 ****"},
        {"EVAL \"return redis.call('GET', KEYS[1])\" 1 k", "EVAL **** 1 ****"},
        {"FCALL setpass 0 s3cret", "FCALL setpass 0 ****"},
        {"EVAL \"return 1\" 0", "EVAL **** 0"},
    };
    for (const auto &[line, echo] : cases) {
        EXPECT_EQ(RedisCommandRedaction::maskedCommandLine(line), echo) << line;
    }
    // Arguments that are already split follow the same rule: the name stays and both values are
    // masked.
    EXPECT_EQ(RedisCommandRedaction::maskedArguments({"AUTH", "u", "p"}),
              (std::vector<std::string>{"AUTH", "****", "****"}));
}
