#pragma once

#include "VornKit/Desktop/VornBitmapImage.h"
#include "VornKit/Desktop/VornOCRResult.h"

#include <string>
#include <vector>

namespace vorn {

enum class TextRecognitionLevel { fast, accurate };

// One recognition pass with the tesseract engine: a fresh engine for the given language tags and
// level. The accurate level reads the image at twice its size, which helps small print at the cost
// of time. Throws VornVisionError with the recognizer domain when the engine fails.
VornOCRResult recognizeTextPass(const VornBitmapImage &image, const std::vector<std::string> &languages,
                                TextRecognitionLevel level);

// The engine's language codes for language tags ("en-US" → "eng", "zh-Hant" → "chi_tra"), joined
// with '+', without repeats; tags it does not know are passed on as they are, and no tag means English.
std::string tesseractLanguages(const std::vector<std::string> &languages);

} // namespace vorn
