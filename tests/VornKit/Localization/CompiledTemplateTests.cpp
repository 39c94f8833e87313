/*
 * Checks how a text with numbered placeholders is turned into a matcher and how a language catalog
 * uses such matchers. A source is split into literals, a finished English text is matched against
 * them, and the captured values go into the target. The catalog files each matcher under a few
 * leading or trailing characters, so a lookup tries just the candidates under that key, after the
 * exact texts have failed. Lengths count user-perceived characters, which the last test pins down.
 * The cases share no state: each walks a table of rows.
 */
#include "VornKit/Localization/CompiledTemplate.h"

#include "VornKit/Localization/CharacterBreaks.h"
#include "VornKit/Localization/LoadedLanguageCatalog.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(CompiledTemplateCompile, SplitsTheSourceAtPlaceholdersInOrder)
{
    struct Row {
        const char *source;
        // Always one entry more than there are placeholders. An empty entry marks a placeholder at
        // the very start or end of the source.
        std::optional<std::vector<std::string>> literals; // none: no template
        // Characters summed over all literals: "Copied {0} of {1} rows" gives 7 + 4 + 5 = 16. A
        // source with a sum of 1, such as "{0}:{1}", yields no template, while a sum of 2 is
        // enough.
        int weight;
    };
    const Row rows[] = {
        {"Connected to {0}", std::vector<std::string>{"Connected to ", ""}, 13},
        {"{0} rows", std::vector<std::string>{"", " rows"}, 5},
        {"Copied {0} of {1} rows", std::vector<std::string>{"Copied ", " of ", " rows"}, 16},
        {"A{0}B", std::vector<std::string>{"A", "B"}, 2},
        // Out of order: {1} before {0} stays in a literal, as does everything after a missing index.
        {"{1} and {0}", std::vector<std::string>{"{1} and ", ""}, 8},
        {"{0} and {2}", std::vector<std::string>{"", " and {2}"}, 8},
        {"Hello", std::nullopt, 0},
        {"{0}{1}", std::nullopt, 0},
        {"{0}:{1}", std::nullopt, 0},
        {"{00} items", std::nullopt, 0},
        // Characters, not bytes: a family emoji is one character.
        {"{0} \U0001F468\u200D\U0001F469\u200D\U0001F467",
         std::vector<std::string>{"", " \U0001F468\u200D\U0001F469\u200D\U0001F467"}, 2},
        {"{0}\U0001F468\u200D\U0001F469\u200D\U0001F467", std::nullopt, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.source);
        const auto compiled = CompiledTemplate::compile(row.source, "x");
        // A mismatch ends the test here, because the checks below dereference row.literals and
        // rely on both optionals being in the same state.
        ASSERT_EQ(compiled.has_value(), row.literals.has_value());
        if (compiled) {
            EXPECT_EQ(compiled->sourceLiterals, *row.literals);
            EXPECT_EQ(compiled->placeholderCount, static_cast<int>(row.literals->size()) - 1);
            EXPECT_EQ(compiled->literalWeight, row.weight);
            EXPECT_EQ(compiled->targetTemplate, "x");
        }
    }
}

