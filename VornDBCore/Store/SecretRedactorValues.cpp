#include "VornDBCore/Store/SecretRedactorParts.h"

#include "VornDBCore/Models/Base64.h"
#include "VornKit/Text/Hex.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace vorndb::secrets {
namespace {

using Kind = SQLScanner::SegmentKind;

void appendCodePoint(std::string &out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Up to `most` digits of base `base` from `at`, advancing it; nothing read leaves it where it was.
std::optional<std::uint32_t> digits(std::string_view text, std::size_t &at, std::size_t most, int base)
{
    std::uint32_t value = 0;
    std::size_t read = 0;
    while (read < most && at + read < text.size()) {
        const int digit = base == 16
                              ? vorn::hexDigitValue(text[at + read])
                              : (text[at + read] >= '0' && text[at + read] < '0' + base ? text[at + read] - '0' : -1);
        if (digit < 0) {
            break;
        }
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
        ++read;
    }
    if (read == 0) {
        return std::nullopt;
    }
    at += read;
    return value;
}

// E'...': C-like escapes, octal and hexadecimal bytes, \u and \U code points.
std::string escapeString(std::string_view inner)
{
    std::string out;
    for (std::size_t at = 0; at < inner.size();) {
        const char c = inner[at++];
        if (c == '\'' && at < inner.size() && inner[at] == '\'') {
            out += '\'';
            ++at;
            continue;
        }
        if (c != '\\' || at >= inner.size()) {
            out += c;
            continue;
        }
        const char e = inner[at++];
        switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x':
            if (const auto byte = digits(inner, at, 2, 16)) {
                out += static_cast<char>(*byte);
            } else {
                out += 'x';
            }
            break;
        case 'u':
        case 'U':
            if (const auto cp = digits(inner, at, e == 'u' ? 4 : 8, 16)) {
                appendCodePoint(out, *cp);
            } else {
                out += e;
            }
            break;
        default:
            if (e >= '0' && e <= '7') {
                --at;
                out += static_cast<char>(*digits(inner, at, 3, 8));
            } else {
                out += e;
            }
        }
    }
    return out;
}

// A string under backslash escapes (MySQL's default): \0 \b \n \r \t \Z, any other byte as itself.
std::string backslashString(std::string_view inner, char quote)
{
    std::string out;
    for (std::size_t at = 0; at < inner.size();) {
        const char c = inner[at++];
        if (c == quote && at < inner.size() && inner[at] == quote) {
            out += quote;
            ++at;
        } else if (c == '\\' && at < inner.size()) {
            const char e = inner[at++];
            out += e == '0'   ? '\0'
                   : e == 'b' ? '\b'
                   : e == 'n' ? '\n'
                   : e == 'r' ? '\r'
                   : e == 't' ? '\t'
                   : e == 'Z' ? '\x1A'
                              : e;
        } else {
            out += c;
        }
    }
    return out;
}

std::string doubledQuotes(std::string_view inner, char quote)
{
    std::string out;
    for (std::size_t at = 0; at < inner.size(); ++at) {
        out += inner[at];
        if (inner[at] == quote && at + 1 < inner.size() && inner[at + 1] == quote) {
            ++at;
        }
    }
    return out;
}

// U&'...': \XXXX and \+XXXXXX code points, the escape character doubled for itself.
std::string unicodeEscapes(std::string_view text, char escape)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at++];
        if (c != escape || at >= text.size()) {
            out += c;
            continue;
        }
        if (text[at] == escape) {
            out += escape;
            ++at;
        } else if (text[at] == '+') {
            ++at;
            appendCodePoint(out, digits(text, at, 6, 16).value_or('+'));
        } else {
            appendCodePoint(out, digits(text, at, 4, 16).value_or(static_cast<unsigned char>(escape)));
        }
    }
    return out;
}

