/*
 * A glass button that sends the user to a feedback page and explains itself in a small popup when
 * that does not work. The constructor fixes the style's font and shape, and a click first checks
 * that an address is configured, then tries to open it. Both failures end in explain(), which
 * builds its popup once and reuses it. retitle() derives the visible and spoken texts from the
 * language and runs again whenever the language changes.
 */
#include "VornKit/UI/Feedback/VornFeedbackButton.h"

#include "VornKit/Localization/VornText.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextStyle.h"
#include "VornKit/UI/Panels/VornPopupPlacement.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vorn {
namespace {

constexpr const char *feedbackSymbol = "bubble.left.and.exclamationmark.bubble.right";
// A few lines of text at a reading width, whatever the screen.
constexpr int noticeWidth = 320;

// A free function that takes the style as an argument, because the font is needed for the base
// class, before style_ is set.
QFont styleFont(VornFeedbackButtonStyle style)
{
    return style == VornFeedbackButtonStyle::compactIcon ? vornSystemFont(10, QFont::DemiBold)
                                                         : vornFont(VornTextStyle::caption, QFont::Medium);
}

} // namespace

VornFeedbackButton::VornFeedbackButton(std::string appName, VornAppVersion version, VornFeedbackKind kind,
                                       VornLanguage language, VornFeedbackButtonStyle style,
                                       std::optional<std::string> baseURL, QWidget *parent)
    : VornButtonBase(QString(), styleFont(style),
                     style == VornFeedbackButtonStyle::compactIcon
                         ? Shape{.horizontalPadding = 6.5, .verticalPadding = 3, .cornerRadius = 9}
                         : Shape{.horizontalPadding = 11,
                                 .verticalPadding = VornGlassMetrics::spacingS,
                                 .cornerRadius = VornGlassMetrics::radiusLarge},
                     parent),
      appName_(std::move(appName)), version_(std::move(version)), kind_(kind), language_(language), style_(style),
      baseURL_(std::move(baseURL))
{
    setObjectName(style == VornFeedbackButtonStyle::compactIcon ? "feedbackButtonCompact" : "feedbackButtonPill");
    setSymbol(feedbackSymbol);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    retitle();
    // The lambda reads the members at click time, so a later setLanguage() or setURLOpener() takes
    // effect on the next click.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!VornFeedbackService::isConfigured(baseURL_)) {
            explain(QString::fromStdString(VornFeedbackService::missingAddressText(language_)));
            return;
        }
        if (!VornFeedbackService::openInBrowser(appName_, version_, kind_, language_, baseURL_, opener_)) {
            // The address is worked out again to show it in the notice, where the user can select
            // it and open it by hand.
            const auto url = VornFeedbackService::webFeedbackURL(appName_, version_, kind_, language_, baseURL_);
            explain(QString::fromStdString(VornFeedbackService::browserFailedText(url.value_or(""), language_)));
        }
    });
}

void VornFeedbackButton::explain(const QString &text)
{
    // The popup belongs to the button and is only hidden when the user clicks elsewhere, so later
    // calls find it here. noticeText_ is its child and lives exactly as long, which is why one
    // null check covers both.
    if (notice_ == nullptr) {
        notice_ = new QFrame(this, Qt::Popup);
        notice_->setObjectName("feedbackNotice");
        notice_->setFixedWidth(noticeWidth);
        notice_->setAutoFillBackground(true);
        QPalette palette = notice_->palette();
        palette.setColor(QPalette::Window, VornGlassRoles::opaqueGround());
        palette.setColor(QPalette::WindowText, VornGlassTokens::textPrimary());
        notice_->setPalette(palette);
        auto *column = new QVBoxLayout(notice_);
        column->setContentsMargins(VornGlassMetrics::spacingXl, VornGlassMetrics::spacingL, VornGlassMetrics::spacingXl,
                                   VornGlassMetrics::spacingL);
        noticeText_ = new QLabel(notice_);
        noticeText_->setObjectName("feedbackNoticeText");
        noticeText_->setWordWrap(true);
        noticeText_->setFont(vornFont(VornTextStyle::caption));
        // Plain text keeps Qt from reading markup into a message that may contain an address.
        noticeText_->setTextFormat(Qt::PlainText);
        noticeText_->setTextInteractionFlags(Qt::TextSelectableByMouse); // the address can be copied
        column->addWidget(noticeText_);
    }
    noticeText_->setText(text);
    // The width is fixed and the text wraps, so the height depends on the text. It has to be
    // settled before the popup is placed by its size.
    notice_->adjustSize();
    // The popup is a window of its own, so its anchor is given in global coordinates.
    const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
    notice_->setGeometry(vornPopupFrame(anchor, notice_->size(), VornGlassMetrics::spacingXs));
    notice_->show();
}

QString VornFeedbackButton::toolTipText(VornLanguage language)
{
    return QString::fromStdString(vornText("Listening to you — Report a bug or share an idea",
                                           "Sizi dinliyoruz — Hata bildir veya fikir paylaş", language));
}

void VornFeedbackButton::setLanguage(VornLanguage language)
{
    if (language_ != language) {
        language_ = language;
        retitle();
    }
}

void VornFeedbackButton::retitle()
{
    const QString tip = toolTipText(language_);
    // Without an address the tooltip gets a second line that says so before the user clicks.
    setToolTip(VornFeedbackService::isConfigured(baseURL_)
                   ? tip
                   : tip + QStringLiteral("\n") +
                         QString::fromStdString(VornFeedbackService::missingAddressText(language_)));
    // The compact style shows no text, so a screen reader gets the tooltip as its name instead.
    if (style_ == VornFeedbackButtonStyle::compactIcon) {
        setAccessibleName(tip);
    } else {
        const QString title =
            QString::fromStdString(vornText("Send Feedback & Ideas", "Geri Bildirim & Fikir Gönder", language_));
        setText(title);
        setAccessibleName(title);
    }
    // The texts differ in length between languages, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

void VornFeedbackButton::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    // Disabled wins over pressed when both hold.
    painter.setOpacity(!isEnabled() ? disabledOpacity : isDown() ? pressedOpacity : 1.0);
    const QRectF area(rect());
    const bool compact = style_ == VornFeedbackButtonStyle::compactIcon;
    // A compact button 24 units high gets a radius of 12, so its ends are half circles.
    const qreal radius = compact ? area.height() / 2 : shape().cornerRadius; // a capsule at any height
    paintVornGlassShape(painter, area, radius, VornGlassTokens::surface2(), VornGlassTokens::borderSubtle());
    paintFocus(painter);
    paintLabel(painter, compact ? VornGlassTokens::textSecondary() : VornGlassTokens::textPrimary());
}

} // namespace vorn