// Matching is anchored at both ends and is exact about case and spacing, and no value may be
// empty. A middle literal is taken at its first occurrence and the last literal at the end of the
// text. So "Copied a of b of c rows" gives {0} = "a" and {1} = "b of c". A target may reorder,
// repeat or leave out values.
TEST(CompiledTemplateApply, CapturesValuesIntoTheTarget)
{
    struct Row {
        const char *source;
        const char *target;
        const char *text;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"Connected to {0}", "Verbunden mit {0}", "Connected to db1", "Verbunden mit db1"},
        {"Connected to {0}", "Verbunden mit {0}", "Connected to ", std::nullopt},
        {"Connected to {0}", "Verbunden mit {0}", "Connected  to db1", std::nullopt},
        {"Connected to {0}", "Verbunden mit {0}", "connected to db1", std::nullopt},
        {"{0} rows", "{0} Zeilen", "12 rows", "12 Zeilen"},
        {"{0} rows", "{0} Zeilen", " rows", std::nullopt},
        {"Copied {0} of {1} rows", "{1} Zeilen: {0} kopiert", "Copied 3 of 10 rows", "10 Zeilen: 3 kopiert"},
        {"Copied {0} of {1} rows", "{0}/{1}/{0}", "Copied a of b of c rows", "a/b of c/a"},
        {"Copied {0} of {1} rows", "x", "Copied  of 10 rows", std::nullopt},
        {"Copied {0} of {1} rows", "x", "Copied 3 of  rows", std::nullopt},
        {"Copied {0} of {1} rows", "x", "Copied 3 rows", std::nullopt},
        // The last literal may not start before the first one ends.
        {"ab{0}ba", "x", "aba", std::nullopt},
        // Values are inserted in index order, so a value that holds {1} is filled in turn.
        {"Say {0} and {1}!", "{0} / {1}", "Say {1} and two!", "two / two"},
        {"From {0} to {1}", "{0}->{1}", "From a to b to c", "a->b to c"},
        // A literal must end on a character boundary: a combining accent belongs to the space before it.
        {"Connected to {0}", "Verbunden mit {0}", "Connected to \u0301x", std::nullopt},
        {"Café {0}", "{0} au café", "Cafe\u0301 noir", "noir au café"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.source) + " | " + row.text);
        const auto compiled = CompiledTemplate::compile(row.source, row.target);
        // Each source in this table does compile, so a row that expects no result tests a refusal
        // by apply() and not by compile().
        ASSERT_TRUE(compiled.has_value());
        EXPECT_EQ(compiled->apply(row.text), row.expected);
    }
}

// The key is the first three characters of the leading literal, or the last three of the trailing
// one, and shrinks to two when the literal is that short. Sources that do not compile and entries
// with an empty target are not filed. "A{0}B" compiles but is left out as well, since each of its
// edges offers just one character.
TEST(LoadedLanguageCatalogIndex, FilesTemplatesByPrefixOrSuffixHeaviestFirst)
{
    const LoadedLanguageCatalog catalog({{"Open", "Öffnen"}},
                                        {
                                            {"Connected to {0}", "Verbunden mit {0}"},
                                            {"Con {0}", "Kon {0}"},
                                            {"Connected to {0} as {1}", "Als {1} mit {0} verbunden"},
                                            {"Go{0}", "Los{0}"},
                                            {"{0} rows", "{0} Zeilen"},
                                            {"{0}ok", "{0}gut"},
                                            {"{0}{1}", "never"},
                                            {"{0}:{1}", "never"},
                                            {"A{0}B", "never"},
                                            {"Hello", "never"},
                                            {"Skip {0}", ""},
                                        });
    // Copied into ordered maps of target texts, so the order of the keys does not matter while the
    // order inside each list still does.
    std::map<std::string, std::vector<std::string>> prefixes;
    for (const auto &[key, list] : catalog.byPrefix()) {
        for (const auto &compiled : list) {
            prefixes[key].push_back(compiled.targetTemplate);
        }
    }
    std::map<std::string, std::vector<std::string>> suffixes;
    for (const auto &[key, list] : catalog.bySuffix()) {
        for (const auto &compiled : list) {
            suffixes[key].push_back(compiled.targetTemplate);
        }
    }
    // The weights under "Con" are 17, 13 and 4, which fixes the order. The heaviest must come
    // first because its texts also match the lighter templates.
    const std::map<std::string, std::vector<std::string>> expectedPrefixes = {
        {"Con", {"Als {1} mit {0} verbunden", "Verbunden mit {0}", "Kon {0}"}},
        {"Go", {"Los{0}"}},
    };
    const std::map<std::string, std::vector<std::string>> expectedSuffixes = {
        {"ows", {"{0} Zeilen"}},
        {"ok", {"{0}gut"}},
    };
    // Comparing whole maps also catches an entry that should not have been filed, such as one of
    // the targets reading "never".
    EXPECT_EQ(prefixes, expectedPrefixes);
    EXPECT_EQ(suffixes, expectedSuffixes);
}