std::optional<std::string> hexBytes(std::string_view hex)
{
    if (hex.size() % 2 != 0 || hex.empty()) {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        const int high = vorn::hexDigitValue(hex[at]);
        const int low = vorn::hexDigitValue(hex[at + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

enum class Frame {
    other,
    concat,     // CONCAT(...): its arguments are joined
    characters, // chr(...), CHAR(...): its numbers are characters
    decoded,    // UNHEX, FROM_BASE64, decode, convert_from: its text is read decoded too
    keyed,      // a hash, encryption or key-derivation function: a literal inside is a key
};

// Functions whose text arguments a secret is hashed, derived or encrypted from.
bool namesHashFunction(std::string_view word)
{
    static constexpr std::string_view functions[] = {
        "MD5", "SHA",    "SHA1",   "SHA2",   "SHA224", "SHA256",        "SHA384",   "SHA512",   "DIGEST",
        "KDF", "PBKDF2", "SCRYPT", "ARGON2", "BCRYPT", "HASH_PASSWORD", "PASSWORD", "GEN_SALT", "SCRAMBLE"};
    return std::any_of(std::begin(functions), std::end(functions),
                       [&](std::string_view upper) { return is(word, upper); });
}

Frame frameOf(std::string_view word, SQLDialect dialect)
{
    if (is(word, "CONCAT") || is(word, "CONCAT_WS")) {
        return Frame::concat;
    }
    if (is(word, "CHR") || is(word, "CHAR")) {
        return Frame::characters;
    }
    if (is(word, "UNHEX") || is(word, "FROM_BASE64") || is(word, "DECODE") || is(word, "CONVERT_FROM") ||
        is(word, "FROM_HEX") || is(word, "UNBASE64")) {
        return Frame::decoded;
    }
    if (namesHashFunction(word) || namesKeyFunction(word, dialect)) {
        return Frame::keyed;
    }
    return Frame::other;
}

} // namespace

std::string decodedLiteral(std::string_view text, Kind kind, const SQLLexicalRules &rules, bool closed)
{
    if (kind == Kind::dollarQuoted) {
        const std::size_t tagEnd = text.find('$', 1);
        if (tagEnd == std::string_view::npos) {
            return std::string(text);
        }
        const std::size_t tag = tagEnd + 1;
        return std::string(
            text.substr(tag, closed && text.size() >= 2 * tag ? text.size() - 2 * tag : text.size() - tag));
    }
    const bool escaped = !text.empty() && (text[0] == 'E' || text[0] == 'e');
    const std::string_view quoted = escaped ? text.substr(1) : text;
    if (quoted.empty()) {
        return {};
    }
    const char quote = quoted[0];
    const std::string_view inner = quoted.substr(1, quoted.size() - 1 - (closed && quoted.size() >= 2 ? 1 : 0));
    if (kind == Kind::quotedIdentifier) {
        return doubledQuotes(inner, quote == '[' ? ']' : quote);
    }
    if (escaped) {
        return escapeString(inner);
    }
    return rules.backslashEscapes ? backslashString(inner, quote) : doubledQuotes(inner, quote);
}

ValueReader::ValueReader(std::string_view sql, const SQLLexicalRules &rules, SQLDialect dialect)
    : sql_(sql), rules_(rules), dialect_(dialect)
{
}

void ValueReader::flush()
{
    // A lone literal read as it was typed was looked at already.
    if (atoms_ > 0 && !sign_ && (atoms_ > 1 || !typedAsIs_) && textShowsSign(chain_)) {
        sign_ = true;
    }
    chain_.clear();
    atoms_ = 0;
    typedAsIs_ = false;
    joinNext_ = false;
    afterAtom_ = false;
}

void ValueReader::add(std::string_view piece, bool typedAsIs)
{
    if (!joinNext_ && !afterAtom_) {
        flush();
    }
    typedAsIs_ = atoms_ == 0 && typedAsIs;
    chain_.append(piece);
    ++atoms_;
    joinNext_ = false;
    afterAtom_ = true;
}

bool ValueReader::inFrame(int kind) const
{
    return std::any_of(frames_.begin(), frames_.end(), [&](int frame) { return frame == kind; });
}

void ValueReader::checkDecoded(std::string_view value)
{
    if (sign_) {
        return;
    }
    // A bytea's hex form, and the argument of a decoding function read as hex or base64.
    std::optional<std::string> bytes;
    if (value.starts_with("\\x")) {
        bytes = hexBytes(value.substr(2));
    } else if (inFrame(static_cast<int>(Frame::decoded))) {
        bytes = hexBytes(value);
        if (!bytes) {
            if (const auto decoded = base64Decode(value)) {
                bytes = std::string(decoded->begin(), decoded->end());
            }
        }
    }
    if (bytes && textShowsSign(*bytes)) {
        sign_ = true;
    }
}

void ValueReader::feed(const SQLScanner::Segment &segment)
{
    const std::string_view text = segment.in(sql_);
    const auto nextByte = [&](std::size_t at) { return at < sql_.size() ? sql_[at] : '\0'; };
    switch (segment.kind) {
    case Kind::blank:
    case Kind::lineComment:
    case Kind::blockComment:
    case Kind::executableMarker: return;
    case Kind::terminator:
        flush();
        frames_.clear();
        pendingFrame_ = 0;
        return;
    case Kind::string:
    case Kind::dollarQuoted:
    case Kind::quotedIdentifier: {
        if (skipString_) { // the character UESCAPE names
            skipString_ = false;
            return;
        }
        std::string value = decodedLiteral(text, segment.kind, rules_, segment.closed);
        if (prefix_ == Prefix::hex) {
            value = hexBytes(value).value_or(value);
        } else if (prefix_ == Prefix::unicode) {
            // U&'...' UESCAPE '!': the escape character named after the string.
            char escape = '\\';
            std::size_t at = segment.end;
            while (at < sql_.size() && SQLScanner::isBlank(sql_[at], rules_)) {
                ++at;
            }
            if (at + 7 <= sql_.size() && is(sql_.substr(at, 7), "UESCAPE")) {
                at += 7;
                while (at < sql_.size() && SQLScanner::isBlank(sql_[at], rules_)) {
                    ++at;
                }
                if (at + 2 < sql_.size() && sql_[at] == '\'') {
                    escape = sql_[at + 1];
                }
            }
            value = unicodeEscapes(value, escape);
        }
        prefix_ = Prefix::none;
        if (segment.kind != Kind::quotedIdentifier && inFrame(static_cast<int>(Frame::keyed))) {
            sign_ = true;
        }
        checkDecoded(value);
        // The text between the quotes, when no escape or prefix changed it.
        const bool typedAsIs = text.size() >= 2 && segment.closed && value.size() == text.size() - 2 &&
                               text.compare(1, value.size(), value) == 0;
        add(value, typedAsIs);
        return;
    }
    case Kind::word: {
        const char first = text.empty() ? '\0' : text[0];
        if (first >= '0' && first <= '9') {
            std::string piece;
            if (text.size() > 2 && first == '0' && (text[1] == 'x' || text[1] == 'X')) {
                const std::string hexDigits = (text.size() % 2 == 0 ? "" : "0") + std::string(text.substr(2));
                piece = hexBytes(hexDigits).value_or(std::string(text));
                if (inFrame(static_cast<int>(Frame::keyed))) {
                    sign_ = true;
                }
            } else if (!frames_.empty() && frames_.back() == static_cast<int>(Frame::characters)) {
                std::size_t at = 0;
                const std::uint32_t code = digits(text, at, 10, 10).value_or(0);
                if (dialect_ == SQLDialect::mysql) { // CHAR(n) gives n's bytes
                    for (int shift = 24; shift >= 0; shift -= 8) {
                        if ((code >> shift) != 0 || shift == 0) {
                            piece += static_cast<char>((code >> shift) & 0xFF);
                        }
                    }
                } else {
                    appendCodePoint(piece, code);
                }
            } else {
                flush();
                return;
            }
            add(piece);
            return;
        }
        const char after = nextByte(segment.end);
        if (castNext_) { // the type of a cast keeps the value
            castNext_ = false;
            return;
        }
        if (after == '\'' || after == '"') { // X'..', N'..', _utf8mb4'..', B'..'
            prefix_ = is(text, "X") ? Prefix::hex : Prefix::none;
            return;
        }
        if (is(text, "U") && after == '&') {
            prefix_ = Prefix::unicode;
            return;
        }
        if (is(text, "UESCAPE")) {
            skipString_ = true;
            return;
        }
        if (!frames_.empty() && frames_.back() == static_cast<int>(Frame::characters) &&
            (is(text, "USING") || afterUsing_)) {
            afterUsing_ = is(text, "USING");
            return;
        }
        pendingFrame_ = static_cast<int>(frameOf(text, dialect_));
        if (pendingFrame_ == static_cast<int>(Frame::other)) {
            flush();
        }
        return;
    }
    case Kind::symbol: break;
    }
    const char c = text.empty() ? '\0' : text[0];
    const int pending = pendingFrame_;
    pendingFrame_ = 0;
    switch (c) {
    case '|':
        if (afterAtom_ || joinNext_) {
            joinNext_ = true;
            afterAtom_ = false;
        }
        return;
    case '&':
        if (prefix_ == Prefix::unicode) {
            return;
        }
        break;
    case ':':
        if (nextByte(segment.end) == ':' || (segment.begin > 0 && sql_[segment.begin - 1] == ':')) {
            castNext_ = nextByte(segment.end) != ':';
            return;
        }
        break;
    case '(': {
        frames_.push_back(pending);
        const bool joins = pending == static_cast<int>(Frame::concat) ||
                           pending == static_cast<int>(Frame::characters) ||
                           pending == static_cast<int>(Frame::decoded);
        if (!joins) {
            flush();
        } else if (afterAtom_) { // 'a' CONCAT(...) joins nothing
            flush();
        }
        joinNext_ = joins && (joinNext_ || atoms_ > 0);
        return;
    }
    case ',':
        if (!frames_.empty() && (frames_.back() == static_cast<int>(Frame::concat) ||
                                 frames_.back() == static_cast<int>(Frame::characters))) {
            joinNext_ = true;
            afterAtom_ = false;
            return;
        }
        break;
    case ')': {
        const int frame = frames_.empty() ? 0 : frames_.back();
        if (!frames_.empty()) {
            frames_.pop_back();
        }
        if (frame == static_cast<int>(Frame::concat) || frame == static_cast<int>(Frame::characters) ||
            frame == static_cast<int>(Frame::decoded)) {
            afterAtom_ = atoms_ > 0;
            joinNext_ = false;
            return;
        }
        break;
    }
    default: break;
    }
    flush();
}

bool ValueReader::finish()
{
    flush();
    return sign_;
}

} // namespace vorndb::secrets
