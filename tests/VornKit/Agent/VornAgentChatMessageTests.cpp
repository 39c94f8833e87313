/*
 * Parses one fixed JSON message, writes it back and compares the two forms, then breaks single
 * fields to see that reading throws. Both tests start from the same text: the first goes from text
 * to message to JSON and back to a message, the second alters a fresh copy of the parsed JSON for
 * each bad case.
 */
#include "VornKit/Agent/VornAgentChatMessage.h"
#include "VornKit/Text/UUIDText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vorn;
using nlohmann::json;

namespace {

// The message id is in lower case and the step id in upper case, so reading meets both spellings.
// "extra" and "unknown" are keys that reading must pass over.
const char *messageText = R"J({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","role":"assistant","text":"hi",
  "steps":[{"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","toolName":"search","summary":"search(q=x)","ok":true,
            "timestamp":"2026-03-01T09:41:07.250Z","extra":1}],
  "isError":false,"timestamp":"2026-03-01T09:41:08.001Z","unknown":"ignored"})J";

} // namespace

TEST(VornAgentChatMessage, ReadsAndWritesItsJSONForm)
{
    const auto message = json::parse(messageText).get<VornAgentChatMessage>();
    EXPECT_EQ(message.id, "0F8FAD5B-D9CB-469F-A165-70867728950E") << "read in either case, held in upper case";
    EXPECT_EQ(message.role, VornAgentChatMessage::Role::assistant);
    ASSERT_EQ(message.steps.size(), 1u);
    EXPECT_EQ(agent::isoTimestamp(message.steps[0].timestamp), "2026-03-01T09:41:07.250Z");

    const json written = message;
    EXPECT_EQ(written.at("id"), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(written.at("timestamp"), "2026-03-01T09:41:08.001Z");
    // The step has six keys in the text; "extra" is not written back, which leaves five.
    EXPECT_EQ(written.at("steps")[0].size(), 5u);
    EXPECT_EQ(written.get<VornAgentChatMessage>(), message);
    // Plain json sorts its keys, so it takes ordered_json to show the order in which the fields
    // are written.
    EXPECT_EQ(nlohmann::ordered_json(message).dump(),
              R"J({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","role":"assistant","text":"hi","steps":[)J"
              R"J({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","toolName":"search","summary":"search(q=x)","ok":true,)J"
              R"J("timestamp":"2026-03-01T09:41:07.250Z"}],"isError":false,"timestamp":"2026-03-01T09:41:08.001Z"})J");

    VornAgentChatMessage fresh{agent::newUUIDString(), VornAgentChatMessage::Role::user, "q", {}, true, agent::now()};
    EXPECT_EQ(json(fresh).get<VornAgentChatMessage>(), fresh);
    EXPECT_EQ(vorn::canonicalUUIDText(fresh.id), fresh.id);
}

TEST(VornAgentChatMessage, StrictReading)
{
    const json good = json::parse(messageText);
    auto without = [&](const char *key) {
        json copy = good;
        copy.erase(key);
        return copy;
    };
    auto with = [&](const char *key, json value) {
        json copy = good;
        copy[key] = std::move(value);
        return copy;
    };
    // Each entry differs from the good message in one key, so a throw is due to that change. The
    // last timestamp lacks the milliseconds and the Z.
    const json bad[] = {without("steps"),
                        without("id"),
                        without("isError"),
                        without("timestamp"),
                        with("role", "Assistant"),
                        with("id", "not-a-uuid"),
                        with("text", nullptr),
                        with("timestamp", 12.5),
                        with("timestamp", "2026-03-01T09:41:08")};
    for (const json &candidate : bad) {
        SCOPED_TRACE(candidate.dump());
        EXPECT_ANY_THROW((void)candidate.get<VornAgentChatMessage>());
    }
    // An empty step list is accepted, though leaving the key out throws.
    EXPECT_TRUE(with("steps", json::array()).get<VornAgentChatMessage>().steps.empty());
    EXPECT_EQ(vornAgentRoleFromRawValue("user"), VornAgentChatMessage::Role::user);
    // A wrong spelling gives nullopt here, while inside a message it makes the read throw.
    EXPECT_EQ(vornAgentRoleFromRawValue("User"), std::nullopt);
}
