// The streaming half of VornAIClient: server-sent events or one JSON object per line.
#include "VornKit/AI/VornAIClient.h"

#include "VornKit/Platform/HttpTransportError.h"
#include "VornKit/Text/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace vorn {
namespace {

using Json = nlohmann::json;

// Bytes kept of a failed reply's body. It only has to yield a short message, so reading stops
// there.
constexpr std::size_t kErrorBodyLimit = 8192;

// Splits a byte stream into lines ended by LF, CR LF or a lone CR.
class LineSplitter {
public:
    // Calls `onLine` for every complete line; stops early (returning false) when it returns false.
    template <class F> bool feed(std::string_view bytes, F &&onLine)
    {
        for (const char c : bytes) {
            // A CR ends its line at once and an LF right after it is dropped, so "a\r\n" gives one
            // line even when the two bytes arrive in separate calls.
            if (afterCR_ && c == '\n') {
                afterCR_ = false;
                continue;
            }
            afterCR_ = false;
            if (c == '\n' || c == '\r') {
                afterCR_ = c == '\r';
                // Emptied before the callback runs, so a callback that throws does not leave the
                // old line in the buffer. A moved-from string has unspecified content, hence the
                // clear.
                const std::string line = std::move(pending_);
                pending_.clear();
                if (!onLine(std::string_view(line))) {
                    return false;
                }
                continue;
            }
            pending_ += c;
        }
        return true;
    }
    // The last line, when the stream did not end with a terminator.
    template <class F> void finish(F &&onLine)
    {
        if (!pending_.empty()) {
            const std::string line = std::move(pending_);
            pending_.clear();
            (void)onLine(std::string_view(line));
        }
    }

private:
    std::string pending_;
    bool afterCR_ = false;
};

// A body cut at the byte limit may end inside a UTF-8 sequence; dropping that partial character
// keeps the rest readable instead of losing the whole text as invalid.
std::string_view withoutPartialCharacter(std::string_view bytes)
{
    std::size_t start = bytes.size();
    // Steps back over continuation bytes (10xxxxxx) to the last byte that starts a character.
    // UTF-8 uses at most four bytes for one, so looking further is pointless.
    for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) != 0x80) {
            start = bytes.size() - back;
            break;
        }
    }
    if (start == bytes.size()) {
        return bytes;
    }
    const auto lead = static_cast<unsigned char>(bytes[start]);
    // The first byte tells the full length. A tail of E2 82 has 2 of the 3 bytes that E2
    // announces, so both are dropped; an ASCII byte has length 1 and stays.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return bytes.size() - start < length ? bytes.substr(0, start) : bytes;
}

} // namespace

VornAIStream VornAIClient::completeStreaming(const std::string &systemPrompt, const std::string &userPrompt,
                                             const VornAIConfig &config, const std::optional<std::string> &apiKey) const
{
    // The lambda owns copies of the client and the arguments, because it may run after this call
    // has returned and the caller's objects are gone.
    return VornAIStream(
        [client = *this, systemPrompt, userPrompt, config, apiKey](VornAIStream::Sink &sink, std::stop_token stop) {
            client.produceStream(systemPrompt, userPrompt, config, apiKey, sink, std::move(stop));
        });
}

