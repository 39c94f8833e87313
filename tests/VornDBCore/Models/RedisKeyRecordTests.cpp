#include "VornDBCore/Models/RedisKeyDetail.h"
#include "VornDBCore/Models/RedisKeySummary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

using namespace vorndb;

TEST(RedisKeySummary, TTLLabel)
{
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {-1, "\u221E"},
        {-2, "\u2014"},
        {-5, "\u2014"},
        {0, "0s"},
        {59, "59s"},
        {60, "1m"},
        {61, "1m"},
        {119, "1m"},
        {120, "2m"},
        {3599, "59m"},
        {3600, "1h"},
        {3601, "1h"},
        {86400, "24h"},
        {std::numeric_limits<std::int64_t>::max(),
         std::to_string(std::numeric_limits<std::int64_t>::max() / 3600) + "h"},
        {std::numeric_limits<std::int64_t>::min(), "\u2014"},
    };
    for (const auto &[ttl, label] : cases) {
        EXPECT_EQ((RedisKeySummary{"k", "string", ttl}.ttlLabel()), label) << ttl;
    }
}

TEST(RedisKeySummary, IdentityAndEquality)
{
    const RedisKeySummary a{"k", "string", 10};
    const RedisKeySummary b{"k", "string", 20};
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    EXPECT_NE(a, (RedisKeySummary{"k", "string", 10, "3 B"}));
}

TEST(RedisKeySummary, JSON)
{
    const RedisKeySummary summary{"user:1", "hash", -1};
    const nlohmann::json json = summary;
    EXPECT_EQ(json, nlohmann::json::parse(R"({"key":"user:1","type":"hash","ttlSeconds":-1})"));
    EXPECT_EQ(json.get<RedisKeySummary>(), summary);

    const auto withHint =
        nlohmann::json::parse(R"({"key":"k","type":"list","ttlSeconds":5,"sizeHint":"3 items","x":1})");
    EXPECT_EQ(withHint.get<RedisKeySummary>(), (RedisKeySummary{"k", "list", 5, "3 items"}));
    EXPECT_EQ(
        nlohmann::json::parse(R"({"key":"k","type":"list","ttlSeconds":5,"sizeHint":null})").get<RedisKeySummary>(),
        (RedisKeySummary{"k", "list", 5}));

    for (const char *bad :
         {R"({"type":"list","ttlSeconds":5})", R"({"key":"k","ttlSeconds":5})", R"({"key":"k","type":"list"})",
          R"({"key":"k","type":"list","ttlSeconds":"5"})", R"({"key":"k","type":"list","ttlSeconds":1.5})"}) {
        EXPECT_THROW(nlohmann::json::parse(bad).get<RedisKeySummary>(), nlohmann::json::exception) << bad;
    }
}

TEST(RedisKeyDetail, EqualityIsOrderAndTextExact)
{
    RedisKeyDetail hash{"h", "hash", -1};
    hash.hashEntries = {{"a", "1"}, {"b", "2"}};
    RedisKeyDetail swapped = hash;
    swapped.hashEntries = {{"b", "2"}, {"a", "1"}};
    EXPECT_NE(hash, swapped);

    RedisKeyDetail zset{"z", "zset", -1};
    zset.zsetMembers = {{"m", "1"}};
    RedisKeyDetail otherScore = zset;
    otherScore.zsetMembers = {{"m", "1.0"}};
    EXPECT_NE(zset, otherScore);
    EXPECT_EQ(zset, RedisKeyDetail(zset));
}
