/*
 * Builds and updates the small labels, capsules and lines that the AI card's sections are made of.
 * The builders give each new widget to the parent passed in, which then owns it. The text and tint
 * setters compare first, so that repeated renders leave unchanged widgets alone.
 */
#include "VornKit/UI/AI/VornAICardParts.h"

#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>

namespace vorn::aicard {

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

void setColor(QWidget *widget, const QColor &color)
{
    // Starting from the widget's own palette keeps its other colour roles.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text) {
        label->setText(text);
    }
}

QLabel *textLabel(const QFont &font, const QColor &color, QWidget *parent, bool wrap)
{
    auto *label = new QLabel(parent);
    // Without this, Qt could take a text such as <b>x</b> for markup instead of showing it as
    // written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wrap);
    setColor(label, color);
    // Lets clicks through to the widget underneath, so a label inside a button does not swallow
    // them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

VornSymbolLabel *symbolLabel(const char *symbol, int side, const QColor &color, QWidget *parent)
{
    auto *label = new VornSymbolLabel(QString::fromUtf8(symbol), side, color, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

VornCapsuleLabel *capsule(const QFont &font, const QColor &text, const QColor &fill, qreal horizontal, qreal vertical,
                          QWidget *parent)
{
    auto *label = new VornCapsuleLabel(parent);
    VornCapsuleLabel::Look look;
    look.font = font;
    look.textColor = text;
    look.fill = fill;
    look.horizontalInset = horizontal;
    look.verticalInset = vertical;
    label->setLook(look);
    return label;
}

void setCapsuleTint(VornCapsuleLabel *label, const QColor &tint)
{
    VornCapsuleLabel::Look look = label->look();
    // The fill is derived from the tint, so comparing the text colour is enough; font and insets
    // carry over from the current look.
    if (look.textColor != tint) {
        look.textColor = tint;
        look.fill = vornOpacity(tint, Metrics::tintOpacity);
        label->setLook(look);
    }
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // Makes Qt paint the Window colour set below, which is all that is visible of the line.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, VornGlassTokens::borderSubtle());
    line->setPalette(palette);
    return line;
}

} // namespace vorn::aicard
