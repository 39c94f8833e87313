/*
 * Turns a model's reply into tool calls, and turns calls and errors into short readable text. A
 * reply is read either from its structured tool_calls list or, as a fallback, from a single JSON
 * object written in plain text; both paths produce VornAgentToolCall values with a usable id. JSON
 * is parsed with exceptions off, so malformed model output leads to a skipped or empty result. The
 * summary and error functions only format, and keep no state.
 */
#include "VornKit/AI/VornAIClientError.h"
#include "VornKit/Agent/VornAgentChatEngine.h"
#include "VornKit/Localization/CharacterBreaks.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/HttpTransportError.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>

namespace vorn {
namespace {

using Json = nlohmann::json;

constexpr std::size_t summaryArguments = 2;
// Counted in characters as CharacterBreaks finds them, not in bytes, so a cut does not split a
// multi-byte character.
constexpr std::size_t summaryValueCharacters = 36;

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles)
{
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; });
}

// Lowercasing comes first because the needles are lower case. "key" is tested only as an ending:
// "apiKey" becomes "apikey" and is hidden, while "keyboard" stays readable.
bool isSecretKey(const std::string &key)
{
    const std::string lower = UnicodeText::lowercased(key);
    // "pass" covers passphrase, passcode, sshPassphrase and pass itself; a name merely holding it
    // (bypass) is hidden too, which costs a summary no more than a word.
    return containsAny(lower, {"pass", "pwd", "secret", "token", "auth", "cookie", "credential", "session", "private",
                               "bearer", "pin", "otp"}) ||
           lower.ends_with("key") || lower.ends_with("keys");
}

} // namespace

// Returns the usable calls together with the raw list entries. The two can differ in length: a
// list holding a string, an object without "function" and a well-formed call gives two raw entries
// and one call.
std::pair<std::vector<VornAgentToolCall>, Json> VornAgentChatEngine::parseNativeToolCalls(const Json &message)
{
    Json raw = Json::array();
    // find gives end() when the message is not an object, so such a message simply yields two
    // empty lists.
    if (const auto list = message.find("tool_calls"); list != message.end() && list->is_array()) {
        for (const Json &element : *list) {
            if (element.is_object()) {
                raw.push_back(element);
            }
        }
    }
    std::vector<VornAgentToolCall> calls;
    for (const Json &element : raw) {
        const auto function = element.find("function");
        if (function == element.end() || !function->is_object()) {
            continue;
        }
        const auto name = function->find("name");
        if (name == function->end() || !name->is_string()) {
            continue;
        }
        VornAgentToolCall call;
        const auto id = element.find("id");
        // An absent or non-string id is replaced by a fresh UUID, since the tool's answer is
        // matched to its call by id. An id that is an empty string is kept.
        call.id = id != element.end() && id->is_string() ? id->get<std::string>() : agent::newUUIDString();
        call.name = name->get<std::string>();
        if (const auto arguments = function->find("arguments"); arguments != function->end()) {
            // Arguments may arrive as JSON text or as a ready object. Text that does not parse
            // becomes a discarded value, not an exception, and the call is still added.
            if (arguments->is_string()) {
                call.arguments = anySendableObjectFromFoundation(
                    Json::parse(arguments->get_ref<const std::string &>(), nullptr, false));
            } else if (arguments->is_object()) {
                call.arguments = anySendableObjectFromFoundation(*arguments);
            }
        }
        calls.push_back(std::move(call));
    }
    return {std::move(calls), std::move(raw)};
}

