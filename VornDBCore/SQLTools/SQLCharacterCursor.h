#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct UBreakIterator;
struct UText;

namespace vorndb {

// Steps through UTF-8 text one user-perceived character (extended grapheme cluster) at a time, by byte
// offsets. ASCII runs take a fast path; the grapheme rules are consulted only around other bytes, so a
// scan stays linear and allocates at most once. Invalid bytes count as characters of their own.
class SQLCharacterCursor {
public:
    explicit SQLCharacterCursor(std::string_view text) : text_(text) {}
    ~SQLCharacterCursor();
    SQLCharacterCursor(const SQLCharacterCursor &) = delete;
    SQLCharacterCursor &operator=(const SQLCharacterCursor &) = delete;

    std::string_view text() const { return text_; }
    std::size_t size() const { return text_.size(); }

    // The end of the character that starts at `pos` (which must be a character start below size()).
    std::size_t characterEnd(std::size_t pos)
    {
        const std::size_t next = pos + 1;
        if (isAscii(text_[pos]) && (next == text_.size() || isAscii(text_[next]))) {
            // Between two ASCII characters only a carriage return before a line feed holds together.
            return (text_[pos] == '\r' && next < text_.size() && text_[next] == '\n') ? next + 1 : next;
        }
        return graphemeEnd(pos);
    }

    // True when a character starts at `pos` and is exactly the ASCII character `c` (a quote followed by a
    // combining mark is a different character).
    bool isCharacter(std::size_t pos, char c)
    {
        return pos < text_.size() && text_[pos] == c && characterEnd(pos) == pos + 1;
    }

    // A word character: its first code point is alphabetic or numeric, or it is the underscore.
    bool isWordCharacter(std::size_t pos) const;
    // A character whose first code point has the White_Space property (line ends included).
    bool isWhiteSpaceCharacter(std::size_t pos) const;

    // The code point at `pos` and the offset after it; an invalid byte reads as U+FFFD of length 1.
    static char32_t decode(std::string_view text, std::size_t pos, std::size_t &next);
    static bool isWhiteSpace(char32_t codePoint);

private:
    static bool isAscii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }
    std::size_t graphemeEnd(std::size_t pos);
    bool openBreakIterator();

    std::string_view text_;
    UText *utext_ = nullptr;
    UBreakIterator *breaks_ = nullptr;
    bool breakIteratorFailed_ = false;
};

} // namespace vorndb
