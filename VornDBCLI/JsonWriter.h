#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb::cli {

// A value that JSON cannot hold (a NaN or an infinity).
class JsonEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends compact JSON to a string: no white space, keys in the order the caller writes them, a
// forward slash escaped as "\/", and invalid UTF-8 replaced by U+FFFD so a text never fails to encode.
class JsonWriter {
public:
    explicit JsonWriter(std::string &out) : out_(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void string(std::string_view text);
    void integer(std::int64_t value);
    void number(double value); // throws JsonEncodingError for a value that is not finite
    void boolean(bool value);

    // The quoted, escaped form of a text, for callers that write arrays of texts in a tight loop.
    static void appendString(std::string &out, std::string_view text);
    // The room writeString() may need: a control byte takes six bytes, and then the quotes.
    static constexpr std::size_t maxStringSize(std::size_t textSize) { return 6 * textSize + 2; }
    // Writes the quoted, escaped form of `text` at `out`, which has maxStringSize() bytes of room, and
    // returns its end. With `failOnInvalid`, text that is not UTF-8 returns nullptr (what was written
    // is then of no use) instead of being repaired, for callers that repair it otherwise.
    static char *writeString(char *out, std::string_view text, bool failOnInvalid = false);
    // The same, but each byte that is not part of valid UTF-8 written as the lone surrogate "\udcXX" (XX
    // the byte): a value's bytes can be read back exactly, and never as the valid text a repair would name.
    static char *writeStringEscapingBytes(char *out, std::string_view text);

private:
    void separate();

    std::string &out_;
    std::vector<bool> hasMember_; // per open container: whether something was written in it
    bool afterKey_ = false;
};

} // namespace vorndb::cli