std::optional<VornAgentToolCall> VornAgentChatEngine::parseFallbackJSONToolCall(std::string_view text)
{
    const std::string_view trimmed = UnicodeText::trimmed(text);
    // A cheap test that lets ordinary prose leave before any JSON parsing.
    if (trimmed.find("\"tool\"") == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view candidate;
    constexpr std::string_view fenceOpen = "```json";
    const auto open = trimmed.find(fenceOpen);
    // The search starts behind the opening fence, whose own backticks would otherwise count as the
    // closing one. An unclosed fence leaves npos, and the brace test below decides.
    const auto close =
        open == std::string_view::npos ? std::string_view::npos : trimmed.find("```", open + fenceOpen.size());
    if (close != std::string_view::npos) {
        const auto start = open + fenceOpen.size();
        candidate = UnicodeText::trimmed(trimmed.substr(start, close - start));
    } else if (trimmed.starts_with('{') && trimmed.ends_with('}')) {
        candidate = trimmed;
    } else {
        return std::nullopt;
    }
    const Json parsed = Json::parse(candidate, nullptr, false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    const auto tool = parsed.find("tool");
    if (tool == parsed.end() || !tool->is_string()) {
        return std::nullopt;
    }
    const std::string name(UnicodeText::trimmed(tool->get_ref<const std::string &>()));
    if (name.empty()) {
        return std::nullopt;
    }
    VornAgentToolCall call{agent::newUUIDString(), name, {}};
    // Unlike the native path, only an object is accepted here. With anything else the call is
    // still returned, with empty arguments.
    if (const auto arguments = parsed.find("arguments"); arguments != parsed.end() && arguments->is_object()) {
        call.arguments = anySendableObjectFromFoundation(*arguments);
    }
    return call;
}

// For a call "read" with path "/tmp", token "abc" and z 1 the result is "read(path=/tmp,
// token=••••)". Arguments past the second are left out without a mark.
std::string VornAgentChatEngine::summarizeCall(const VornAgentToolCall &call)
{
    if (call.arguments.empty()) {
        return call.name;
    }
    std::string summary = call.name + "(";
    std::size_t taken = 0;
    for (const auto &[key, value] : call.arguments) { // std::map: ascending byte order, which is code-point order
        if (taken == summaryArguments) {
            break;
        }
        std::string shown;
        // The key is judged before the value is looked at, so a value under a secret key never
        // enters the summary, whatever its type.
        if (isSecretKey(key)) {
            shown = "••••";
        } else if (const auto text = value.stringValue()) {
            const CharacterBreaks breaks(*text);
            // 36 characters are shown whole; 37 become the first 36 and an ellipsis.
            shown = breaks.count() > summaryValueCharacters ? std::string(breaks.prefix(summaryValueCharacters)) + "…"
                                                            : *text;
        } else {
            shown = "…";
        }
        summary += (taken == 0 ? "" : ", ") + key + "=" + shown;
        ++taken;
    }
    return summary + ")";
}

// Typed errors are tried first, then wording found in what(). The first match wins, so the order
// of the tests matters: a text with both "connection refused" and "401" gets the local server
// message.
std::string VornAgentChatEngine::friendlyErrorMessage(const std::exception &error, VornLanguage language)
{
    if (const auto *aiError = dynamic_cast<const VornAIClientError *>(&error)) {
        return aiError->localizedDescription(language);
    }
    // Transport errors of other kinds go on to the text tests below.
    if (const auto *transport = dynamic_cast<const HttpTransportError *>(&error);
        transport != nullptr && transport->kind() == HttpTransportError::Kind::timedOut) {
        return vornText("The AI service did not answer in time. Try again, or choose a faster model in AI Settings.",
                        "AI hizmeti zamanında yanıt vermedi. Yeniden deneyin veya AI Ayarları'ndan daha hızlı bir "
                        "model seçin.",
                        language);
    }
    const std::string description = error.what();
    const std::string lower = UnicodeText::lowercased(description);
    if (containsAny(lower, {"11434", ":1234", "port 1234", "could not connect", "connection refused"})) {
        return vornText("Could not reach your local AI server (Ollama / LM Studio). Start it or switch to HalvanOn "
                        "Credits in AI Settings.",
                        "Yerel AI motoruna (Ollama / LM Studio) ulaşılamadı. Uygulamanın açık olduğundan emin olun "
                        "veya AI Ayarları'ndan HalvanOn Kredisi seçin.",
                        language);
    }
    if (containsAny(lower, {"401", "unauthorized", "invalid_api_key"})) {
        return vornText("Authentication failed. Check your HalvanOn sign-in or API key in Settings → AI Assistant.",
                        "Kimlik doğrulama başarısız. Ayarlar → AI Asistan bölümünden HalvanOn oturumunuzu veya API "
                        "anahtarınızı kontrol edin.",
                        language);
    }
    // Unrecognised errors keep their own wording and are not translated.
    return description;
}

} // namespace vorn
