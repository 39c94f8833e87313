#include "VornKit/Desktop/VornVisionServices.h"

#include "VornKit/Desktop/PhaseCorrelation.h"
#include "VornKit/Desktop/VornVisionError.h"

namespace vorn {

// The engine runs on the processor alone, so a retry of the same level "on the processor" would
// repeat the first attempt; the fallback that remains is the fast level.
VornOCRResult VornVisionServices::recognizeWithFallback(TextRecognitionLevel level, const RecognitionPass &pass)
{
    if (level == TextRecognitionLevel::fast) {
        return pass(TextRecognitionLevel::fast);
    }
    try {
        return pass(level);
    } catch (const VornVisionError &) {
        return pass(TextRecognitionLevel::fast);
    }
}

VornOCRResult VornVisionServices::recognizeText(const VornBitmapImage &image, const std::vector<std::string> &languages,
                                                bool accurate)
{
    image.validate();
    return recognizeWithFallback(
        accurate ? TextRecognitionLevel::accurate : TextRecognitionLevel::fast,
        [&](TextRecognitionLevel level) { return recognizeTextPass(image, languages, level); });
}

VornFeaturePrint VornVisionServices::featurePrint(const VornBitmapImage &image)
{
    return VornFeaturePrint::of(image);
}

VornVector VornVisionServices::translationalOffset(const VornBitmapImage &from, const VornBitmapImage &to)
{
    return phaseCorrelationOffset(from, to);
}

} // namespace vorn
