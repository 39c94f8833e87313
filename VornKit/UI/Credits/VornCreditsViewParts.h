#pragma once

// Small pieces the credits views share: labels in the glass colours, the status dot, the divider, the
// disclosure row and a rounded tinted box. Internal to the credits views.

#include "VornKit/Credits/VornCreditsAccountStore.h"
#include "VornKit/Localization/VornLanguage.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace vorn {

namespace credits {

// The account portal's host, named in the connect texts and in place of a missing e-mail address; empty while
// only the built-in placeholder is known, which is never shown.
QString portalHost();
// Whether an address is configured for the credits account service ($HALVANON_API_URL or the defaults key
// com.halvanon.creditsGatewayURL); without one the views say so and offer nothing that would reach it.
bool accountServiceConfigured(const VornCreditsAccountStore &store);
// The plain words for a missing account service address, with how to set it.
std::string accountServiceMissingText(VornLanguage language);
// What the account service's connection codes begin with, shown in the paste field's placeholder.
inline constexpr const char *connectionCodePrefix = "hvn_";

// The profile the views show: only while signed in.
const VornCreditAccountProfile *shownProfile(const VornCreditsAccountStore &store);
// Micro-dollars in credits: a unit below 2 counts as 1.
double credits(std::int64_t micros, const VornCreditAccountProfile &profile);
// "12,346 cr" in the language's marks.
QString creditsWithUnit(double amount, VornLanguage language);
// "$12.35" of the available balance; nothing below 0.
QString availableDollars(const VornCreditAccountProfile &profile);

// Plain text (never rich), in `color`; `wrap` lets it take as many lines as it needs.
QLabel *label(const QFont &font, const QColor &color, QWidget *parent, bool wrap = false);
void setLabelColor(QLabel &label, const QColor &color);

QVBoxLayout *column(QWidget *widget, int spacing);
QHBoxLayout *row(QWidget *widget, int spacing);
QWidget *rowWidget(int spacing, QWidget *parent);

// A filled circle.
class Dot : public QWidget {
public:
    Dot(qreal side, QColor color, QWidget *parent = nullptr);
    const QColor &color() const { return color_; }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_;
};

// A one-point line across the width, in the subtle border colour.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A whole-row button: a chevron (down when open), a title, room, and an optional trailing text.
class DisclosureButton : public QAbstractButton {
public:
    struct Look {
        QFont chevronFont;
        QColor chevronColor;
        QFont titleFont;
        QColor titleColor;
        QFont trailingFont;
        QColor trailingColor;
        int spacing;
    };
    DisclosureButton(Look look, QWidget *parent = nullptr);

    bool isOpen() const { return open_; }
    void setOpen(bool open);
    const QString &trailingText() const { return trailing_; }
    void setTrailingText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look look_;
    bool open_ = false;
    QString trailing_;
};

} // namespace credits
} // namespace vorn
