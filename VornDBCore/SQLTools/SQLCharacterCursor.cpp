/*
 * Reads UTF-8 text by character for the SQL tools, finding where a grapheme cluster ends and
 * whether a character is white space or part of a word. Everything beyond plain ASCII goes through
 * decode, which turns malformed bytes into U+FFFD. Cluster ends are first sought from the
 * properties of two neighbouring code points; ICU's break iterator is opened only when those do
 * not settle it, then kept for later calls. If it cannot be used, a cluster is cut after one code
 * point.
 */
#include "VornDBCore/SQLTools/SQLCharacterCursor.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace vorndb {

namespace {

bool isAsciiByte(char byte)
{
    return static_cast<unsigned char>(byte) < 0x80;
}

bool isAsciiWhiteSpace(char byte)
{
    // The range from tab to carriage return is 0x09 to 0x0D, so it also covers line feed, vertical
    // tab and form feed.
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// A boundary that needs none of the grapheme rules' context: the next code point never joins what came
// before (no mark, joiner, Hangul jamo or regional indicator) and the first one holds on to nothing.
bool plainBoundary(UChar32 first, UChar32 next)
{
    // Both sides must be free of joining rules. "ab" splits here at once, while "e" followed by
    // U+0301 or a CR before LF returns false and is left to the break iterator.
    const auto nextBreak = u_getIntPropertyValue(next, UCHAR_GRAPHEME_CLUSTER_BREAK);
    if (nextBreak != U_GCB_OTHER && nextBreak != U_GCB_CONTROL && nextBreak != U_GCB_CR && nextBreak != U_GCB_LF) {
        return false;
    }
    const auto firstBreak = u_getIntPropertyValue(first, UCHAR_GRAPHEME_CLUSTER_BREAK);
    return firstBreak != U_GCB_PREPEND && firstBreak != U_GCB_ZWJ && firstBreak != U_GCB_CR;
}

} // namespace

SQLCharacterCursor::~SQLCharacterCursor()
{
    // The iterator reads through the UText, so it is closed first. Both stay null if no text ever
    // needed them.
    if (breaks_ != nullptr) {
        ubrk_close(breaks_);
    }
    if (utext_ != nullptr) {
        utext_close(utext_);
    }
}

std::size_t SQLCharacterCursor::graphemeEnd(std::size_t pos)
{
    std::size_t codePointEnd = pos;
    const char32_t first = decode(text_, pos, codePointEnd);
    if (codePointEnd >= text_.size()) {
        return codePointEnd;
    }
    std::size_t afterNext = codePointEnd;
    const char32_t next = decode(text_, codePointEnd, afterNext);
    if (plainBoundary(static_cast<UChar32>(first), static_cast<UChar32>(next))) {
        return codePointEnd;
    }
    if (text_.size() > static_cast<std::size_t>(INT32_MAX)) {
        return codePointEnd; // beyond what the break iterator can address
    }
    if (breaks_ == nullptr && !openBreakIterator()) {
        return codePointEnd;
    }
    // Offsets are in bytes because the UText was opened over UTF-8, so the result can be used as a
    // position in the text without conversion.
    const int32_t end = ubrk_following(breaks_, static_cast<int32_t>(pos));
    if (end == UBRK_DONE || static_cast<std::size_t>(end) < codePointEnd) {
        return codePointEnd;
    }
    return static_cast<std::size_t>(end);
}

bool SQLCharacterCursor::openBreakIterator()
{
    if (breakIteratorFailed_) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    // ICU calls do nothing once the status holds an error, and one status runs through all three
    // steps, so the first failure is the one recorded. It is remembered, and opening is not tried
    // again.
    utext_ = utext_openUTF8(nullptr, text_.data(), static_cast<int64_t>(text_.size()), &status);
    if (U_SUCCESS(status)) {
        breaks_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    }
    if (U_SUCCESS(status)) {
        ubrk_setUText(breaks_, utext_, &status);
    }
    breakIteratorFailed_ = U_FAILURE(status);
    return !breakIteratorFailed_;
}

char32_t SQLCharacterCursor::decode(std::string_view text, std::size_t pos, std::size_t &next)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    auto offset = static_cast<int32_t>(pos);
    UChar32 codePoint = 0;
    // Reads the byte at the offset before comparing with the length, so the position must lie
    // inside the text. A negative result marks an ill-formed sequence; the offset still moves on.
    U8_NEXT(bytes, offset, length, codePoint);
    next = static_cast<std::size_t>(offset);
    return codePoint < 0 ? U'\uFFFD' : static_cast<char32_t>(codePoint);
}

bool SQLCharacterCursor::isWhiteSpace(char32_t codePoint)
{
    if (codePoint < 0x80) {
        return isAsciiWhiteSpace(static_cast<char>(codePoint));
    }
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_WHITE_SPACE) != 0;
}

bool SQLCharacterCursor::isWordCharacter(std::size_t pos) const
{
    const char byte = text_[pos];
    if (isAsciiByte(byte)) {
        return byte == '_' || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
               (byte >= 'A' && byte <= 'Z');
    }
    std::size_t next = pos;
    const auto codePoint = static_cast<UChar32>(decode(text_, pos, next));
    // Letters of any script count, and so do characters with a numeric value such as "½". U+FFFD
    // is neither, so a malformed byte ends a word.
    return u_hasBinaryProperty(codePoint, UCHAR_ALPHABETIC) != 0 ||
           u_getIntPropertyValue(codePoint, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool SQLCharacterCursor::isWhiteSpaceCharacter(std::size_t pos) const
{
    std::size_t next = pos;
    return isWhiteSpace(decode(text_, pos, next));
}

} // namespace vorndb
