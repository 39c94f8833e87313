/*
 * Covers the three-part version type from reading text to judging whether one version may follow
 * another. Parsing has a form that returns an optional and one that throws, and the tables hold
 * both to one grammar. Bumping builds a new version and refuses to overflow, while transition
 * checks compare two given versions and report why a step is refused. Negative components enter
 * only through JSON, which bypasses the clamping constructor, so several tests use them to probe
 * the edges. The last test ties bump kinds to their names, order and JSON form.
 */
#include "VornKit/Foundation/VornSemVer.h"
#include "VornKit/Foundation/VornSemVerError.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <unordered_set>

using vorn::VornSemVer;
using vorn::VornSemVerError;
using vorn::VornVersionBumpKind;
using Kind = vorn::VornVersionBumpKind;

namespace {

// The largest value a component can hold; adding one to it is what the overflow tests provoke.
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

// The error a transition check throws, or nullopt when it is accepted.
std::optional<VornSemVerError> transitionError(VornSemVer from, VornSemVer to, Kind kind)
{
    // Only VornSemVerError is caught. An overflow_error from the arithmetic would escape and fail
    // the calling test instead of passing as a refusal.
    try {
        VornSemVer::validateTransition(from, to, kind);
        return std::nullopt;
    } catch (const VornSemVerError &error) {
        return error;
    }
}

} // namespace

TEST(VornSemVer, ParsesVersionsLeniently)
{
    // Outer white space, one v of either case, leading zeros and a plus sign are accepted. A minus
    // passes only before zero, because the parsed number is then not negative.
    const std::pair<std::string_view, VornSemVer> cases[] = {
        {" v1.2.3 ", {1, 2, 3}}, {"V10.0.01", {10, 0, 1}}, {"1.+2.3", {1, 2, 3}},
        {"1.2.-0", {1, 2, 0}},   {"\n0.0.0\t", {0, 0, 0}}, {"9223372036854775807.0.0", {kMax, 0, 0}},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(VornSemVer::parsing(text), expected) << text;
        EXPECT_EQ(VornSemVer::parse(text), expected) << text;
    }
}

TEST(VornSemVer, RejectsTextsThatAreNotVersions)
{
    // Leniency ends at a second v, a space inside the text, a missing or extra part, a suffix, and
    // digits outside ASCII. 9223372036854775808 is one more than the largest accepted component.
    for (std::string_view text : {"vv1.2.3", "1.2", "1.2.3.4", "1..3", "1.2.3-beta", "1.2.3+5", "1.2.-1", "1.2.x", "",
                                  "1.2. 3", "1.+-2.3", "1.2.+", "9223372036854775808.0.0", "v", "1.2.3v", "١.٢.٣"}) {
        EXPECT_EQ(VornSemVer::parsing(text), std::nullopt) << text;
    }
}

TEST(VornSemVer, ParseThrowsInvalidFormatWithTheTextAsGiven)
{
    try {
        VornSemVer::parse(" 1.2 ");
        // Reached only if parse returns; without it a parse that threw nothing would let the test
        // pass unchecked.
        FAIL() << "expected invalidFormat";
    } catch (const VornSemVerError &error) {
        // The error carries the text with its outer spaces, not the trimmed form that was
        // examined.
        EXPECT_EQ(error, VornSemVerError::invalidFormat(" 1.2 "));
    }
    try {
        VornSemVer::parse("1.2");
        FAIL() << "expected invalidFormat";
    } catch (const VornSemVerError &error) {
        EXPECT_STREQ(error.what(), "Invalid SemVer 2.0.0 string: '1.2' (expected MAJOR.MINOR.PATCH).");
    }
}

TEST(VornSemVer, ClampsNegativeComponentsButJsonKeepsThem)
{
    // The constructor turns -1 and -3 into 0, giving 0.2.0. Decoding stores the numbers as they
    // are, so major stays -1 below.
    EXPECT_EQ(VornSemVer(-1, 2, -3).description(), "0.2.0");
    const auto decoded = nlohmann::json::parse(R"({"major": -1, "minor": 2, "patch": 3})").get<VornSemVer>();
    EXPECT_EQ(decoded.major, -1);
    EXPECT_EQ(decoded.description(), "-1.2.3");
    EXPECT_EQ(nlohmann::json(VornSemVer(1, 4, 0)), nlohmann::json::parse(R"({"major":1,"minor":4,"patch":0})"));
    EXPECT_THROW(nlohmann::json::parse(R"({"major": 1, "minor": 2})").get<VornSemVer>(), nlohmann::json::exception);
    // All three parts are required and must be whole numbers in range; here null is an error, not
    // a request for a default.
    for (const char *badPatch : {R"("3")", "3.5", "true", "null", "9223372036854775808"}) {
        EXPECT_THROW(nlohmann::json::parse(std::string(R"({"major": 1, "minor": 2, "patch": )") + badPatch + "}")
                         .get<VornSemVer>(),
                     nlohmann::json::exception)
            << badPatch;
    }
}

