/*
 * Tests text recognition, image alignment and feature prints on images built in memory. Text tests
 * draw lines with a font and read them back; alignment and feature print tests start from a seeded
 * random texture, so each run sees the same pixels. Alignment tests cut two windows from one
 * scene, which makes the true shift known in advance. Other tests cover what needs no image, such
 * as the fallback between recognition levels, language codes and joined text.
 */
#include "TextImageRenderer.h"
#include "VornKit/Desktop/VornVisionError.h"
#include "VornKit/Desktop/VornVisionServices.h"
#include "support/TestSupport.h"

#include <array>
#include <cstdint>

using vorn::TextRecognitionLevel;
using vorn::VornBitmapImage;
using vorn::VornOCRLine;
using vorn::VornOCRResult;
using vorn::VornVisionError;
using vorn::VornVisionServices;

namespace {

// Tests that draw text check for the font file first, since nothing can be rendered without it.
bool textImagesAvailable()
{
    return std::filesystem::exists(vorn::test::textImageFont());
}

// One byte per pixel, white by default. A zero width or height gives an empty pixel vector that
// still matches its dimensions, which the tests for empty images rely on.
VornBitmapImage blank(int width, int height, std::uint8_t value = 255)
{
    return {width, height, VornBitmapImage::PixelFormat::gray8,
            std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), value)};
}

// A deterministic texture: soft blobs over fine noise, so every region differs from every other.
VornBitmapImage texture(int width, int height, std::uint32_t seed)
{
    VornBitmapImage image = blank(width, height, 0);
    std::uint32_t state = seed;
    const auto next = [&] {
        // A linear congruential step; unsigned arithmetic wraps at 32 bits by definition, so a
        // seed gives the same sequence on every platform. The low bits of such a generator repeat
        // after short cycles, so the lowest eight are shifted out.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<std::array<int, 3>> blobs;
    for (int i = 0; i < 40; ++i) {
        // Elements of a braced list are evaluated from left to right, so the three draws land in
        // x, y and radius in a fixed order. The radius lies between 4 and 19.
        blobs.push_back({static_cast<int>(next() % static_cast<unsigned>(width)),
                         static_cast<int>(next() % static_cast<unsigned>(height)), 4 + static_cast<int>(next() % 16)});
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int value = static_cast<int>(next() % 40);
            for (const auto &[bx, by, radius] : blobs) {
                // Comparing squared distances avoids a square root. Blobs add up where they
                // overlap: noise of 30 under three blobs makes 300, which the clamp below brings
                // to 255 before the cast to one byte.
                if ((x - bx) * (x - bx) + (y - by) * (y - by) < radius * radius) {
                    value += 90;
                }
            }
            image.pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(std::min(value, 255));
        }
    }
    return image;
}

// The window must lie inside the image, since no bounds are checked here, and the source must have
// one byte per pixel. Tests choose scenes large enough to leave a margin around each shifted
// window.
VornBitmapImage crop(const VornBitmapImage &image, int left, int top, int width, int height)
{
    VornBitmapImage part = blank(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            part.pixels[static_cast<std::size_t>(y * width + x)] =
                image.pixels[static_cast<std::size_t>((top + y) * image.width + left + x)];
        }
    }
    return part;
}

// The same grey goes into red, green and blue with full alpha, so a conversion back to grey should
// yield the same picture. That lets tests compare results across pixel formats.
VornBitmapImage asRGBA(const VornBitmapImage &gray)
{
    VornBitmapImage rgba{gray.width, gray.height, VornBitmapImage::PixelFormat::rgba8, {}};
    for (const std::uint8_t value : gray.pixels) {
        rgba.pixels.insert(rgba.pixels.end(), {value, value, value, 255});
    }
    return rgba;
}

} // namespace