// The key is tried first, then the exact English text, then the templates. A key without an entry
// falls through to the next step, and so does an empty translation.
TEST(LoadedLanguageCatalogLookup, ByKeyThenEnglishThenTemplates)
{
    const LoadedLanguageCatalog catalog({{"Open", "Öffnen"}, {"menu.open", "Öffnen…"}, {"Close", ""}},
                                        {
                                            {"Connected to {0}", "Verbunden mit {0}"},
                                            {"Connected to {0} as {1}", "Als {1} mit {0} verbunden"},
                                            {"Go{0}", "Los{0}"},
                                            {"{0} rows", "{0} Zeilen"},
                                            {"{0}ok", "{0}gut"},
                                            {"Close{0}", "Schließen{0}"},
                                        });
    struct Row {
        std::optional<std::string> key;
        const char *en;
        std::optional<std::string> expected;
    };
    // "Connected to db as admin" fits two templates. The heavier one wins; the lighter would have
    // captured "db as admin" as a single value.
    const Row rows[] = {
        {"menu.open", "Open", "Öffnen…"},
        {"menu.other", "Open", "Öffnen"},
        {std::nullopt, "Open", "Öffnen"},
        {std::nullopt, "Close", std::nullopt}, // empty translation, and the template needs a value
        {std::nullopt, "Closed", "Schließend"},
        {std::nullopt, "Connected to db as admin", "Als admin mit db verbunden"},
        {std::nullopt, "Connected to db", "Verbunden mit db"},
        {std::nullopt, "Gone", "Losne"}, // filed under the two-character key "Go"
        {std::nullopt, "12 rows", "12 Zeilen"},
        {std::nullopt, "all ok", "all gut"},
        {std::nullopt, "Go", std::nullopt}, // one or two characters never match a template
        {std::nullopt, "Gox", "Losx"},
        {std::nullopt, "Nothing here", std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.en);
        // The view points into the row's own string, which lives as long as the table. The
        // optional type is spelled out because a bare string_view and nullopt have no common type
        // for the conditional.
        const std::optional<std::string_view> key = row.key ? std::optional<std::string_view>(*row.key) : std::nullopt;
        EXPECT_EQ(catalog.lookup(key, row.en), row.expected);
    }
    EXPECT_TRUE(LoadedLanguageCatalog::empty().isEmpty());
    EXPECT_EQ(LoadedLanguageCatalog::empty().lookup(std::nullopt, "Open"), std::nullopt);
}

// A base letter with its combining accent, a CR LF pair and a flag made of two regional indicators
// count as one character each. Four indicators and "!" therefore make 3, not 5.
TEST(CharacterBreaksCount, CountsUserPerceivedCharacters)
{
    struct Row {
        const char *text;
        std::size_t count;
        const char *prefix2;
        const char *suffix2;
    };
    const Row rows[] = {
        {"", 0, "", ""},
        {"abc", 3, "ab", "bc"},
        {"a\r\nb", 3, "a\r\n", "\r\nb"},
        {"e\u0301te\u0301", 3, "e\u0301t", "te\u0301"},
        {"\U0001F1F9\U0001F1F7\U0001F1E9\U0001F1EA!", 3, "\U0001F1F9\U0001F1F7\U0001F1E9\U0001F1EA",
         "\U0001F1E9\U0001F1EA!"},
        {"日本語", 3, "日本", "本語"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        const CharacterBreaks breaks(row.text);
        EXPECT_EQ(breaks.count(), row.count);
        // Cuts fall between whole characters, so the first two of "a\r\nb" take three bytes. An
        // empty text simply yields an empty piece when asked for two.
        EXPECT_EQ(breaks.prefix(2), row.prefix2);
        EXPECT_EQ(breaks.suffix(2), row.suffix2);
    }
}

} // namespace
} // namespace vorn
