#pragma once

#include "VornKit/Desktop/TextRecognitionPass.h"
#include "VornKit/Desktop/VornBitmapImage.h"
#include "VornKit/Desktop/VornFeaturePrint.h"
#include "VornKit/Desktop/VornOCRResult.h"
#include "VornKit/Desktop/VornVector.h"

#include <functional>
#include <string>
#include <vector>

namespace vorn {

// Image operations for suite programs. Each call is synchronous, builds what it needs and keeps
// nothing, so calls may run on any thread and in parallel; large images take long, so keep them off
// the GUI thread. Malformed images (a pixel buffer that does not match the size) throw
// std::invalid_argument.
class VornVisionServices {
public:
    VornVisionServices() = delete;

    // Recognised lines, reading order. `languages` are language tags ("en-US", "tr"); none means
    // English. When the requested level fails, the fast level is tried once more; only the last
    // attempt's VornVisionError reaches the caller. An image without text gives no lines.
    static VornOCRResult recognizeText(const VornBitmapImage &image, const std::vector<std::string> &languages,
                                       bool accurate);

    // See VornFeaturePrint for what it measures. Throws VornVisionError::featurePrintFailed()
    // for an image without pixels.
    static VornFeaturePrint featurePrint(const VornBitmapImage &image);

    // How far the content of `to` lies from where it is in `from`, in pixels: dx to the right, dy
    // upwards. (0, 0) when the images give nothing to align.
    static VornVector translationalOffset(const VornBitmapImage &from, const VornBitmapImage &to);

    // The attempt order of recognizeText over any pass; the engine's passes in normal use.
    using RecognitionPass = std::function<VornOCRResult(TextRecognitionLevel level)>;
    static VornOCRResult recognizeWithFallback(TextRecognitionLevel level, const RecognitionPass &pass);
};

} // namespace vorn
