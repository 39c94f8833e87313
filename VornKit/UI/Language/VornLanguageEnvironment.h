#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <QLocale>
#include <Qt>

class QWidget;

namespace vorn {

// Right to left for Arabic, Persian and Hebrew, left to right for every other language.
Qt::LayoutDirection vornLayoutDirection(VornLanguage language);
// The locale named by the language's tag ("pt-BR", "zh-Hans").
QLocale vornLocale(VornLanguage language);

// Both pass down to every child that has not set its own.
void vornApplyLocale(QWidget *subtree, VornLanguage language);
void vornApplyLayoutDirection(QWidget *subtree, VornLanguage language);

} // namespace vorn
