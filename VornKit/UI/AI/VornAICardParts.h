#pragma once

#include "VornKit/Localization/VornLanguage.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

class QFrame;
class QLabel;

namespace vorn {

class VornCapsuleLabel;
class VornSymbolLabel;

// What the sections of the AI settings card share: its measures, its words and the small builders of its rows.
namespace aicard {

using Metrics = VornGlassMetrics;

inline constexpr qreal sectionPadding = Metrics::spacing2xl + 2; // the account and quick-pick cards
inline constexpr qreal disclosurePadding = Metrics::spacingXl;
inline constexpr qreal cardRadius = Metrics::spacing2xl;

// The card's words in the language it shows now; a section asks each time it draws.
struct Texts {
    std::function<QString(std::string_view en, std::string_view tr)> t;
    std::function<VornLanguage()> language;
};

QString qs(const std::string &text);
void setColor(QWidget *widget, const QColor &color);
void setTextIfChanged(QLabel *label, const QString &text);
QLabel *textLabel(const QFont &font, const QColor &color, QWidget *parent, bool wrap = false);
// Symbols here only show: the tile or header under them takes the clicks.
VornSymbolLabel *symbolLabel(const char *symbol, int side, const QColor &color, QWidget *parent);
VornCapsuleLabel *capsule(const QFont &font, const QColor &text, const QColor &fill, qreal horizontal, qreal vertical,
                          QWidget *parent);
void setCapsuleTint(VornCapsuleLabel *label, const QColor &tint);
// A hairline in the subtle border's colour across the section.
QFrame *divider(QWidget *parent);

template <typename Layout> Layout *boxOn(QWidget *widget, int spacing)
{
    auto *layout = new Layout(widget);
    layout->setContentsMargins(QMargins());
    layout->setSpacing(spacing);
    return layout;
}

} // namespace aicard
} // namespace vorn
