/*
 * Makes the plain labels, margin-free boxes and row buttons the panels are built from; a row
 * button is appended through the box layout of the row it is given.
 */
#include "VornKit/UI/Feedback/VornPanelParts.h"

#include "VornKit/UI/Glass/VornGlassButton.h"

#include <QLabel>
#include <QWidget>

namespace vorn::panelparts {

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *widget = new QLabel(parent);
    // Log lines, release notes and the server's answers pass through here: never read as markup.
    widget->setTextFormat(Qt::PlainText);
    widget->setText(text);
    widget->setFont(font);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
    return widget;
}

QWidget *box(QBoxLayout::Direction direction, int spacing, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QBoxLayout(direction, widget);
    layout->setContentsMargins(QMargins());
    layout->setSpacing(spacing);
    return widget;
}

QBoxLayout *boxLayout(QWidget *widget)
{
    // The cast is unchecked, so the widget must be laid out by a QBoxLayout, as those from `box`
    // are.
    return static_cast<QBoxLayout *>(widget->layout());
}

VornGlassButton *rowButton(QWidget *row, const QString &text, const char *objectName, bool prominent,
                           const std::function<void()> &act, const QString &symbol)
{
    auto *button = new VornGlassButton(text, prominent, row);
    button->setObjectName(objectName);
    if (!symbol.isEmpty()) {
        button->setSymbol(symbol);
    }
    // The button is also the connection's context, so `act` is dropped with it; whatever `act`
    // captures by reference or pointer must live as long as the button.
    QObject::connect(button, &QAbstractButton::clicked, button, act);
    boxLayout(row)->addWidget(button);
    return button;
}

} // namespace vorn::panelparts