TEST(VornSemVer, OrdersByMajorThenMinorThenPatch)
{
    // Each version must be strictly below its neighbour. 0.0.9 comes before 0.1.0, so a higher
    // part outweighs any value in a lower one.
    const VornSemVer ascending[] = {{0, 0, 0}, {0, 0, 9}, {0, 1, 0}, {0, 10, 0}, {1, 0, 0}, {1, 0, 1}, {2, 0, 0}};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(ascending[i], ascending[i + 1]) << ascending[i].description();
        EXPECT_GT(ascending[i + 1], ascending[i]);
    }
    EXPECT_EQ(VornSemVer(1, 2, 3), VornSemVer::parse("1.2.3"));
    // Equal versions must also hash alike, or the repeated 1.2.3 would be kept twice. 3.2.1 has
    // the same numbers in another order and remains a separate entry.
    std::unordered_set<VornSemVer> set = {{1, 2, 3}, {1, 2, 3}, {3, 2, 1}};
    EXPECT_EQ(set.size(), 2u);
}

TEST(VornSemVer, BumpsOneComponent)
{
    const VornSemVer version(1, 2, 3);
    // A build bump leaves the version alone; the other kinds raise one part and reset those below
    // it to zero.
    EXPECT_EQ(version.bumped(Kind::build), VornSemVer(1, 2, 3));
    EXPECT_EQ(version.bumped(Kind::patch), VornSemVer(1, 2, 4));
    EXPECT_EQ(version.bumped(Kind::minor), VornSemVer(1, 3, 0));
    EXPECT_EQ(version.bumped(Kind::major), VornSemVer(2, 0, 0));

    VornSemVer negative; // only JSON makes these
    negative.major = -4;
    negative.minor = -1;
    negative.patch = -2;
    // The step is added before clamping: patch -2 becomes -1 and then 0. Clamping first would have
    // given 0.0.1.
    EXPECT_EQ(negative.bumped(Kind::patch), VornSemVer(0, 0, 0)) << "rebuilt through the clamping initialiser";
    EXPECT_EQ(negative.bumped(Kind::build), VornSemVer(0, 0, 0));
}

TEST(VornSemVer, RefusesBumpsPastTheLargestValue)
{
    EXPECT_THROW(VornSemVer(1, 2, kMax).bumped(Kind::patch), std::overflow_error);
    EXPECT_THROW(VornSemVer(1, kMax, 0).bumped(Kind::minor), std::overflow_error);
    EXPECT_THROW(VornSemVer(kMax, 0, 0).bumped(Kind::major), std::overflow_error);
    // Only the part being raised can overflow. Here the full patch is reset to zero, and a build
    // bump adds nothing at all.
    EXPECT_EQ(VornSemVer(1, 2, kMax).bumped(Kind::minor), VornSemVer(1, 3, 0));
    EXPECT_EQ(VornSemVer(kMax, kMax, kMax).bumped(Kind::build), VornSemVer(kMax, kMax, kMax));
}