TEST(VornVisionServices, ReadsEnglishAndTurkishLinesInOrder)
{
    VORN_REQUIRE_SERVICE(textImagesAvailable(), "the DejaVu fonts (fonts-dejavu-core)");
    const std::vector<std::string> written = {"The quick brown fox jumps over the lazy dog",
                                              "Çalışkan öğrenciler güneşli bir günde okula gitti"};
    const VornBitmapImage image = vorn::test::renderTextLines(written, 28);
    // Both recognition levels must give the same text and order for clean rendered lines.
    for (const bool accurate : {true, false}) {
        const VornOCRResult result = VornVisionServices::recognizeText(image, {"en-US", "tr-TR"}, accurate);
        ASSERT_EQ(result.lines.size(), 2u) << result.fullText();
        EXPECT_EQ(result.lines[0].text, written[0]);
        EXPECT_EQ(result.lines[1].text, written[1]);
        EXPECT_EQ(result.fullText(), written[0] + "\n" + written[1]);
        for (const VornOCRLine &line : result.lines) {
            EXPECT_GT(line.confidence, 0.5f);
            EXPECT_LE(line.confidence, 1.0f);
            EXPECT_GT(line.boundingBox.x, 0.0);
            // Box values are fractions of the image size, not pixels: the line spans more than
            // half the width, and x plus width stays within 1.
            EXPECT_GT(line.boundingBox.width, 0.5);
            EXPECT_LE(line.boundingBox.x + line.boundingBox.width, 1.0);
            EXPECT_GT(line.boundingBox.height, 0.0);
        }
        // The origin is at the lower left, so the first line stands higher.
        EXPECT_GT(result.lines[0].boundingBox.y, result.lines[1].boundingBox.y + result.lines[1].boundingBox.height);
    }
}

TEST(VornVisionServices, ImageWithoutTextGivesNoLines)
{
    for (const bool accurate : {true, false}) {
        const VornOCRResult result = VornVisionServices::recognizeText(blank(320, 200), {"en"}, accurate);
        EXPECT_TRUE(result.lines.empty());
        EXPECT_EQ(result.fullText(), "");
    }
    // An image without pixels gives an empty result instead of an error, even with no languages
    // named.
    EXPECT_TRUE(VornVisionServices::recognizeText(blank(0, 0), {}, true).lines.empty());
}

TEST(VornVisionServices, LanguageWithoutDataFailsWithTheRecognizersError)
{
    VORN_REQUIRE_SERVICE(textImagesAvailable(), "the DejaVu fonts (fonts-dejavu-core)");
    vorn::test::TempDir emptyData;
    // Tesseract looks for its language files under TESSDATA_PREFIX, so an empty folder there makes
    // every language unavailable, whatever is installed. The variable goes back when the scope
    // ends. The message names "eng", not "en", because the tag has been translated by then.
    vorn::test::ScopedEnv prefix("TESSDATA_PREFIX", emptyData.path().string());
    try {
        VornVisionServices::recognizeText(vorn::test::renderTextLines({"text"}, 28), {"en"}, true);
        FAIL() << "no language data, no recognition";
    } catch (const VornVisionError &error) {
        EXPECT_EQ(error.domain(), VornVisionError::recognizerDomain);
        EXPECT_EQ(error.code(), VornVisionError::languageDataUnavailable);
        EXPECT_STREQ(error.what(), "Could not load the text recognition data for \"eng\".");
    }
}

TEST(VornVisionServices, MalformedImagesAreRefused)
{
    VornBitmapImage image = blank(10, 10);
    // Leaves 99 bytes for 100 pixels. All three entry points must notice the mismatch before they
    // read by width and height.
    image.pixels.pop_back();
    EXPECT_THROW(VornVisionServices::recognizeText(image, {}, false), std::invalid_argument);
    EXPECT_THROW(VornVisionServices::featurePrint(image), std::invalid_argument);
    EXPECT_THROW(VornVisionServices::translationalOffset(image, blank(10, 10)), std::invalid_argument);
}

