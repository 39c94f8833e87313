#include "VornDBCore/SQLTools/SQLScanner.h"

#include <algorithm>
#include <cstring>

namespace vorndb {

namespace {

bool isDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

} // namespace

bool SQLScanner::isWordByte(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return value >= 0x80 || isDigit(byte) || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           byte == '_' || byte == '$';
}

std::optional<SQLScanner::Segment> SQLScanner::next()
{
    if (pos_ >= text_.size()) {
        return std::nullopt;
    }
    Segment segment;
    // Byte-order marks and Unicode blanks start with a byte above ASCII; most segments do not.
    const bool ascii = static_cast<unsigned char>(text_[pos_]) < 0x80;
    if (!ascii && skippedMarkAt(pos_, false)) {
        // A blank of its own, as SQLite's tokenizer has it: the blanks after it start a run of their own,
        // in which a vertical tab may continue (directly after the mark it may not).
        segment = {SegmentKind::blank, pos_, pos_ + 3};
        markSinceStatementStart_ = markSinceStatementStart_ || pos_ > 0;
    } else if (const std::size_t width = ascii ? 0 : unicodeBlankAt(pos_); width != 0) {
        std::size_t end = pos_ + width;
        for (std::size_t more = 0; end < text_.size(); end += more) {
            more = isBlank(text_[end], rules_) ? 1 : unicodeBlankAt(end);
            if (more == 0) {
                break;
            }
        }
        segment = {SegmentKind::blank, pos_, end};
    } else if (auto found = construct(pos_)) {
        segment = *found;
    } else if (isBlank(text_[pos_], rules_)) {
        std::size_t end = pos_ + 1;
        while (end < text_.size() &&
               (isBlank(text_[end], rules_) || (text_[end] == '\v' && rules_.verticalTabContinuesBlanks))) {
            ++end;
        }
        segment = {SegmentKind::blank, pos_, end};
    } else if (isWordByte(text_[pos_])) {
        // "$" continues a name (a$b$ is one name) but after a number starts a new token.
        std::size_t end = pos_ + 1;
        bool digitsOnly = isDigit(text_[pos_]);
        while (end < text_.size()) {
            const char byte = text_[end];
            if (static_cast<unsigned char>(byte) < 0x80 && byte != '$') {
                // Plain ASCII: neither a byte-order mark nor a Unicode blank starts here.
                if (!isWordByte(byte)) {
                    break;
                }
                digitsOnly = digitsOnly && isDigit(byte);
                ++end;
                continue;
            }
            if (!isWordByte(byte) || (byte == '$' && digitsOnly && tagEnd(end)) || skippedMarkAt(end, true) ||
                unicodeBlankAt(end) != 0) {
                break;
            }
            digitsOnly = digitsOnly && isDigit(byte);
            ++end;
        }
        segment = {SegmentKind::word, pos_, end};
    } else {
        segment = {text_[pos_] == ';' ? SegmentKind::terminator : SegmentKind::symbol, pos_, pos_ + 1};
    }
    if (segment.kind == SegmentKind::terminator) {
        atStatementStart_ = true;
        markSinceStatementStart_ = false;
    } else if (segment.kind != SegmentKind::blank && segment.kind != SegmentKind::lineComment &&
               segment.kind != SegmentKind::blockComment) {
        atStatementStart_ = false;
    }
    pos_ = segment.end;
    return segment;
}

std::size_t SQLScanner::unicodeBlankAt(std::size_t pos) const
{
    if (rules_.unicodeBlanks == SQLLexicalRules::UnicodeBlanks::none || static_cast<unsigned char>(text_[pos]) < 0xC2) {
        return 0;
    }
    // DuckDB's tokenizer skips these between tokens and ends a name at them: U+00A0, U+2000 to U+200B,
    // U+202F, U+205F, U+2060, U+3000 and U+FEFF. Every other non-ASCII character, U+0085, U+1680 and the
    // line and paragraph separators included, stays part of a name.
    const auto byte = [&](std::size_t offset) {
        return pos + offset < text_.size() ? static_cast<unsigned char>(text_[pos + offset]) : 0U;
    };
    const unsigned lead = byte(0);
    const unsigned second = byte(1);
    const unsigned third = byte(2);
    if (lead == 0xC2 && second == 0xA0) {
        return 2;
    }
    const bool blank = (lead == 0xE2 && second == 0x80 && (third <= 0x8B || third == 0xAF) && third >= 0x80) ||
                       (lead == 0xE2 && second == 0x81 && (third == 0x9F || third == 0xA0)) ||
                       (lead == 0xE3 && second == 0x80 && third == 0x80) ||
                       (lead == 0xEF && second == 0xBB && third == 0xBF);
    return blank ? 3 : 0;
}

bool SQLScanner::skippedMarkAt(std::size_t pos, bool continuesWord) const
{
    using ByteOrderMark = SQLLexicalRules::ByteOrderMark;
    if (rules_.byteOrderMark == ByteOrderMark::neverBlank || !text_.substr(pos).starts_with("\xEF\xBB\xBF")) {
        return false;
    }
    switch (rules_.byteOrderMark) {
    case ByteOrderMark::neverBlank: return false;
    case ByteOrderMark::blankAtStatementStart: return atStatementStart_ && !continuesWord;
    case ByteOrderMark::blankAtTokenStart: return !continuesWord;
    case ByteOrderMark::blankEverywhere: return true;
    }
    return false;
}

std::optional<std::size_t> SQLScanner::dollarTagEnd(std::size_t pos) const
{
    std::size_t runBegin = pos;
    while (runBegin > 0 && isWordByte(text_[runBegin - 1])) {
        --runBegin;
    }
    for (std::size_t i = runBegin; i < pos; ++i) {
        if (!isDigit(text_[i])) {
            return std::nullopt; // the "$" continues a name
        }
    }
    return tagEnd(pos);
}

std::optional<std::size_t> SQLScanner::tagEnd(std::size_t pos) const
{
    if (!rules_.dollarQuotes || !at(pos, '$')) {
        return std::nullopt;
    }
    // The tag: nothing, or a letter, "_" or non-ASCII byte followed by those and digits.
    std::size_t end = pos + 1;
    if (end < text_.size() && isDigit(text_[end])) {
        return std::nullopt; // $1 is a parameter
    }
    while (end < text_.size() && isWordByte(text_[end]) && text_[end] != '$') {
        ++end;
    }
    if (!at(end, '$')) {
        return std::nullopt;
    }
    return end + 1;
}

bool SQLScanner::opensLineComment(std::size_t pos) const
{
    if (!at(pos, '-') || !at(pos + 1, '-')) {
        return false;
    }
    if (pos + 2 >= text_.size()) {
        return true;
    }
    // Where a statement starts the mysql client drops "--" to the line end whatever follows, so the
    // server never sees it either.
    if (atStatementStart_ && !markSinceStatementStart_) {
        return true;
    }
    const auto after = static_cast<unsigned char>(text_[pos + 2]);
    switch (rules_.dashDash) {
    case SQLLexicalRules::DashDash::always: return true;
    case SQLLexicalRules::DashDash::beforeBlank: return after == ' ' || (after >= '\t' && after <= '\r');
    case SQLLexicalRules::DashDash::beforeBlankOrControl: return after <= ' ' || after == 0x7F;
    }
    return true;
}

std::optional<SQLScanner::Segment> SQLScanner::construct(std::size_t pos)
{
    const char c = text_[pos];
    switch (c) {
    case '-':
        if (opensLineComment(pos)) {
            return lineComment(pos, 2);
        }
        break;
    case '#':
        if (rules_.hashComments) {
            return lineComment(pos, 1);
        }
        break;
    case '/':
        if (at(pos + 1, '*')) {
            if (rules_.executableComments && (at(pos + 2, '!') || (at(pos + 2, 'M') && at(pos + 3, '!')))) {
                // The server takes five or six digits for a version; fewer belong to the body.
                const std::size_t bodyBegin = pos + (at(pos + 2, '!') ? 3 : 4);
                std::size_t digits = 0;
                while (digits < 6 && bodyBegin + digits < text_.size() && isDigit(text_[bodyBegin + digits])) {
                    ++digits;
                }
                if (digits < 5) {
                    digits = 0;
                } else if (rules_.versionedBodiesSkipped) {
                    return versionedComment(pos, bodyBegin + digits);
                }
                inExecutableComment_ = true;
                return Segment{SegmentKind::executableMarker, pos, bodyBegin + digits};
            }
            return blockComment(pos);
        }
        break;
    case '*':
        if (inExecutableComment_ && at(pos + 1, '/')) {
            inExecutableComment_ = false;
            return Segment{SegmentKind::executableMarker, pos, pos + 2};
        }
        break;
    case '\'': return quoted(pos, 1, '\'', rules_.backslashEscapes, SegmentKind::string);
    case '"':
        if (rules_.doubleQuotedStrings) {
            return quoted(pos, 1, '"', rules_.backslashEscapes, SegmentKind::string);
        }
        return quoted(pos, 1, '"', false, SegmentKind::quotedIdentifier);
    case '`':
        if (rules_.backtickIdentifiers) {
            return quoted(pos, 1, '`', false, SegmentKind::quotedIdentifier);
        }
        break;
    case '[':
        if (rules_.bracketIdentifiers) {
            return bracketed(pos);
        }
        break;
    case 'E':
    case 'e':
        if (rules_.escapeStringPrefix && at(pos + 1, '\'')) {
            return quoted(pos, 2, '\'', true, SegmentKind::string);
        }
        break;
    case '$':
        // At a segment start "$" never continues a name: the word before would have taken it.
        if (auto end = tagEnd(pos)) {
            return dollarQuoted(pos, *end);
        }
        break;
    default: break;
    }
    return std::nullopt;
}

SQLScanner::Segment SQLScanner::lineComment(std::size_t pos, std::size_t markerWidth) const
{
    const char *ends = rules_.lineCommentEndsAtCarriageReturn ? "\r\n" : "\n";
    const std::size_t found = text_.find_first_of(ends, pos + markerWidth);
    return Segment{SegmentKind::lineComment, pos, found == std::string_view::npos ? text_.size() : found};
}

SQLScanner::Segment SQLScanner::blockComment(std::size_t pos) const
{
    return commentTo(pos, pos + 2, rules_.nestedBlockComments ? std::string_view::npos : 1);
}

// A versioned comment the server skips: it reads to the "*/" as a comment, past one level of "/* */"
// inside.
SQLScanner::Segment SQLScanner::versionedComment(std::size_t pos, std::size_t bodyBegin) const
{
    return commentTo(pos, bodyBegin, 2);
}

// A comment from `pos` to the "*/" that closes it; "/*" opens a nested one while fewer than `deepest`
// are open.
SQLScanner::Segment SQLScanner::commentTo(std::size_t pos, std::size_t bodyBegin, std::size_t deepest) const
{
    std::size_t at = bodyBegin;
    std::size_t depth = 1;
    std::size_t closings = 0;
    while (at + 1 < text_.size()) {
        if (depth < deepest && text_[at] == '/' && text_[at + 1] == '*') {
            ++depth;
            at += 2;
        } else if (text_[at] == '*' && text_[at + 1] == '/') {
            ++closings;
            at += 2;
            if (--depth == 0) {
                return Segment{SegmentKind::blockComment, pos, at, true, closings};
            }
        } else {
            ++at;
        }
    }
    return Segment{SegmentKind::blockComment, pos, text_.size(), false, closings};
}

SQLScanner::Segment SQLScanner::quoted(std::size_t pos, std::size_t openingWidth, char quote, bool backslashEscapes,
                                       SegmentKind kind) const
{
    // Quoted text is most of a dump: jump from quote to quote, and to a backslash only where it escapes.
    const char *const begin = text_.data();
    const char *const end = begin + text_.size();
    const char *at = begin + std::min(pos + openingWidth, text_.size());
    while (at < end) {
        const auto *found = static_cast<const char *>(std::memchr(at, quote, static_cast<std::size_t>(end - at)));
        const char *const stop = found != nullptr ? found : end;
        if (backslashEscapes) {
            if (const auto *escape =
                    static_cast<const char *>(std::memchr(at, '\\', static_cast<std::size_t>(stop - at)))) {
                at = escape + 1 < end ? escape + 2 : end; // the escaped byte may be the quote itself
                continue;
            }
        }
        if (found == nullptr) {
            break;
        }
        if (found + 1 < end && found[1] == quote) {
            at = found + 2;
            continue;
        }
        return Segment{kind, pos, static_cast<std::size_t>(found - begin) + 1, true, 1};
    }
    return Segment{kind, pos, text_.size(), false, 0};
}

SQLScanner::Segment SQLScanner::bracketed(std::size_t pos) const
{
    const std::size_t close = text_.find(']', pos + 1);
    if (close == std::string_view::npos) {
        return Segment{SegmentKind::quotedIdentifier, pos, text_.size(), false, 0};
    }
    return Segment{SegmentKind::quotedIdentifier, pos, close + 1, true, 1};
}

SQLScanner::Segment SQLScanner::dollarQuoted(std::size_t pos, std::size_t tagEnd) const
{
    const std::string_view tag = text_.substr(pos, tagEnd - pos);
    const std::size_t close = text_.find(tag, tagEnd);
    if (close == std::string_view::npos) {
        return Segment{SegmentKind::dollarQuoted, pos, text_.size(), false, 0};
    }
    return Segment{SegmentKind::dollarQuoted, pos, close + tag.size(), true, tag.size()};
}

} // namespace vorndb
