/*
 * Checks the text side of the bridge, with no page or browser involved: the scripts built from a
 * caller's input, the compact text made from a page's answer, and the decision whether an action
 * is risky. The script test searches the generated source for constant declarations; the other two
 * run tables of inputs and expected results.
 */
#include "VornKit/Agent/VornWebPageAgentBridge.h"

#include <gtest/gtest.h>

using namespace vorn;
using B = VornWebPageAgentBridge;

namespace {

// The closing semicolon is part of the search, so "MAX_NODES = 20" would not be found in a script
// that declares MAX_NODES = 200.
bool declares(const std::string &script, const std::string &declaration)
{
    return script.find("const " + declaration + ";") != std::string::npos;
}

} // namespace

TEST(WebPageAgentScripts, InputsAreClampedAndQuoted)
{
    // Values outside a limit move to its nearer end: 5 nodes become 10 and 500 become 200, 100
    // characters of text become 400 and 20000 become 16000.
    EXPECT_TRUE(declares(B::snapshotScript(5, 100, "all", false), "MAX_NODES = 10"));
    EXPECT_TRUE(declares(B::snapshotScript(500, 20000, "all", true), "MAX_NODES = 200"));
    EXPECT_TRUE(declares(B::snapshotScript(5, 100, "all", false), "MAX_TEXT = 400"));
    EXPECT_TRUE(declares(B::snapshotScript(5, 20000, "all", true), "MAX_TEXT = 16000"));
    // The mode keeps its capital letter, while scroll directions are turned to lower case: "UP" is
    // declared as "up".
    EXPECT_TRUE(declares(B::snapshotScript(50, 1000, "Forms", true), "MODE = \"Forms\""));
    EXPECT_TRUE(declares(B::snapshotScript(50, 1000, "links", true), "DIFF = true"));
    EXPECT_TRUE(declares(B::extractTextScript(100), "MAX = 500"));
    EXPECT_TRUE(declares(B::extractTextScript(50000), "MAX = 20000"));
    EXPECT_TRUE(declares(B::scrollScript("Down", 10), "PX = 80"));
    EXPECT_TRUE(declares(B::scrollScript("UP", 5000), "PX = 3000"));
    EXPECT_TRUE(declares(B::scrollScript("UP", 5000), "DIR = \"up\""));
    // With no badge given, filling falls back to "Draft" and clicking to an empty string.
    EXPECT_TRUE(declares(B::fillScript("#q", "v", std::nullopt), "BADGE = \"Draft\""));
    EXPECT_TRUE(declares(B::clickScript("#q", std::nullopt), "BADGE = \"\""));

    // Every input enters as one JSON string literal: nothing in it can end the literal or the line.
    const std::string hostile = "\"); alert(1); (\"\u2028</script>\\";
    // Older JavaScript ends a line at U+2028 even inside a string literal, so that character has
    // to come out as an escape, like the quotes and the backslash.
    EXPECT_EQ(B::jsonStringLiteral(hostile), R"("\"); alert(1); (\"\u2028</script>\\")");
    EXPECT_TRUE(
        declares(B::fillScript("text=Gönder", hostile, "x"), R"(VALUE = "\"); alert(1); (\"\u2028</script>\\")"));
    EXPECT_TRUE(declares(B::inspectTargetScript("text=Gönder"), R"(TARGET = "text=G\u00f6nder")"));
    EXPECT_EQ(B::jsonStringLiteral(""), "\"\"");
    EXPECT_EQ(B::jsonStringLiteral("a\xff"), "\"a\\ufffd\"") << "bytes that are not UTF-8 become U+FFFD";
}

TEST(WebPageAgentScripts, CompactSnapshot)
{
    struct Case {
        const char *answer;
        const char *expected;
    };
    // Fields of the wrong type count as absent: the number 7 as url gives an empty address, the
    // element 1 is dropped and so REFS is 1, and the text "3" as removedCount gives -0. Without
    // nodeCount a diff reports the number of added elements, here 2. Input that is not a JSON
    // object comes back as it was.
    const Case cases[] = {
        {R"({"ok":true,"isDiff":false,"title":"Inbox","url":"https://m.example/","nodeCount":2,
            "elements":["@e1 [button] \"Send\"","@e2 [input:password] \"Password\" val=\"••••\""],"text":"Hello\nWorld"})",
         "PAGE: Inbox | https://m.example/\nREFS (2):\n@e1 [button] \"Send\"\n"
         "@e2 [input:password] \"Password\" val=\"••••\"\nCONTENT:\nHello\nWorld"},
        {R"({"isDiff":false,"title":"","url":7,"elements":[1,"@e1 [a] \"x\""]})",
         "PAGE: (untitled) | \nREFS (1):\n@e1 [a] \"x\""},
        {R"({"isDiff":true,"unchanged":true,"title":"T","url":"u"})",
         "PAGE (DIFF · UNCHANGED): T | u\nNo changes since previous snapshot."},
        {R"({"isDiff":true,"unchanged":false,"title":"T","url":"u","nodeCount":9,"addedElements":["@e9 [button] \"New\""],
            "removedCount":2,"addedText":"fresh line"})",
         "PAGE (DIFF): T | u [total refs: 9, +1/-2]\nNEW REFS (1):\n@e9 [button] \"New\"\nNEW CONTENT:\nfresh line"},
        {R"({"isDiff":true,"title":"T","url":"u","addedElements":["a","b"],"removedCount":"3"})",
         "PAGE (DIFF): T | u [total refs: 2, +2/-0]\nNEW REFS (2):\na\nb"},
        {"not json", "not json"},
        {"[1,2]", "[1,2]"},
        {R"({"isDiff":false})", "PAGE: (untitled) | "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(B::formatCompactSnapshot(c.answer), c.expected);
    }
    // The JSON around the title adds 12 bytes to a string that already fills the cap. Below the
    // cap this valid object would come out as a PAGE line.
    const std::string huge = R"({"title":")" + std::string(B::maximumAnswerBytes, 'x') + R"("})";
    EXPECT_EQ(B::formatCompactSnapshot(huge), huge) << "an answer above the cap is not parsed";
    EXPECT_FALSE(B::parseAnswer(huge));
}

