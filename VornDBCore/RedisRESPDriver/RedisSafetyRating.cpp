#include "VornDBCore/RedisRESPDriver/RedisSafetyRating.h"

#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandWord.h"

#include <algorithm>
#include <array>

namespace vorndb {
namespace {

// Read-only beyond the list the read-only profile allows (which is kept short on purpose).
constexpr std::array<std::string_view, 36> alsoReading = {"KEYS",
                                                          "RANDOMKEY",
                                                          "EXISTS",
                                                          "HSTRLEN",
                                                          "HRANDFIELD",
                                                          "ZRANK",
                                                          "ZREVRANK",
                                                          "ZREVRANGE",
                                                          "ZCOUNT",
                                                          "ZLEXCOUNT",
                                                          "ZMSCORE",
                                                          "ZRANGEBYLEX",
                                                          "ZREVRANGEBYSCORE",
                                                          "ZREVRANGEBYLEX",
                                                          "SRANDMEMBER",
                                                          "SMISMEMBER",
                                                          "SINTER",
                                                          "SUNION",
                                                          "SDIFF",
                                                          "LPOS",
                                                          "GETBIT",
                                                          "BITCOUNT",
                                                          "BITPOS",
                                                          "PFCOUNT",
                                                          "GEOPOS",
                                                          "GEODIST",
                                                          "GEOHASH",
                                                          "XREVRANGE",
                                                          "XINFO",
                                                          "XPENDING",
                                                          "DUMP",
                                                          "LASTSAVE",
                                                          "ROLE",
                                                          "EXPIRETIME",
                                                          "PEXPIRETIME",
                                                          "SUBSTR"};

// Commands whose effect is every key of a database, or a body the line does not show.
bool destroys(const std::vector<std::string> &arguments)
{
    const auto is = [&](std::size_t at, std::string_view word) {
        return at < arguments.size() && isRedisCommandWord(arguments[at], word);
    };
    for (std::string_view command : {"FLUSHDB", "FLUSHALL", "SWAPDB", "EVAL", "EVALSHA", "FCALL"}) {
        if (is(0, command)) {
            return true;
        }
    }
    // FUNCTION FLUSH | RESTORE ... FLUSH replace the functions every FCALL runs; DEBUG can reload or drop
    // the data set; a replica discards its own keys; SHUTDOWN NOSAVE loses what was not saved.
    return (is(0, "FUNCTION") && (is(1, "FLUSH") || is(1, "RESTORE") || is(1, "LOAD"))) || is(0, "DEBUG") ||
           ((is(0, "REPLICAOF") || is(0, "SLAVEOF")) && !(is(1, "NO") && is(2, "ONE"))) ||
           (is(0, "CLUSTER") && (is(1, "RESET") || is(1, "FLUSHSLOTS"))) || (is(0, "SHUTDOWN") && !is(1, "SAVE"));
}

bool reads(const std::vector<std::string> &arguments)
{
    return RedisClient::isReadOnlyCommand(arguments) ||
           std::any_of(alsoReading.begin(), alsoReading.end(),
                       [&](std::string_view command) { return isRedisCommandWord(arguments.front(), command); });
}

// The command's name as shown in a reason: upper-cased, cut short, with what no display shows escaped.
std::string shownName(const std::string &argument)
{
    std::string shown;
    for (const char c : argument.substr(0, 32)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 'a' && byte <= 'z') {
            shown.push_back(static_cast<char>(byte - 'a' + 'A'));
        } else if (byte > 0x20 && byte < 0x7F) {
            shown.push_back(c);
        } else {
            static constexpr char hex[] = "0123456789ABCDEF";
            shown += std::string("\\x") + hex[byte >> 4] + hex[byte & 0xF];
        }
    }
    return shown;
}

} // namespace

SQLSafetyAssessment RedisSafetyRating::assess(const std::vector<std::string> &arguments, EnvironmentTag environment)
{
    SQLSafetyAssessment assessment;
    if (arguments.empty() || reads(arguments)) {
        return assessment;
    }
    const std::string name = shownName(arguments.front());
    if (destroys(arguments)) {
        assessment.level = SQLSafetyLevel::destructive;
        assessment.matchedKeywords.push_back(name);
        if (name == "FLUSHDB" || name == "FLUSHALL") {
            assessment.reasonsEN.push_back("Contains " + name + " command (flushes Redis database keys).");
            assessment.reasonsTR.push_back(name + " komutu içeriyor (Redis anahtarlarını tamamen temizler).");
        } else {
            assessment.reasonsEN.push_back(name + " can replace or remove every key of a database, or runs a script "
                                                  "the line does not show.");
            assessment.reasonsTR.push_back(name +
                                           " bir veritabanının tüm anahtarlarını değiştirebilir ya da silebilir, "
                                           "veya satırda görünmeyen bir betik çalıştırır.");
        }
    } else {
        assessment.level = SQLSafetyLevel::caution;
        assessment.matchedKeywords.push_back(name);
        assessment.reasonsEN.push_back(name + " command may change keys or the server.");
        assessment.reasonsTR.push_back(name + " komutu anahtarları ya da sunucuyu değiştirebilir.");
    }
    if (environment == EnvironmentTag::production) {
        assessment.reasonsEN.push_back("Target connection is tagged PRODUCTION — double-check before running.");
        assessment.reasonsTR.push_back(
            "Hedef bağlantı CANLI (PRODUCTION) olarak işaretli — çalıştırmadan önce doğrulayın.");
    }
    return assessment;
}

SQLSafetyAssessment RedisSafetyRating::assessLine(std::string_view line, EnvironmentTag environment)
{
    return assess(RESPCodec::parseCommandLine(line), environment);
}

} // namespace vorndb