TEST(VornSemVer, TransitionPolicyAllowsOnlySingleStepsOfTheRequestedKind)
{
    using E = VornSemVerError;
    const VornSemVer from(1, 2, 3);
    struct Case {
        VornSemVer to;
        Kind kind;
        std::optional<E> expected;
    };
    // A lower target is a downgrade whatever kind was asked for. If the requested part moved by
    // more than one, as from 1.2.3 to 1.2.5, it is a multi-step jump. Other mismatches are the
    // wrong kind: 2.5.0 as minor also changes major, 1.3.1 as minor leaves patch above zero, and
    // 1.2.3 as patch moves nothing.
    const Case cases[] = {
        {{1, 2, 3}, Kind::build, std::nullopt},
        {{1, 2, 4}, Kind::patch, std::nullopt},
        {{1, 3, 0}, Kind::minor, std::nullopt},
        {{2, 0, 0}, Kind::major, std::nullopt},
        {{1, 2, 2}, Kind::patch, E::downgradeNotAllowed("1.2.3", "1.2.2")},
        {{1, 2, 2}, Kind::build, E::downgradeNotAllowed("1.2.3", "1.2.2")},
        {{0, 9, 9}, Kind::major, E::downgradeNotAllowed("1.2.3", "0.9.9")},
        {{1, 2, 5}, Kind::patch, E::multiStepJumpBlocked("1.2.3", "1.2.5")},
        {{1, 4, 0}, Kind::minor, E::multiStepJumpBlocked("1.2.3", "1.4.0")},
        {{3, 0, 0}, Kind::major, E::multiStepJumpBlocked("1.2.3", "3.0.0")},
        {{1, 3, 0}, Kind::patch, E::unexpectedBumpKind(Kind::patch, "1.2.3", "1.3.0")},
        {{2, 5, 0}, Kind::minor, E::unexpectedBumpKind(Kind::minor, "1.2.3", "2.5.0")},
        {{1, 2, 3}, Kind::patch, E::unexpectedBumpKind(Kind::patch, "1.2.3", "1.2.3")},
        {{1, 2, 4}, Kind::build, E::unexpectedBumpKind(Kind::build, "1.2.3", "1.2.4")},
        {{1, 3, 1}, Kind::minor, E::unexpectedBumpKind(Kind::minor, "1.2.3", "1.3.1")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(transitionError(from, c.to, c.kind), c.expected)
            << c.to.description() << " as " << vorn::rawValue(c.kind);
    }
}

TEST(VornSemVer, TransitionMessages)
{
    const VornSemVer from(1, 2, 3);
    // The temporary optional lives until the statement ends, so the pointer from what() is still
    // valid while it is compared.
    EXPECT_STREQ(transitionError(from, {1, 2, 2}, Kind::minor)->what(), "Version downgrade blocked: 1.2.3 -> 1.2.2.");
    EXPECT_STREQ(transitionError(from, {1, 3, 0}, Kind::patch)->what(),
                 "Transition 1.2.3 -> 1.3.0 does not match requested 'patch' bump.");
    EXPECT_STREQ(
        transitionError(from, {1, 2, 5}, Kind::patch)->what(),
        "Multi-step version jump blocked by HalvanOn policy: 1.2.3 -> 1.2.5. Only +1 increments are permitted.");
}

TEST(VornSemVer, TransitionsAtTheEdgesOfTheRangeAreRefusedNotWrapped)
{
    using E = VornSemVerError;
    VornSemVer lowest; // components this far out come only from JSON
    lowest.major = std::numeric_limits<std::int64_t>::min();
    // The distance from the lowest to the highest value does not fit in 64 bits. A wrapped
    // subtraction could look like a small step, so the check must still report a jump.
    EXPECT_EQ(transitionError(lowest, {kMax, 0, 0}, Kind::major),
              E::multiStepJumpBlocked(lowest.description(), VornSemVer(kMax, 0, 0).description()));
    // A patch of kMax has no successor, yet the answer is the ordinary wrong-kind error and no
    // overflow exception. The same pair is accepted as a minor step, which resets patch.
    EXPECT_EQ(transitionError({1, 2, kMax}, {1, 3, 0}, Kind::patch),
              E::unexpectedBumpKind(Kind::patch, VornSemVer(1, 2, kMax).description(), "1.3.0"));
    EXPECT_EQ(transitionError({1, 2, kMax}, {1, 3, 0}, Kind::minor), std::nullopt);
    EXPECT_EQ(transitionError({kMax, 0, 0}, {kMax, 0, 0}, Kind::build), std::nullopt);
}

TEST(VornVersionBumpKind, RawValuesCaseOrderAndJson)
{
    std::vector<std::string> raw;
    for (auto kind : vorn::allVersionBumpKinds()) {
        // Each kind goes to its name and back, directly and through JSON, while the collected
        // names record the order of the list.
        raw.emplace_back(vorn::rawValue(kind));
        EXPECT_EQ(vorn::versionBumpKindFromRawValue(raw.back()), kind);
        EXPECT_EQ(nlohmann::json(kind), raw.back());
        EXPECT_EQ(nlohmann::json(raw.back()).get<VornVersionBumpKind>(), kind);
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"build", "patch", "minor", "major"}));
    // Names match by exact case. The direct lookup answers nullopt for an unknown name, whereas
    // decoding JSON throws.
    EXPECT_EQ(vorn::versionBumpKindFromRawValue("Patch"), std::nullopt);
    EXPECT_THROW(nlohmann::json("hotfix").get<VornVersionBumpKind>(), nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json(1).get<VornVersionBumpKind>(), nlohmann::json::exception);
}
