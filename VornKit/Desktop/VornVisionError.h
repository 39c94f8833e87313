#pragma once

#include <stdexcept>
#include <string>

namespace vorn {

// A failure of the image services, with an error domain and a code within it.
class VornVisionError : public std::runtime_error {
public:
    VornVisionError(std::string domain, int code, const std::string &description);

    // The kit's own error: no feature print could be computed.
    static constexpr const char *servicesDomain = "VornVisionServices";
    static constexpr int featurePrintFailedCode = 1;
    static VornVisionError featurePrintFailed();

    // Failures of the text recogniser itself.
    static constexpr const char *recognizerDomain = "VornTextRecognizer";
    enum RecognizerCode { languageDataUnavailable = 1, recognitionFailed = 2 };

    const std::string &domain() const { return domain_; }
    int code() const { return code_; }

private:
    std::string domain_;
    int code_;
};

} // namespace vorn
