/*
 * Checks the table of command kinds and the JSON form of an envelope. Kinds must survive the way
 * through their raw names and fall into three execution styles. Envelopes must come back equal
 * from toJSON() and fromJSON(), with or without their optional fields. fromJSON() accepts or
 * refuses a record as a whole: one bad field gives no envelope rather than a partly filled one.
 */
#include "VornKit/Suite/VornSuiteCommandEnvelope.h"

#include <gtest/gtest.h>

#include <map>

namespace vorn {
namespace {

using namespace std::chrono_literals;

TEST(VornSuiteCommandKind, KindsAndTheirStyles)
{
    const auto &kinds = allSuiteCommandKinds();
    ASSERT_EQ(kinds.size(), 139U);
    std::map<VornSuiteCommandExecutionStyle, int> styles;
    for (const auto kind : kinds) {
        ++styles[executionStyle(kind)];
        EXPECT_EQ(suiteCommandKindFromRawValue(rawValue(kind)), kind);
    }
    // The three counts add up to the total, 75 + 14 + 50 = 139. A new kind therefore changes the
    // total above and one of these.
    EXPECT_EQ(styles[VornSuiteCommandExecutionStyle::headlessFeature], 75);
    EXPECT_EQ(styles[VornSuiteCommandExecutionStyle::overlayOrMiniUI], 14);
    EXPECT_EQ(styles[VornSuiteCommandExecutionStyle::openUI], 50);
    EXPECT_EQ(kinds.front(), VornSuiteCommandKind::ramSmartOffload);
    EXPECT_EQ(kinds.back(), VornSuiteCommandKind::taskOpenToday);
    EXPECT_EQ(rawValue(VornSuiteCommandKind::dbRunQuery), "dbRunQuery");
    EXPECT_TRUE(isHeadlessFeature(VornSuiteCommandKind::dbRunQuery));
    EXPECT_EQ(executionStyle(VornSuiteCommandKind::dbOpenSQLiteFile), VornSuiteCommandExecutionStyle::openUI);
    EXPECT_EQ(executionStyle(VornSuiteCommandKind::ramToggleHUD), VornSuiteCommandExecutionStyle::overlayOrMiniUI);
    // Raw names are matched with their letter case.
    EXPECT_EQ(suiteCommandKindFromRawValue("DBRunQuery"), std::nullopt);
    EXPECT_EQ(rawValue(VornSuiteCommandExecutionStyle::overlayOrMiniUI), "overlayOrMiniUI");
}

TEST(VornSuiteCommandEnvelope, RoundTripsThroughItsJSON)
{
    // The payload carries single quotes and a letter outside ASCII, so the round trip also covers
    // text encoding.
    auto envelope = VornSuiteCommandEnvelope::make(VornSuiteCommandKind::dbRunQuery, VornSuiteApp::vornSheet,
                                                   VornSuiteApp::vornDB, 4242, "Orders", "SELECT 'ğ'");
    EXPECT_EQ(envelope.id.size(), 36U);
    // In the 8-4-4-4-12 layout of a UUID, index 14 is the first character of the third group,
    // which holds the version; 4 means a random one.
    EXPECT_EQ(envelope.id[14], '4');
    EXPECT_EQ(VornSuiteCommandEnvelope::fromJSON(envelope.toJSON()), envelope);

    envelope.targetPID.reset();
    envelope.targetName.reset();
    envelope.payload.reset();
    const auto json = envelope.toJSON();
    // An unset field is left out of the JSON instead of being written as null.
    EXPECT_EQ(json.find("targetPID"), std::string::npos);
    EXPECT_EQ(json.find("payload"), std::string::npos);
    EXPECT_NE(json.find("\"sourceApp\":\"VornSheet\""), std::string::npos);
    EXPECT_EQ(VornSuiteCommandEnvelope::fromJSON(json), envelope);
}

TEST(VornSuiteCommandEnvelope, RefusesRecordsThatAreNotWhole)
{
    const std::string id = "\"id\":\"0b6f1c3e-2a44-4d1e-9a0b-3c5d7e9f1a2b\"";
    const std::string rest = "\"sourceApp\":\"VornRAM\",\"targetApp\":\"VornDB\"";
    // extra goes in directly after the kind, so it has to bring its own leading comma.
    auto record = [&](const std::string &timestamp, const std::string &kind, const std::string &extra = "") {
        return "{" + id + ",\"timestamp\":\"" + timestamp + "\"," + rest + ",\"kind\":\"" + kind + "\"" + extra + "}";
    };
    const auto accepted = VornSuiteCommandEnvelope::fromJSON(
        record("2026-12-14T04:15:04Z", "dbOpenSQLiteFile", ",\"payload\":null,\"other\":1"));
    ASSERT_TRUE(accepted.has_value());
    // A lower-case ID is accepted and brought to upper case. The null payload counts as unset, and
    // the unknown key is ignored.
    EXPECT_EQ(accepted->id, "0B6F1C3E-2A44-4D1E-9A0B-3C5D7E9F1A2B");
    EXPECT_EQ(accepted->payload, std::nullopt);
    EXPECT_EQ(suiteTimestampText(accepted->timestamp), "2026-12-14T04:15:04Z");
    const auto offset = VornSuiteCommandEnvelope::fromJSON(record("2026-12-14T07:15:04+03:00", "dbRunQuery"));
    ASSERT_TRUE(offset.has_value());
    // 07:15:04 at three hours ahead of UTC is 04:15:04 UTC, so both texts name the same instant.
    EXPECT_EQ(offset->timestamp, accepted->timestamp);

    // The first seven records are whole except for one field. 4294967296 is 2 to the power of 32,
    // one more than 32 bits can hold, and must be refused rather than wrapped to 0. An optional
    // field of the wrong type also refuses the record instead of being dropped.
    for (const auto &bad : {
             record("2026-12-14T04:15:04.250Z", "dbRunQuery"), // fractional seconds
             record("2026-12-14T04:15:04", "dbRunQuery"),      // no zone
             record("2026-02-30T04:15:04Z", "dbRunQuery"),
             record("2026-12-14T04:15:04Z", "dbFormatDisk"),   // unknown kind
             record("2026-12-14T04:15:04Z", "dbRunQuery", ",\"targetPID\":4294967296"),
             record("2026-12-14T04:15:04Z", "dbRunQuery", ",\"targetPID\":1.5"),
             record("2026-12-14T04:15:04Z", "dbRunQuery", ",\"payload\":7"),
             std::string("{\"timestamp\":\"2026-12-14T04:15:04Z\"}"),
             std::string("[]"),
             std::string("{"),
         }) {
        EXPECT_EQ(VornSuiteCommandEnvelope::fromJSON(bad), std::nullopt) << bad;
    }
    // Every required field is present here, so the malformed ID alone causes the refusal.
    EXPECT_EQ(VornSuiteCommandEnvelope::fromJSON("{\"id\":\"nope\",\"timestamp\":\"2026-12-14T04:15:04Z\"," + rest +
                                                 ",\"kind\":\"dbRunQuery\"}"),
              std::nullopt);
}

} // namespace
} // namespace vorn
