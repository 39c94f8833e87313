/*
 * Assembles page scripts from C++ arguments and digests what they send back. Each script builder
 * clamps its numbers, encodes its texts as literals and hands both, with the JavaScript fragments
 * it needs, to one assembling function. Answers pass through parseAnswer, which bounds their size,
 * before formatCompactSnapshot lays them out as lines for the model. isRiskyAction stands apart
 * and judges only the words of a target and its labels. Nothing is kept between calls on this
 * side; state that outlives a script lives in the page.
 */
#include "VornKit/Agent/VornWebPageAgentBridge.h"

#include "VornKit/Agent/WebPageAgentScripts.h"
#include "VornKit/Text/ASCIICase.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>
#include <array>

namespace vorn {
namespace {

using Json = nlohmann::json;

// Compared with lowercased text, so entries must be lower case. They match through standsAlone as
// separate words, not as any substring. Several Turkish words also appear in plain ASCII spelling.
constexpr std::array<std::string_view, 27> riskyButtonPatterns = {
    "send",    "gönder",   "gonder",  "reply",    "yanıtla",         "pay",          "öde",
    "ode",     "checkout", "buy",     "satın al", "satin al",        "purchase",     "order",
    "sipariş", "delete",   "sil",     "remove",   "kaldır",          "kaldir",       "block",
    "engelle", "report",   "şikayet", "transfer", "confirm payment", "onayla ve öde"};

// Unlike the words above, these match anywhere in the text, and they too must be lower case.
constexpr std::array<std::string_view, 6> sendMarkers = {R"(data-testid="send")", R"(data-icon="send")",
                                                         R"(aria-label="send")",  R"(aria-label="gönder")",
                                                         "send-button",           "message-send"};

// The literal is pasted into the script as source without further quoting. It must therefore
// already be valid JavaScript: the result of jsonStringLiteral or integer, or a plain true or
// false.
struct Input {
    const char *name;
    std::string literal;
};

// One immediately invoked function: the inputs as constants, then the shared helpers, then the body.
std::string script(std::initializer_list<Input> inputs, std::initializer_list<std::string_view> parts)
{
    std::string text = "(function () {\n  'use strict';\n";
    for (const auto &input : inputs) {
        text += "  const ";
        text += input.name;
        text += " = ";
        text += input.literal;
        text += ";\n";
    }
    // Order matters: the helpers are const functions, which throw if used before their declaration
    // has run, so they must precede the body that calls them.
    for (const auto part : parts) {
        text += part;
    }
    return text + "})()";
}

std::string integer(int value)
{
    return std::to_string(value);
}

// The returned view points into the object or the fallback, so it must not outlive either. A value
// of another type counts as absent.
std::string_view textOr(const Json &object, const char *key, std::string_view fallback)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? std::string_view(found->get_ref<const std::string &>())
                                                       : fallback;
}

bool flag(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// Entries that are not strings are dropped, so counts taken from the result cover only the lines
// that are shown.
std::vector<std::string> textList(const Json &object, const char *key)
{
    std::vector<std::string> items;
    const auto found = object.find(key);
    if (found != object.end() && found->is_array()) {
        for (const Json &item : *found) {
            if (item.is_string()) {
                items.push_back(item.get<std::string>());
            }
        }
    }
    return items;
}

// Accepts only numbers stored as integers; 3.0 gives nothing, and the caller's default applies.
std::optional<long long> integerMember(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found != object.end() && found->is_number_integer()) {
        return found->get<long long>();
    }
    return std::nullopt;
}

// Keeps short words from matching inside longer ones: "order" is found in "place order" but not in
// "border". The "=" and quote tests catch selector values, such as [data-action=delete] with or
// without quotes around the value.
bool standsAlone(std::string_view text, std::string_view pattern)
{
    const std::string p(pattern);
    return text == pattern || text.find(" " + p + " ") != std::string_view::npos || text.starts_with(p + " ") ||
           text.ends_with(" " + p) || text.find("=" + p) != std::string_view::npos ||
           text.find("\"" + p + "\"") != std::string_view::npos;
}

} // namespace

std::string VornWebPageAgentBridge::jsonStringLiteral(std::string_view text)
{
    try {
        // ASCII-only output also escapes the Unicode line separators, which some JavaScript
        // engines reject inside a string. Invalid UTF-8 is replaced, not thrown on. The text a"b
        // becomes "a\"b".
        const std::string encoded = Json(std::string(text)).dump(-1, ' ', true, Json::error_handler_t::replace);
        return encoded.size() > 1 ? encoded : "\"\"";
    } catch (...) {
        return "\"\"";
    }
}

// Out-of-range limits are pulled to the nearest bound: 5 nodes become 10, and 500 become 200. The
// mode is passed as given; the script itself falls back on unknown ones.
std::string VornWebPageAgentBridge::snapshotScript(int maxNodes, int maxTextChars, std::string_view mode, bool diff)
{
    return script({{"MAX_NODES", integer(std::clamp(maxNodes, 10, 200))},
                   {"MAX_TEXT", integer(std::clamp(maxTextChars, 400, 16000))},
                   {"MODE", jsonStringLiteral(mode)},
                   {"DIFF", diff ? "true" : "false"}},
                  {webpage::snapshotBody});
}

std::string VornWebPageAgentBridge::extractTextScript(int maxChars)
{
    return script({{"MAX", integer(std::clamp(maxChars, 500, 20000))}}, {webpage::extractTextBody});
}