TEST(WebPageAgentScripts, RiskyActions)
{
    struct Case {
        const char *target;
        std::optional<std::string> label;
        std::optional<std::string> resolved;
        bool risky;
    };
    // Words must match whole: "Pay now" is risky but "Payment history" is not, and "Sender" does
    // not count as "Send". A hit in the target, the label or the resolved text is enough, as "ÖDE"
    // shows with no label at all, and selectors are searched for such words too.
    const Case cases[] = {
        {"@e7", "Pay now", std::nullopt, true},
        {"@e4", "Reply", std::nullopt, true},
        {"@e4", "Payment history", std::nullopt, false},
        {"@e4", "deleted items", std::nullopt, false},
        {"text=Delete", std::nullopt, std::nullopt, true},
        {"@e2", "Satın al", std::nullopt, true},
        {"@e2", std::nullopt, "ÖDE", true},
        {"button.send-button", std::nullopt, std::nullopt, true},
        {R"(div[aria-label="Send"])", std::nullopt, std::nullopt, true},
        {R"(button[name="pay"])", std::nullopt, std::nullopt, true},
        {"@e3", "Sender settings", "Sender settings", false},
        {"@e3", "orders page", std::nullopt, false},
        {"@e3", "Confirm payment", std::nullopt, true},
        {"  ", "", "", false},
        {"#search", "Search", "Search", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.target) + " / " + c.label.value_or("-") + " / " + c.resolved.value_or("-"));
        EXPECT_EQ(B::isRiskyAction(c.target, c.label, c.resolved), c.risky);
    }
}