TEST(VornVisionServices, FallsBackToTheFastLevelWhenTheAccurateOneFails)
{
    const VornOCRResult fastResult{{VornOCRLine{"fast", {0, 0, 1, 1}, 0.5f}}};
    std::vector<TextRecognitionLevel> tried;
    // Stands in for the recognizer and records each level it is asked for, so the order of
    // attempts can be checked without any image.
    const auto failingAccurate = [&](TextRecognitionLevel level) {
        tried.push_back(level);
        if (level == TextRecognitionLevel::accurate) {
            throw VornVisionError(VornVisionError::recognizerDomain, VornVisionError::recognitionFailed, "accurate");
        }
        return fastResult;
    };
    EXPECT_EQ(VornVisionServices::recognizeWithFallback(TextRecognitionLevel::accurate, failingAccurate), fastResult);
    EXPECT_EQ(tried, (std::vector{TextRecognitionLevel::accurate, TextRecognitionLevel::fast}));

    tried.clear();
    const auto failing = [&](TextRecognitionLevel level) -> VornOCRResult {
        tried.push_back(level);
        // The error code is the number of the attempt, so code 2 below proves that the second
        // error, from the fast level, is the one passed on.
        throw VornVisionError(VornVisionError::recognizerDomain, static_cast<int>(tried.size()), "failed");
    };
    try {
        VornVisionServices::recognizeWithFallback(TextRecognitionLevel::accurate, failing);
        FAIL() << "both levels failed";
    } catch (const VornVisionError &error) {
        EXPECT_EQ(error.code(), 2) << "the last attempt's error reaches the caller";
    }
    // The list is shared with the lambda and must be emptied, or the attempts above would be
    // counted again. Starting at the fast level makes one attempt.
    tried.clear();
    EXPECT_THROW(VornVisionServices::recognizeWithFallback(TextRecognitionLevel::fast, failing), VornVisionError);
    EXPECT_EQ(tried, std::vector{TextRecognitionLevel::fast}) << "the fast level has nothing to fall back to";
}

TEST(VornVisionServices, LanguageTagsBecomeTheEnginesCodes)
{
    // Regions are dropped, and repeated codes are kept once, at their first place: "tr", "en-GB",
    // "en_US" give tur+eng. Chinese depends on the script, with zh-TW read as traditional and
    // plain zh as simplified. Three-letter codes pass through, and an empty list means English.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "eng"},
        {{"en-US", "tr-TR"}, "eng+tur"},
        {{"tr", "en-GB", "en_US"}, "tur+eng"},
        {{"zh-Hans", "zh-Hant", "zh-TW", "zh"}, "chi_sim+chi_tra"},
        {{"pt-BR", "pt-PT", "nb"}, "por+nor"},
        {{"deu", "frk"}, "deu+frk"},
    };
    for (const auto &[tags, codes] : cases) {
        EXPECT_EQ(vorn::tesseractLanguages(tags), codes) << codes;
    }
}

TEST(VornVisionServices, FullTextJoinsLinesWithOneBreak)
{
    // The break stands between lines, not after them, so one line has none and an empty result is
    // an empty string.
    EXPECT_EQ(VornOCRResult{}.fullText(), "");
    EXPECT_EQ((VornOCRResult{{VornOCRLine{"one", {}, 1}}}.fullText()), "one");
    EXPECT_EQ((VornOCRResult{{VornOCRLine{"one", {}, 1}, VornOCRLine{"two", {}, 1}}}.fullText()), "one\ntwo");
}

TEST(VornVisionServices, ShiftedCopiesGiveTheirShift)
{
    const VornBitmapImage scene = texture(260, 220, 7);
    // The margins around this window leave room for the shifts below: the largest move left of the
    // content places the second window at x 52, ending at 212 of 260.
    const VornBitmapImage from = crop(scene, 40, 50, 160, 120);
    struct Case {
        int right, down;
    };
    for (const Case shift : {Case{7, -5}, Case{0, 0}, Case{-12, 9}, Case{3, 0}}) {
        // The content of `to` lies `right` pixels further right and `down` pixels lower than in `from`.
        const VornBitmapImage to = crop(scene, 40 - shift.right, 50 - shift.down, 160, 120);
        // Moving the window left makes its content appear further right, hence the subtraction.
        // Rows count downwards but the result counts upwards, so dy changes sign: a shift of 7
        // right and -5 down gives (7, 5).
        const vorn::VornVector offset = VornVisionServices::translationalOffset(from, to);
        EXPECT_EQ(offset, (vorn::VornVector{static_cast<double>(shift.right), static_cast<double>(-shift.down)}))
            << shift.right << "," << shift.down << " gave " << offset.dx << "," << offset.dy;
    }
    // The window at 33, 55 is the first case again, this time with an RGBA image against a grey
    // one; the pixel format must not affect the offset.
    EXPECT_EQ(VornVisionServices::translationalOffset(asRGBA(from), crop(scene, 33, 55, 160, 120)),
              (vorn::VornVector{7, 5}));
}

