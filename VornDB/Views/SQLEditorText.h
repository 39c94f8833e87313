#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vorndb {

// A tab's text as its editor holds it. The document keeps every character but line breaks: CR LF, CR, LF
// and U+2029 each become one paragraph break (U+2029 in the document's raw text), and a byte that is not
// UTF-8 shows as U+FFFD. `offsets[i]` is the byte of the tab's text where the document's position i
// begins, with the text's size last, so an edit of the document replaces just the bytes it covers.
struct EditorText {
    QString shown;
    std::vector<std::size_t> offsets;
};

EditorText editorText(const std::string &text);

// The document's text alone, for a whole tab: no offsets for every character of a long script.
QString shownText(const std::string &text);

// One character of the tab's text as the document holds it: its bytes, and its UTF-16 units there
// (appended to `shown` when given).
struct CharacterStep {
    std::size_t bytes;
    qsizetype units;
};

CharacterStep stepAt(const std::string &text, std::size_t at, QString *shown);

// Where two texts differ: the length of their common start (at most `before`) and of their common end
// after it, neither ending inside a surrogate pair.
std::pair<qsizetype, qsizetype> differingMiddle(const QString &old, const QString &now, qsizetype before);

// Where document positions fall in the tab's bytes, marked every few thousand characters: a keystroke
// finds its bytes by walking from the mark before it, not from the start of a long script.
class TextMarks {
public:
    // The byte where `position` begins (the end of a character it falls inside); marks the walk's way.
    std::size_t byteOf(const std::string &text, qsizetype position);
    // The characters [position, position + removed) became `added` others, and the bytes changed by `delta`.
    void replaced(qsizetype position, qsizetype removed, qsizetype added, std::ptrdiff_t delta);
    void clear() { marks_.assign(1, Mark{}); }

private:
    static constexpr qsizetype markInterval = 4096; // characters between two marks, at least
    struct Mark {
        qsizetype position = 0;
        std::size_t byte = 0;
    };
    std::vector<Mark> marks_{Mark{}};
};

} // namespace vorndb
