// The editor's document over stored bytes: an edit made in it, as a keystroke or a paste makes it, replaces
// exactly the bytes it covers and leaves every other byte as it was.
#include "VornDB/StudioTestSupport.h"
#include "VornDB/Views/ByteFaithfulDocument.h"
#include "VornDB/Views/SQLEditorText.h"
#include "VornDBApp/GuiApplication.h"

#include <QPlainTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vorndb::test {
namespace {

struct Replacement {
    std::size_t from;
    std::size_t length;
    std::string bytes;
    bool operator==(const Replacement &) const = default;
};

void PrintTo(const Replacement &replacement, std::ostream *out)
{
    *out << "replace(" << replacement.from << ", " << replacement.length << ", \"" << replacement.bytes << "\")";
}

// The edit a cursor makes at `position` of the document's text: `removed` characters become `typed`.
void edit(ByteFaithfulDocument &document, int position, int removed, const QString &typed)
{
    QTextCursor cursor(document.document());
    cursor.setPosition(position);
    cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
    cursor.insertText(typed);
}

// Loads `stored`, makes the edit, and checks the one replacement reported, the bytes after it (the stored
// ones with just that range replaced) and that the document shows those bytes.
void expectEdit(std::size_t atOnceBytes, const std::string &stored, int position, int removed, const QString &typed,
                const Replacement &expected)
{
    // Laid out as the editor lays it out.
    ByteFaithfulDocument document(
        ByteFaithfulDocument::TypedLineBreak::crlfWhereAnyIs,
        [](QTextDocument &made) { made.setDocumentLayout(new QPlainTextDocumentLayout(&made)); }, atOnceBytes);
    std::vector<Replacement> seen;
    QObject::connect(&document, &ByteFaithfulDocument::replaced, &document,
                     [&seen](std::size_t from, std::size_t length, const std::string &bytes) {
                         seen.push_back({from, length, bytes});
                     });
    document.load(stored, 1);
    EXPECT_EQ(document.isLoading(), stored.size() > atOnceBytes);
    ASSERT_TRUE(waitUntil([&] { return !document.isLoading(); }));
    ASSERT_EQ(document.document()->toRawText(), shownText(stored));
    edit(document, position, removed, typed);
    EXPECT_EQ(seen, std::vector<Replacement>{expected});
    std::string written = stored;
    written.replace(expected.from, expected.length, expected.bytes);
    EXPECT_EQ(document.bytes(), written); // untouched bytes stay as they were
    EXPECT_EQ(document.document()->toRawText(), shownText(written));
}

TEST(ByteFaithfulDocument, AnEditReplacesExactlyTheBytesItCovers)
{
    ensureGuiApplication();
    const std::string invalidMiddle("a\x80"
                                    "b",
                                    3);
    const struct {
        const char *name;
        std::string stored;
        int position;
        int removed;
        const char *typed;
        Replacement replaced;
    } cases[] = {
        {"typed after a CR LF", "a\r\nb\r\nc", 2, 0, "X", {3, 0, "X"}},
        {"a CR LF removed whole", "a\r\nb\r\nc", 1, 1, "", {1, 2, ""}},
        {"a line break typed among CR LFs", "a\r\nb\r\nc", 3, 0, "\n", {4, 0, "\r\n"}},
        {"a line break typed among LFs", "a\nb", 1, 0, "\n", {1, 0, "\n"}},
        {"typed after a lone CR", "a\rb\nc", 2, 0, "Z", {2, 0, "Z"}},
        {"typed before a lone CR", "a\rb\nc", 1, 0, "Z", {1, 0, "Z"}},
        {"a lone CR and a LF become one line end", "a\rb\nc", 2, 1, "", {2, 1, ""}},
        {"a U+2028 replaced", "x\u2028y", 1, 1, " ", {1, 3, " "}},
        {"typed after a U+2029", "x\u2029y", 2, 0, "Z", {4, 0, "Z"}},
        {"typed after a lone continuation byte", invalidMiddle, 2, 0, "Z", {2, 0, "Z"}},
        {"a lone continuation byte replaced", invalidMiddle, 1, 1, "\u00e9", {1, 1, "\u00e9"}},
        {"typed inside a truncated sequence",
         std::string("a\xE2\x82"
                     "b"),
         2,
         0,
         "Z",
         {2, 0, "Z"}},
        {"typed after an overlong sequence",
         std::string("\xC0\xAF"
                     "x"),
         2,
         1,
         "y",
         {2, 1, "y"}},
        {"typed between two astral characters", "\U0001F600\U0001F601", 2, 0, "Z", {4, 0, "Z"}},
        {"an astral character removed", "\U0001F600\U0001F601", 2, 2, "", {4, 4, ""}},
        {"an astral character replaced by one of the same high half",
         "a\U0001F600b",
         1,
         2,
         "\U0001F602",
         {1, 4, "\U0001F602"}},
        {"an astral character replaced by one of the same low half",
         "a\U0001F600b",
         1,
         2,
         "\U0002F600",
         {1, 4, "\U0002F600"}},
        {"a NUL and a no-break space kept", std::string("\0\u00a0x", 4), 3, 0, "y", {4, 0, "y"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectEdit(std::numeric_limits<std::size_t>::max(), c.stored, c.position, c.removed, QString::fromUtf8(c.typed),
                   c.replaced);
    }
}

// A long script goes in piece by piece; once in, an edit far into it lands on its own bytes.
TEST(ByteFaithfulDocument, ALongTextLoadedInPiecesTakesEditsAtItsOwnBytes)
{
    ensureGuiApplication();
    const std::string line = "SELECT '\U0001F600 \xC0 \u2028' AS v;\r\n";
    std::string script;
    int lines = 0;
    while (script.size() < 600 * 1024) {
        script += line;
        ++lines;
    }
    const int lineCharacters = static_cast<int>(shownText(line).size());
    const std::size_t tenth = static_cast<std::size_t>(lines / 10) * line.size();
    const int tenthPosition = lines / 10 * lineCharacters;
    const struct {
        const char *name;
        int position;
        int removed;
        const char *typed;
        Replacement replaced;
    } cases[] = {
        {"typed at the end", lines * lineCharacters, 0, "DELETE", {script.size(), 0, "DELETE"}},
        {"a line end typed a tenth in", tenthPosition, 0, "\n", {tenth, 0, "\r\n"}},
        {"an astral character replaced a tenth in", tenthPosition + 8, 2, "\U0001F601", {tenth + 8, 4, "\U0001F601"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectEdit(64 * 1024, script, c.position, c.removed, QString::fromUtf8(c.typed), c.replaced);
    }
}

} // namespace
} // namespace vorndb::test
