/*
 * Turns a language into Qt's layout direction and locale, and sets either on a widget; a null
 * widget is left alone.
 */
#include "VornKit/UI/Language/VornLanguageEnvironment.h"

#include <QWidget>

namespace vorn {

Qt::LayoutDirection vornLayoutDirection(VornLanguage language)
{
    return language.isRTL() ? Qt::RightToLeft : Qt::LeftToRight;
}

QLocale vornLocale(VornLanguage language)
{
    // A string_view need not end in a zero, so its length is passed along with the pointer.
    const std::string_view tag = language.rawValue();
    return QLocale(QString::fromLatin1(tag.data(), static_cast<qsizetype>(tag.size())));
}

void vornApplyLocale(QWidget *subtree, VornLanguage language)
{
    if (subtree != nullptr) {
        subtree->setLocale(vornLocale(language));
    }
}

void vornApplyLayoutDirection(QWidget *subtree, VornLanguage language)
{
    if (subtree != nullptr) {
        subtree->setLayoutDirection(vornLayoutDirection(language));
    }
}

} // namespace vorn
