/*
 * Pins down how the text of a finished process is repaired, trimmed and turned into messages. The
 * UTF-8 table sets the repair rule, and the result test shows the string accessors applying that
 * rule while the stored bytes stay untouched. The error table then shows the text a user reads in
 * each language, including how trimmed error output takes the place of the plain exit sentence.
 */
#include "VornKit/Foundation/VornProcessError.h"
#include "VornKit/Foundation/VornProcessResult.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"
#include "support/TestSupport.h"

using vorn::VornLanguage;
using vorn::VornProcessError;

TEST(Utf8, RepairsEachMaximalInvalidSubpartWithOneReplacement)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    // One U+FFFD stands for the longest run of bytes that could still begin a valid character, so
    // E2 82 gives one. C0 can begin no character and AF cannot stand alone, so that row gives two.
    const Case cases[] = {
        {"", ""},
        {"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80", "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"f\xFFo", "f\uFFFDo"},
        {"\xE2\x82", "\uFFFD"},                           // cut off at the end
        {"\xE2\x82x", "\uFFFDx"},                         // cut off before a new character
        {"\xC0\xAF", "\uFFFD\uFFFD"},                     // overlong
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},           // surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)}, // NUL is a character
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vorn::utf8::repaired(c.bytes), c.text) << testing::PrintToString(c.bytes);
        // Text is valid exactly when repair leaves it unchanged, so validity needs no column of
        // its own.
        EXPECT_EQ(vorn::utf8::isValid(c.bytes), c.bytes == c.text) << testing::PrintToString(c.bytes);
    }
}

TEST(UnicodeText, TrimsUnicodeWhiteSpaceAndLineBreaksAtBothEnds)
{
    EXPECT_EQ(vorn::UnicodeText::trimmed("  word\n"), "word");
    // C2 A0 is a no-break space and E3 80 80 an ideographic one; the space between the words
    // stays.
    EXPECT_EQ(vorn::UnicodeText::trimmed("\xC2\xA0\t two words \xE3\x80\x80\r\n"), "two words");
    EXPECT_EQ(vorn::UnicodeText::trimmed(" \n\xE2\x80\xA8"), "");
}

TEST(VornProcessResult, RepairsInvalidUtf8InItsTexts)
{
    const vorn::VornProcessResult result{0, "f\xFFo", "\xE2\x82"};
    EXPECT_EQ(result.stdoutString(), "f\uFFFDo");
    EXPECT_EQ(result.stderrString(), "\uFFFD");
    EXPECT_EQ(result.stdout, "f\xFFo") << "the bytes themselves stay as they came";
}

TEST(VornProcessError, DescribesEveryCaseInEnglishAndTurkish)
{
    struct Case {
        VornProcessError error;
        std::string en;
        std::string tr;
    };
    // Error output that is blank once trimmed falls back to the exit code sentence, which reads
    // the same in both languages.
    const Case cases[] = {
        {VornProcessError::binaryNotFound("psql"), "Required executable 'psql' was not found.",
         "Gerekli 'psql' aracı bulunamadı."},
        {VornProcessError::nonZeroExit(2, "  \n"), "Process exited with code 2.", "Process exited with code 2."},
        {VornProcessError::nonZeroExit(2, "denied\n"), "denied", "denied"},
        {VornProcessError::nonZeroExit(-1, ""), "Process exited with code -1.", "Process exited with code -1."},
        {VornProcessError::cancelled(), "Operation cancelled.", "İşlem iptal edildi."},
        {VornProcessError::outputLimitExceeded("psql", std::size_t{256} * 1024 * 1024),
         "The output of 'psql' passed 256 MB; it was stopped.", "'psql' çıktısı 256 MB sınırını aştı; durduruldu."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.error.description(VornLanguage::en), c.en);
        EXPECT_EQ(c.error.description(VornLanguage::tr), c.tr);
        EXPECT_EQ(c.error.what(), c.error.description(VornLanguage::current()));
    }
    EXPECT_TRUE(VornProcessError::cancelled().isCancelled());
    EXPECT_EQ(VornProcessError::nonZeroExit(2, "x").value(),
              VornProcessError::Case(VornProcessError::NonZeroExit{2, "x"}));
}