// Runs one streamed request to its end: the head callback chooses between answer and error, the
// byte callback feeds the line splitter, and handleLine yields text to the sink. Failures leave as
// exceptions. A stream that simply ends without an end marker counts as complete.
void VornAIClient::produceStream(const std::string &systemPrompt, const std::string &userPrompt,
                                 const VornAIConfig &config, const std::optional<std::string> &apiKey,
                                 VornAIStream::Sink &sink, std::stop_token stop) const
{
    const HttpRequest request = buildRequest(systemPrompt, userPrompt, config, apiKey, true);
    const bool ollama = config.provider == VornAIProvider::ollamaLocal;
    const bool credits = config.provider == VornAIProvider::halvanOnCredits;

    // Set by the head callback and read by the byte callback: once set, the body is collected as
    // an error text and not parsed as a stream.
    std::optional<long> failedStatus;
    std::string errorBody;
    bool ended = false; // "[DONE]" or an Ollama object whose "done" is true
    // Latest known balance, merged field by field and reported once after the stream.
    BillingBalance running;
    LineSplitter lines;
    std::size_t received = 0;

    auto handleLine = [&](std::string_view raw) {
        // Checked per line, so a stop takes effect even within a large chunk that holds many
        // lines.
        if (stop.stop_requested()) {
            throw HttpTransportError(HttpTransportError::Kind::cancelled, "cancelled");
        }
        const std::string_view line = UnicodeText::trimmed(raw);
        if (line.empty()) {
            return true;
        }
        if (ollama) {
            const Json object = Json::parse(line, nullptr, false);
            if (!object.is_object()) {
                return true;
            }
            // Yielded before "done" is read, because the object that ends the stream may carry
            // text too.
            if (auto piece = extractOllamaStreamDelta(object); piece && !piece->empty()) {
                sink.yield(std::move(*piece));
            }
            const auto done = object.find("done");
            ended = done != object.end() && done->is_boolean() && done->get<bool>();
            return !ended;
        }
        std::string_view payload;
        if (line.starts_with("data:")) {
            payload = UnicodeText::trimmed(line.substr(5));
        } else if (line.starts_with("{")) {
            payload = line;
        } else {
            return true; // comments, event fields and anything else
        }
        if (payload == "[DONE]") {
            ended = true;
            return false;
        }
        const Json object = Json::parse(payload, nullptr, false);
        if (!object.is_object()) {
            return true;
        }
        if (credits) {
            // A field is replaced only when this event carries it, so an event with credits alone
            // leaves the dollar amount in place.
            const auto found = extractBillingBalance(nullptr, &object);
            if (found.availableUSD) {
                running.availableUSD = found.availableUSD;
            }
            if (found.creditsAvailable) {
                running.creditsAvailable = found.creditsAvailable;
            }
        }
        if (auto piece = extractOpenAIStreamDelta(object); piece && !piece->empty()) {
            sink.yield(std::move(*piece));
        }
        return true;
    };

    session_->stream(
        request,
        [&](const HttpResponseHead &head) {
            if (head.statusCode == 0) {
                throw VornAIClientError::emptyResponse();
            }
            if (!head.isSuccess()) {
                failedStatus = head.statusCode;
            } else if (credits) {
                // Headers give the starting balance; values in later events overwrite them.
                running = extractBillingBalance(&head, nullptr);
            }
        },
        [&](std::string_view bytes) {
            if (failedStatus) {
                // The subtraction cannot wrap, since the size is held at or under the limit: with
                // 8000 bytes kept, a 500-byte chunk adds 192 and reading stops.
                errorBody.append(bytes.substr(0, kErrorBodyLimit - errorBody.size()));
                return errorBody.size() < kErrorBodyLimit;
            }
            // Counted before the split: an endless line would otherwise grow inside the splitter.
            received += bytes.size();
            if (received > request.maximumAnswerBytes) {
                throw HttpTransportError(HttpTransportError::Kind::failed,
                                         "the answer is larger than " + std::to_string(request.maximumAnswerBytes) +
                                             " bytes");
            }
            return lines.feed(bytes, handleLine);
        },
        stop);

    // Thrown only now, because the body with the server's explanation arrives after the head.
    if (failedStatus) {
        const std::string_view body =
            errorBody.size() >= kErrorBodyLimit ? withoutPartialCharacter(errorBody) : std::string_view(errorBody);
        throw parseHTTPError(*failedStatus, body);
    }
    if (!ended) {
        // Picks up a last line without a terminator, which may still hold text or a balance.
        lines.finish(handleLine);
    }
    if (ollama && ended) {
        return;
    }
    // Comes after finish so that a balance in the last line is included. A stream that throws
    // reports none.
    if (credits && !running.isEmpty()) {
        notifyBillingUpdate(running);
    }
}

std::optional<std::string> VornAIClient::extractOpenAIStreamDelta(const Json &object)
{
    const auto choices = object.find("choices");
    if (choices == object.end() || !choices->is_array() || choices->empty() ||
        !std::all_of(choices->begin(), choices->end(), [](const Json &choice) { return choice.is_object(); })) {
        return std::nullopt;
    }
    const Json &choice = (*choices)[0];
    if (const auto delta = choice.find("delta"); delta != choice.end() && delta->is_object()) {
        if (const auto content = delta->find("content"); content != delta->end()) {
            if (content->is_string()) {
                return content->get<std::string>();
            }
            if (content->is_array()) {
                std::string joined;
                // Parts are joined without a separator, as they are fragments of running text;
                // extractNonStreamingContent puts line breaks between them.
                for (const Json &part : *content) {
                    if (part.is_object()) {
                        if (const auto text = part.find("text"); text != part.end() && text->is_string()) {
                            joined += text->get_ref<const std::string &>();
                        }
                    }
                }
                return joined.empty() ? std::nullopt : std::optional(joined);
            }
        }
    }
    // Reached when the delta gave no content, for servers that put a whole message or a plain
    // "text" member in an event.
    if (const auto message = choice.find("message"); message != choice.end() && message->is_object()) {
        if (const auto content = message->find("content"); content != message->end() && content->is_string()) {
            return content->get<std::string>();
        }
    }
    if (const auto text = choice.find("text"); text != choice.end()) {
        return text->is_string() ? std::optional(text->get<std::string>()) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> VornAIClient::extractOllamaStreamDelta(const Json &object)
{
    if (const auto message = object.find("message"); message != object.end() && message->is_object()) {
        if (const auto content = message->find("content"); content != message->end() && content->is_string()) {
            return content->get<std::string>();
        }
    }
    // Ollama's generate replies carry "response", its chat replies "message".
    if (const auto response = object.find("response"); response != object.end() && response->is_string()) {
        return response->get<std::string>();
    }
    return std::nullopt;
}

} // namespace vorn
