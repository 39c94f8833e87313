/*
 * Builds the text of a process failure. The constructor stores the case and renders it once in the
 * current language for what(), while description() renders the stored case afresh in whichever
 * language it is given.
 */
#include "VornKit/Foundation/VornProcessError.h"

#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Localization/VornText.h"

namespace vorn {

VornProcessError::VornProcessError(Case value)
    : value_(std::move(value)), message_(description(VornLanguage::current()))
{
}

std::string VornProcessError::description(VornLanguage language) const
{
    // One overload per case, so std::visit stops compiling when a new case is added without its
    // text.
    struct Describe {
        VornLanguage language;
        std::string operator()(const BinaryNotFound &error) const
        {
            return vornText("Required executable '" + error.name + "' was not found.",
                            "Gerekli '" + error.name + "' aracı bulunamadı.", language);
        }
        std::string operator()(const NonZeroExit &error) const
        {
            // The child's own message wins; stderr that trims to nothing falls back to the exit
            // code. Neither text depends on the language.
            std::string text(UnicodeText::trimmed(error.stderr));
            if (!text.empty()) {
                return text;
            }
            return "Process exited with code " + std::to_string(error.code) + ".";
        }
        std::string operator()(const Cancelled &) const
        {
            return vornText("Operation cancelled.", "İşlem iptal edildi.", language);
        }
        std::string operator()(const OutputLimitExceeded &error) const
        {
            // Whole mebibytes, rounded down: 1,572,864 bytes reads as 1 MB.
            const std::string limit = std::to_string(error.limitBytes / (1024 * 1024)) + " MB";
            return vornText("The output of '" + error.name + "' passed " + limit + "; it was stopped.",
                            "'" + error.name + "' çıktısı " + limit + " sınırını aştı; durduruldu.", language);
        }
    };
    return std::visit(Describe{language}, value_);
}

} // namespace vorn