std::string VornWebPageAgentBridge::inspectTargetScript(std::string_view target)
{
    return script({{"TARGET", jsonStringLiteral(target)}}, {webpage::targetFunctions, webpage::inspectBody});
}

// An absent label becomes an empty string, which is false in JavaScript, so the click body shows
// the element's own text in the badge.
std::string VornWebPageAgentBridge::clickScript(std::string_view target, const std::optional<std::string> &label)
{
    return script({{"TARGET", jsonStringLiteral(target)}, {"BADGE", jsonStringLiteral(label.value_or(""))}},
                  {webpage::targetFunctions, webpage::highlightFunction, webpage::scrollHelpers, webpage::clickBody});
}

std::string VornWebPageAgentBridge::fillScript(std::string_view target, std::string_view value,
                                               const std::optional<std::string> &label)
{
    return script({{"TARGET", jsonStringLiteral(target)},
                   {"VALUE", jsonStringLiteral(value)},
                   {"BADGE", jsonStringLiteral(label.value_or("Draft"))}},
                  {webpage::targetFunctions, webpage::highlightFunction, webpage::scrollHelpers, webpage::fillBody});
}

std::string VornWebPageAgentBridge::pressKeyScript(std::string_view key)
{
    return script({{"KEY", jsonStringLiteral(key)}}, {webpage::pressKeyBody});
}

// The script compares the direction with lower-case words and treats any unknown one as down.
// Clamping also keeps the amount positive, so -200 becomes 80 and cannot reverse the direction.
std::string VornWebPageAgentBridge::scrollScript(std::string_view direction, int amount)
{
    return script({{"DIR", jsonStringLiteral(ascii::lowercased(direction))}, {"PX", integer(std::clamp(amount, 80, 3000))}},
                  {webpage::scrollHelpers, webpage::scrollBody});
}

std::optional<Json> VornWebPageAgentBridge::parseAnswer(std::string_view answer)
{
    // Checked before parsing so that an oversized answer costs no parse. An answer of exactly the
    // limit is still accepted.
    if (answer.size() > maximumAnswerBytes) {
        return std::nullopt;
    }
    Json parsed = Json::parse(answer, nullptr, false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

// Fields that are absent or of the wrong type fall back to defaults, so a partial answer still
// gives a readable page. An object without "isDiff" is laid out as a full snapshot.
std::string VornWebPageAgentBridge::formatCompactSnapshot(std::string_view answer)
{
    const auto parsed = parseAnswer(answer);
    if (!parsed) {
        return std::string(answer);
    }
    const Json &object = *parsed;
    std::string title(textOr(object, "title", ""));
    if (title.empty()) {
        title = "(untitled)";
    }
    const std::string url(textOr(object, "url", ""));

    std::vector<std::string> lines;
    if (flag(object, "isDiff")) {
        if (flag(object, "unchanged")) {
            return "PAGE (DIFF · UNCHANGED): " + title + " | " + url + "\nNo changes since previous snapshot.";
        }
        const auto added = textList(object, "addedElements");
        const long long removed = integerMember(object, "removedCount").value_or(0);
        const std::string addedText(textOr(object, "addedText", ""));
        const long long nodeCount = integerMember(object, "nodeCount").value_or(static_cast<long long>(added.size()));
        // With 14 elements on the page, two added and one removed, the line ends in "[total refs:
        // 14, +2/-1]".
        lines.push_back("PAGE (DIFF): " + title + " | " + url + " [total refs: " + std::to_string(nodeCount) + ", +" +
                        std::to_string(added.size()) + "/-" + std::to_string(removed) + "]");
        if (!added.empty()) {
            lines.push_back("NEW REFS (" + std::to_string(added.size()) + "):");
            lines.insert(lines.end(), added.begin(), added.end());
        }
        if (!addedText.empty()) {
            lines.push_back("NEW CONTENT:");
            lines.push_back(addedText);
        }
    } else {
        const auto elements = textList(object, "elements");
        const std::string text(textOr(object, "text", ""));
        lines.push_back("PAGE: " + title + " | " + url);
        if (!elements.empty()) {
            lines.push_back("REFS (" + std::to_string(elements.size()) + "):");
            lines.insert(lines.end(), elements.begin(), elements.end());
        }
        if (!text.empty()) {
            lines.push_back("CONTENT:");
            lines.push_back(text);
        }
    }
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        joined += (i == 0 ? "" : "\n") + lines[i];
    }
    return joined;
}

// The three texts are judged as one string. Target "@e3" with element text "Pay now" lowers to a
// text holding " pay ", so it is risky even though the target alone says nothing.
bool VornWebPageAgentBridge::isRiskyAction(std::string_view target, const std::optional<std::string> &label,
                                           const std::optional<std::string> &resolvedElementText)
{
    const std::string joined = std::string(target) + " " + label.value_or("") + " " + resolvedElementText.value_or("");
    const std::string lowered = UnicodeText::lowercased(joined);
    // Trimming turns an input of blanks alone into an empty text, which counts as not risky. The
    // view refers to the lowered string, which must stay alive until the tests are done.
    const std::string_view text = UnicodeText::trimmed(lowered);
    if (text.empty()) {
        return false;
    }
    if (std::any_of(sendMarkers.begin(), sendMarkers.end(),
                    [&](std::string_view marker) { return text.find(marker) != std::string_view::npos; })) {
        return true;
    }
    return std::any_of(riskyButtonPatterns.begin(), riskyButtonPatterns.end(),
                       [&](std::string_view pattern) { return standsAlone(text, pattern); });
}

} // namespace vorn