TEST(VornVisionServices, LargeImagesAreAlignedAtACoarserStep)
{
    const VornBitmapImage scene = texture(1300, 700, 3);
    const VornBitmapImage from = crop(scene, 100, 100, 1100, 500);
    // Both shifts are multiples of three, ten steps across and seven up, so the coarse search can
    // hit them exactly. A shift of 31 could not be expected to come back as 31.
    const VornBitmapImage to = crop(scene, 100 - 30, 100 + 21, 1100, 500);
    // Shrunk by three: the shift is found in steps of three pixels.
    EXPECT_EQ(VornVisionServices::translationalOffset(from, to), (vorn::VornVector{30, 21}));
}

TEST(VornVisionServices, NothingToAlignGivesExactlyZero)
{
    const VornBitmapImage textured = texture(64, 64, 1);
    // Flat images differ in brightness but have no structure to match, one flat side is enough to
    // give up, and an empty image counts the same. The comparison is exact, so a small leftover
    // value would fail.
    EXPECT_EQ(VornVisionServices::translationalOffset(blank(64, 64), blank(64, 64, 90)), (vorn::VornVector{0, 0}));
    EXPECT_EQ(VornVisionServices::translationalOffset(textured, blank(64, 64)), (vorn::VornVector{0, 0}));
    EXPECT_EQ(VornVisionServices::translationalOffset(blank(0, 0), textured), (vorn::VornVector{0, 0}));
}

TEST(VornVisionServices, FeaturePrintsOfLookAlikesAreNear)
{
    const VornBitmapImage image = texture(200, 150, 11);
    VornBitmapImage brighter = image;
    for (auto &value : brighter.pixels) {
        // Halves the contrast and lifts the level: 200 becomes 160 and 40 becomes 80. The largest
        // result is 187, so nothing is clipped and the structure survives.
        value = static_cast<std::uint8_t>(std::min(255, value / 2 + 60));
    }
    const auto print = VornVisionServices::featurePrint(image);
    // The product is 1984 values. Distance needs two prints of equal length, which is why the
    // default, empty print below is refused.
    EXPECT_EQ(print.data.size(), 2u * 32 * 31);
    EXPECT_EQ(print.distance(print), 0.0f);
    // A small tolerance is allowed here because the RGBA copy takes a different route to grey,
    // while a print compared with itself must give exactly zero.
    EXPECT_NEAR(print.distance(VornVisionServices::featurePrint(asRGBA(image))), 0.0f, 1e-3f);
    const float lookAlike = print.distance(VornVisionServices::featurePrint(brighter));
    const float other = print.distance(VornVisionServices::featurePrint(texture(200, 150, 12)));
    EXPECT_LT(lookAlike, 0.1f);
    EXPECT_GT(other, 0.5f);
    EXPECT_LE(other, 2.0f);
    EXPECT_THROW(print.distance(vorn::VornFeaturePrint{}), std::invalid_argument);
}

TEST(VornVisionServices, FeaturePrintOfAnEmptyImageFailsWithTheKitsError)
{
    try {
        // One zero dimension is enough to make the image empty. The error carries the kit's own
        // domain, which sets it apart from errors of the recognizer.
        VornVisionServices::featurePrint(blank(0, 5));
        FAIL() << "an empty image has no feature print";
    } catch (const VornVisionError &error) {
        EXPECT_EQ(error.domain(), "VornVisionServices");
        EXPECT_EQ(error.code(), 1);
        EXPECT_STREQ(error.what(), "Could not compute image feature print.");
    }
    // A flat image has a print: the zero vector, at distance 1 from any print with structure.
    VornBitmapImage halves = blank(8, 8);
    // The first 32 of 64 pixels are the upper four rows, so the picture is black above and white
    // below, with one edge for the print to hold.
    std::fill_n(halves.pixels.begin(), 32, 0);
    const auto flat = VornVisionServices::featurePrint(blank(8, 8));
    EXPECT_NEAR(flat.distance(VornVisionServices::featurePrint(halves)), 1.0f, 1e-5f);
}
