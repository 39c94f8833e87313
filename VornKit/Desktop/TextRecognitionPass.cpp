/*
 * Reads the lines of text in a bitmap with Tesseract. Language tags become engine codes, the image
 * becomes an 8-bit gray Pix, enlarged for the accurate level if it is small enough, and the
 * recognised lines are collected with their boxes and confidences. Boxes are fractions of the
 * image measured from its lower left corner, so the enlargement does not show in them. Each call
 * sets up its own engine.
 */
#include "VornKit/Desktop/TextRecognitionPass.h"

#include "VornKit/Desktop/VornVisionError.h"
#include "VornKit/Text/UnicodeText.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace vorn {
namespace {

// Images up to this side are enlarged for the accurate level.
constexpr int largestSideToEnlarge = 2048;

// Looks up the primary part of a tag, so "pt-BR" gives "por". A tag not in the table is returned
// unchanged, which lets a caller name an engine code such as "chi_tra" directly.
std::string tesseractCode(const std::string &tag)
{
    static const std::map<std::string, std::string> codes = {
        {"ar", "ara"}, {"az", "aze"}, {"bg", "bul"}, {"ca", "cat"}, {"cs", "ces"}, {"da", "dan"},
        {"de", "deu"}, {"el", "ell"}, {"en", "eng"}, {"es", "spa"}, {"fa", "fas"}, {"fi", "fin"},
        {"fr", "fra"}, {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"}, {"hu", "hun"}, {"id", "ind"},
        {"it", "ita"}, {"ja", "jpn"}, {"ko", "kor"}, {"ms", "msa"}, {"nb", "nor"}, {"no", "nor"},
        {"nl", "nld"}, {"pl", "pol"}, {"pt", "por"}, {"ro", "ron"}, {"ru", "rus"}, {"sk", "slk"},
        {"sv", "swe"}, {"th", "tha"}, {"tr", "tur"}, {"uk", "ukr"}, {"vi", "vie"}, {"zh", "chi_sim"},
    };
    const std::string lower = UnicodeText::lowercased(tag);
    std::string normalized = lower;
    std::replace(normalized.begin(), normalized.end(), '_', '-');
    const std::string primary = normalized.substr(0, normalized.find('-'));
    // Chinese is chosen by script or region: "zh-Hant" and "zh_HK" give the traditional data, a
    // bare "zh" the simplified.
    if (primary == "zh") {
        const bool traditional =
            normalized.find("-hant") != std::string::npos || normalized.find("-tw") != std::string::npos ||
            normalized.find("-hk") != std::string::npos || normalized.find("-mo") != std::string::npos;
        return traditional ? "chi_tra" : "chi_sim";
    }
    const auto found = codes.find(primary);
    return found != codes.end() ? found->second : tag;
}

struct PixDeleter {
    // pixDestroy takes the address of a pointer and clears it; here that is the parameter's copy,
    // not the owner's pointer.
    void operator()(Pix *pix) const { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<Pix, PixDeleter>;

PixPointer grayPix(const VornBitmapImage &image)
{
    const std::vector<float> gray = image.grayscale();
    PixPointer pix(pixCreate(image.width, image.height, 8));
    if (!pix) {
        throw VornVisionError(VornVisionError::recognizerDomain, VornVisionError::recognitionFailed,
                              "Could not make room for the image.");
    }
    l_uint32 *data = pixGetData(pix.get());
    const l_int32 wordsPerLine = pixGetWpl(pix.get());
    for (int y = 0; y < image.height; ++y) {
        // Rows are padded to whole 32-bit words, so the step is the word count: a row of 5 pixels
        // takes 2 words.
        l_uint32 *line = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
        for (int x = 0; x < image.width; ++x) {
            const float value =
                gray[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)];
            // Expects gray values from 0 to 1; 0.5 becomes 127.5 and rounds to 128. The macro
            // takes care of the byte order within a word.
            SET_DATA_BYTE(line, x, static_cast<l_uint8>(std::lround(value * 255.0f)));
        }
    }
    return pix;
}

// The engine's worker threads busy-wait for each other, which on a busy machine makes a pass a
// hundred times slower. On the calling thread, for the pass only: no extra threads where the engine
// leaves the count open, and where it names one, fewer when the machine is loaded.
class SingleEngineThread {
public:
    // The old settings are read in the initialisers, before the body changes them, so the
    // destructor can put them back.
    SingleEngineThread() : previousThreads_(omp_get_max_threads()), previousDynamic_(omp_get_dynamic())
    {
        omp_set_num_threads(1);
        omp_set_dynamic(1);
    }
    ~SingleEngineThread()
    {
        omp_set_num_threads(previousThreads_);
        omp_set_dynamic(previousDynamic_);
    }
    SingleEngineThread(const SingleEngineThread &) = delete;
    SingleEngineThread &operator=(const SingleEngineThread &) = delete;

private:
    int previousThreads_;
    int previousDynamic_;
};

// A null text counts as an empty line.
std::string trimmedLine(const char *text)
{
    return std::string(UnicodeText::trimmed(text ? text : ""));
}

} // namespace

// Keeps the order of the tags and drops repeated codes: "en-US", "en-GB" and "tr" give "eng+tur".
// Without a usable tag the answer is "eng".
std::string tesseractLanguages(const std::vector<std::string> &languages)
{
    std::vector<std::string> codes;
    for (const std::string &tag : languages) {
        const std::string code = tesseractCode(tag);
        if (!code.empty() && std::find(codes.begin(), codes.end(), code) == codes.end()) {
            codes.push_back(code);
        }
    }
    if (codes.empty()) {
        return "eng";
    }
    std::string joined;
    for (const std::string &code : codes) {
        joined += (joined.empty() ? "" : "+") + code;
    }
    return joined;
}

VornOCRResult recognizeTextPass(const VornBitmapImage &image, const std::vector<std::string> &languages,
                                TextRecognitionLevel level)
{
    image.validate();
    if (image.isEmpty()) {
        return {};
    }
    const std::string codes = tesseractLanguages(languages);
    // Declared before the engine and therefore destroyed after it, so the thread settings also
    // cover the engine's teardown.
    const SingleEngineThread singleThread;
    tesseract::TessBaseAPI engine;
    // With a null path Tesseract looks for its language data in its default place.
    if (engine.Init(nullptr, codes.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
        throw VornVisionError(VornVisionError::recognizerDomain, VornVisionError::languageDataUnavailable,
                              "Could not load the text recognition data for \"" + codes + "\".");
    }
    engine.SetPageSegMode(tesseract::PSM_AUTO);

    PixPointer pix = grayPix(image);
    const bool enlarge =
        level == TextRecognitionLevel::accurate && std::max(image.width, image.height) <= largestSideToEnlarge;
    if (enlarge) {
        // The enlarged copy is complete before reset releases the smaller image it was made from.
        pix.reset(pixScaleGrayLI(pix.get(), 2.0f, 2.0f));
    }
    engine.SetImage(pix.get());
    // Bitmaps carry no resolution; saying so quiets the engine's guess and its warning about it.
    engine.SetSourceResolution(enlarge ? 600 : 300);
    if (engine.Recognize(nullptr) != 0) {
        throw VornVisionError(VornVisionError::recognizerDomain, VornVisionError::recognitionFailed,
                              "The text recognizer could not read the image.");
    }

    const double width = pixGetWidth(pix.get());
    const double height = pixGetHeight(pix.get());
    VornOCRResult result;
    std::unique_ptr<tesseract::ResultIterator> lines(engine.GetIterator());
    // Without an iterator there are no lines to walk over, which counts as an image without text
    // and not as a failure.
    if (!lines) {
        return result;
    }
    // The iterator already stands on the first line, hence the test at the end. A continue still
    // runs that test, so skipping a line moves on to the next.
    do {
        const std::unique_ptr<char[]> text(lines->GetUTF8Text(tesseract::RIL_TEXTLINE));
        VornOCRLine line{trimmedLine(text.get()), {}, 0};
        int left = 0, top = 0, right = 0, bottom = 0;
        if (line.text.empty() || !lines->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
            continue;
        }
        // Pixel rows run downwards but the result's y runs up: in an image of 1000 rows, a box
        // from row 100 to 150 gets y = 0.85 and height 0.05.
        line.boundingBox = {left / width, 1.0 - bottom / height, (right - left) / width, (bottom - top) / height};
        // The engine reports percent; the result is kept between 0 and 1.
        line.confidence = std::clamp(lines->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
        result.lines.push_back(std::move(line));
    } while (lines->Next(tesseract::RIL_TEXTLINE));
    return result;
}

} // namespace vorn
