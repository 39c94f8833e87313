/*
 * Converts UTF-8 text to the UTF-16 an editor shows and maps positions between the two. Every
 * conversion walks the bytes through stepAt, so the shown text, the offset table and the sparse
 * marks agree on how many bytes and units each character takes. TextMarks remembers points along
 * such a walk and must be told of each edit, or its later answers drift. differingMiddle works on
 * the shown text alone and narrows a change to the part that differs.
 */
#include "VornDB/Views/SQLEditorText.h"

#include <algorithm>
#include <array>

namespace vorndb {

namespace {

// Returns 0 for a malformed or cut sequence and then leaves codePoint alone. The caller must pass
// an index inside the text. E2 82 AC gives 2, then 0x82, then 0x20AC, with length 3.
std::size_t utf8Length(const std::string &text, std::size_t at, char32_t &codePoint)
{
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    struct Lead {
        unsigned char first, last, bits;
        std::size_t length;
        char32_t least;
    };
    static constexpr std::array<Lead, 3> leads{
        {{0xC2, 0xDF, 0x1F, 2, 0x80}, {0xE0, 0xEF, 0x0F, 3, 0x800}, {0xF0, 0xF4, 0x07, 4, 0x10000}}};
    const auto found = std::find_if(leads.begin(), leads.end(),
                                    [&](const Lead &entry) { return lead >= entry.first && lead <= entry.last; });
    if (found == leads.end()) {
        return 0;
    }
    const std::size_t length = found->length;
    const char32_t least = found->least;
    char32_t value = lead & found->bits;
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t index = 1; index < length; ++index) {
        if ((byte(at + index) & 0xC0u) != 0x80u) {
            return 0;
        }
        value = (value << 6) | (byte(at + index) & 0x3Fu);
    }
    // The lead byte cannot rule out overlong forms, surrogates or values past the Unicode range:
    // E0 80 80 passes the loop but decodes to 0, below its least of 0x800.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    codePoint = value;
    return length;
}

} // namespace

// A bad byte counts as one byte and one unit, so a walk always advances and resumes at the next
// byte. With a null shown it only measures.
CharacterStep stepAt(const std::string &text, std::size_t at, QString *shown)
{
    char32_t codePoint = 0;
    std::size_t length = utf8Length(text, at, codePoint);
    if (length == 0) {
        if (shown != nullptr) {
            shown->append(QChar::ReplacementCharacter);
        }
        return {1, 1};
    }
    // CR LF becomes one unit, so no position falls between its two bytes.
    if (codePoint == U'\r' && at + 1 < text.size() && text[at + 1] == '\n') {
        length = 2;
    }
    // The document also breaks its paragraphs at its frame marks.
    const bool lineBreak = codePoint == U'\r' || codePoint == U'\n' || codePoint == U'\u2029' ||
                           codePoint == U'\uFDD0' || codePoint == U'\uFDD1';
    if (QChar::requiresSurrogates(codePoint)) {
        if (shown != nullptr) {
            shown->append(QChar(QChar::highSurrogate(codePoint)));
            shown->append(QChar(QChar::lowSurrogate(codePoint)));
        }
        return {length, 2};
    }
    if (shown != nullptr) {
        shown->append(lineBreak ? QChar(QChar::ParagraphSeparator) : QChar(static_cast<char16_t>(codePoint)));
    }
    return {length, 1};
}

// Offsets holds one entry per shown unit plus the end. The second half of a surrogate pair maps
// past its character: a two-byte letter followed by a four-byte emoji gives 0, 2, 6, 6.
EditorText editorText(const std::string &text)
{
    EditorText made;
    made.shown.reserve(static_cast<qsizetype>(text.size()));
    made.offsets.reserve(text.size() + 1);
    std::size_t at = 0;
    while (at < text.size()) {
        made.offsets.push_back(at);
        const CharacterStep step = stepAt(text, at, &made.shown);
        if (step.units == 2) {
            made.offsets.push_back(at + step.bytes);
        }
        at += step.bytes;
    }
    made.offsets.push_back(text.size());
    return made;
}

QString shownText(const std::string &text)
{
    QString shown;
    shown.reserve(static_cast<qsizetype>(text.size()));
    for (std::size_t at = 0; at < text.size();) {
        at += stepAt(text, at, &shown).bytes;
    }
    return shown;
}

// Walks from the last mark at or before the position, leaving new marks on long stretches to
// shorten later calls. A position inside a pair gives the byte after it; one past the end gives
// the text's size.
std::size_t TextMarks::byteOf(const std::string &text, qsizetype position)
{
    auto mark = std::upper_bound(marks_.begin(), marks_.end(), position,
                                 [](qsizetype wanted, const Mark &entry) { return wanted < entry.position; });
    auto index = static_cast<std::size_t>(mark - marks_.begin()) - 1; // the first mark is at the start
    qsizetype at = marks_[index].position;
    std::size_t byte = marks_[index].byte;
    while (at < position && byte < text.size()) {
        const CharacterStep step = stepAt(text, byte, nullptr);
        at += step.units;
        byte += step.bytes;
        // Stepping over a pair can overshoot the position by one and land on the next mark, which
        // must not be added twice.
        if (at - marks_[index].position >= markInterval &&
            (index + 1 == marks_.size() || marks_[index + 1].position > at)) {
            marks_.insert(marks_.begin() + static_cast<std::ptrdiff_t>(++index), Mark{at, byte});
        }
    }
    return byte;
}

// With position 10, removed 3 and added 5, marks at 11 and 12 go, 13 moves to 15 and 10 stays.
// Erasing comes first because it compares positions from before the edit.
void TextMarks::replaced(qsizetype position, qsizetype removed, qsizetype added, std::ptrdiff_t delta)
{
    std::erase_if(marks_,
                  [&](const Mark &entry) { return entry.position > position && entry.position < position + removed; });
    for (Mark &entry : marks_) {
        if (entry.position > position) {
            entry.position += added - removed;
            entry.byte = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(entry.byte) + delta);
        }
    }
}

// Returns the lengths of the common start and end. The cap settles which of several equal
// characters changed: "aab" to "aaab" with before 1 gives {1, 2}, an insertion at 1.
std::pair<qsizetype, qsizetype> differingMiddle(const QString &old, const QString &now, qsizetype before)
{
    const qsizetype shorter = std::min(old.size(), now.size());
    qsizetype start = 0;
    while (start < std::min(shorter, before) && old[start] == now[start]) {
        ++start;
    }
    // Two characters of the same high or low half differ in the other: the middle takes them whole.
    if (start > 0 && old[start - 1].isHighSurrogate()) {
        --start;
    }
    qsizetype end = 0;
    while (end < shorter - start && old[old.size() - 1 - end] == now[now.size() - 1 - end]) {
        ++end;
    }
    if (end > 0 && old[old.size() - end].isLowSurrogate()) {
        --end;
    }
    return {start, end};
}

} // namespace vorndb
