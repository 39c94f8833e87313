/*
 * Shows a feedback form over a gradient ground, sends what was typed and then shows a receipt in
 * its place. The header is built once, while rebuild() swaps the body below it according to
 * receipt_. What the user enters lives in members and not in the widgets, so a form can be thrown
 * away and made again. File reading and sending run through VornQtExecutor, and their results come
 * back to the sheet, which updates its flags and messages. After such a change refreshStatus() or
 * refreshAttachments() has to be called, as the widgets do not follow the members by themselves.
 */
#include "VornKit/UI/Feedback/VornFeedbackSheet.h"

#include "VornKit/Identity/VornAppIdentity.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/HttpSession.h"
#include "VornKit/Platform/IOProbe.h"
#include "VornKit/Qt/VornQtExecutor.h"
#include "VornKit/Qt/VornQtText.h"
#include "VornKit/UI/Emblems/VornBrandMark.h"
#include "VornKit/UI/Feedback/VornPanelParts.h"
#include "VornKit/UI/Glass/VornButtonLabel.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassCard.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"
#include "VornKit/UI/Glass/VornSymbolButton.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"
#include "VornKit/UI/Language/VornLanguageEnvironment.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QClipboard>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace vorn {

using namespace panelparts;

namespace {

// Changes A to Z and leaves other bytes alone, so it does not depend on the locale and keeps UTF-8
// sequences whole. ".JPG" becomes ".jpg".
std::string asciiLower(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Returns at once, before the user has chosen anything. `done` runs when files are picked; a
// cancelled dialog closes and deletes itself without calling it.
void defaultPicker(QWidget *parent, std::function<void(QStringList)> done)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setMimeTypeFilters({"image/png", "image/jpeg", "image/webp", "image/gif"});
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [done](const QStringList &files) { done(files); });
    dialog->open();
}

// A kind tile: the kind's symbol and title at the leading edge of a rounded box, the symbol and the
// outline in the accent while the kind is picked.
class KindTile : public VornButtonBase {
public:
    static constexpr qreal symbolSide = 13;
    static constexpr qreal gap = 8;

    KindTile(VornFeedbackKind kind, const QString &title, QColor accent, QWidget *parent)
        : VornButtonBase(QString(), vornFont(VornTextStyle::caption, QFont::Medium),
                         {.horizontalPadding = 10, .verticalPadding = 8, .cornerRadius = 10}, parent),
          accent_(accent)
    {
        setVornButtonText(*this, title);
        // data() hands over no length, so the symbol names have to end in a null character.
        setSymbol(QString::fromUtf8(VornFeedbackKinds::symbolName(kind).data()));
        setCheckable(true);
        // toggled rather than clicked, because the tile that loses the pick in an exclusive group
        // is changed without being clicked.
        connect(this, &QAbstractButton::toggled, this, [this](bool picked) {
            setFont(vornFont(VornTextStyle::caption, picked ? QFont::DemiBold : QFont::Medium));
            updateGeometry();
            update();
        });
    }

    QSize sizeHint() const override
    {
        // Measured in the heavier font of the picked state whatever the current state, so that
        // picking a tile does not shift the grid. The width is 13 + 8 + text + 20: a title 60
        // units wide asks for 101.
        const QFontMetricsF metrics(vornFont(VornTextStyle::caption, QFont::DemiBold));
        return {static_cast<int>(
                    std::ceil(symbolSide + gap + metrics.horizontalAdvance(text()) + 2 * shape().horizontalPadding)),
                static_cast<int>(std::ceil(std::max(symbolSide, metrics.height()) + 2 * shape().verticalPadding))};
    }

protected:
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        painter.setOpacity(!isEnabled() ? disabledOpacity : isDown() ? pressedOpacity : 1.0);
        const bool picked = isChecked();
        paintVornGlassShape(painter, QRectF(rect()), shape().cornerRadius,
                            picked ? VornGlassTokens::surface3() : VornGlassTokens::surface1(),
                            picked ? vornOpacity(accent_, 0.85) : VornGlassTokens::borderSubtle());
        paintFocus(painter);
        const QRectF inner = QRectF(rect()).adjusted(shape().horizontalPadding, shape().verticalPadding,
                                                     -shape().horizontalPadding, -shape().verticalPadding);
        const QPixmap mark = vornSymbolPixmap(symbol().toStdString(), QSize(symbolSide, symbolSide),
                                              picked ? accent_ : VornGlassTokens::textSecondary(), devicePixelRatioF());
        // The top edge is rounded to a whole unit to keep the symbol from being smeared between
        // two rows.
        painter.drawPixmap(QPointF(inner.left(), std::round(inner.center().y() - symbolSide / 2)), mark);
        // The title starts 21 units in, after the 13 of the symbol and the gap of 8.
        const QRectF title = inner.adjusted(symbolSide + gap, 0, 0, 0);
        painter.setFont(font());
        painter.setPen(Qt::white);
        // A tile narrower than its size hint ends the title in an ellipsis instead of painting
        // over the edge.
        painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, title.width()));
    }

private:
    QColor accent_;
};

} // namespace

// Builds the frame that stays for the sheet's whole life: scroll area, header and a trailing
// stretch. The language is fixed here, since the header's texts are not made again. The form is
// left to the rebuild() at the end, which needs column_ to hold the header and the stretch
// already.
VornFeedbackSheet::VornFeedbackSheet(std::string appName, VornAppVersion version, VornProductPalette palette,
                                     VornLanguage language, std::optional<std::string> baseURL,
                                     std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), appName_(std::move(appName)), version_(std::move(version)), palette_(palette),
      language_(language), baseURL_(std::move(baseURL)), onClose_(std::move(onClose)), picker_(defaultPicker)
{
    setObjectName("feedbackSheet");
    setMinimumSize(560, 540);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(QMargins());
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(20, 20, 20, 20);
    column_->setSpacing(16);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    vornApplyLayoutDirection(this, language_);

    QWidget *header = box(QBoxLayout::LeftToRight, 12, content);
    // An app name that resolves to no identity falls back to the mark of the current app.
    const auto identity = VornAppIdentity::resolve(appName_);
    boxLayout(header)->addWidget(
        new VornBrandMark(28, identity ? VornBrandMarkStyle::app(*identity) : VornBrandMarkStyle::currentApp(), header),
        0, Qt::AlignTop);
    QWidget *titles = box(QBoxLayout::TopToBottom, 4, header);
    boxLayout(titles)->addWidget(label(text("We continuously improve our programs by listening to you",
                                            "Sizi dinleyerek programlarımızı sürekli geliştiriyoruz"),
                                       vornSystemFont(16, QFont::Bold), Qt::white, titles));
    const std::string subtitle =
        language_ == VornLanguage::tr
            ? appName_ + " içinde bir hata mı gördünüz, özellik öneriniz ya da yeni bir program fikriniz mi var? "
                         "E-postanız ve ekran görüntüsüyle bize yazın."
            : vornText("Spotted a bug in " + appName_ +
                           ", have a feature wish, or a new app idea? Share your email and an optional screenshot.",
                       "", language_);
    auto *sub = label(qText(subtitle), vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), titles);
    sub->setWordWrap(true);
    boxLayout(titles)->addWidget(sub);
    boxLayout(header)->addWidget(titles, 1);
    // Close button and Escape exist only when there is something to call; calling an empty
    // std::function would throw.
    if (onClose_) {
        auto *close = new VornSymbolButton("xmark.circle.fill", 18, VornGlassTokens::textSecondary(), 2, header);
        close->setObjectName("feedbackClose");
        close->setToolTip(text("Close", "Kapat"));
        close->setAccessibleName(close->toolTip());
        connect(close, &QAbstractButton::clicked, this, [this] { onClose_(); });
        boxLayout(header)->addWidget(close, 0, Qt::AlignTop);
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        // Escape works while the focus is on the sheet or on one of its children, and leaves the
        // rest of the window alone.
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, this, [this] { onClose_(); });
    }
    column_->addWidget(header);
    column_->addStretch(1); // the form or the receipt goes above it, so neither is stretched
    rebuild();
}

QString VornFeedbackSheet::text(const char *en, const char *tr) const
{
    return qText(vornText(en, tr, language_));
}

void VornFeedbackSheet::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    VornGroundBackground::paintGround(painter, QRectF(rect()), palette_);
}

// Goes by the extension alone and does not look at the content. "Shot.JPEG" gives image/jpeg; an
// unknown or missing extension gives image/png.
std::string VornFeedbackSheet::mimeTypeForFileName(const std::string &fileName)
{
    const std::string extension = asciiLower(std::filesystem::path(fileName).extension().string());
    if (extension == ".jpg" || extension == ".jpeg") {
        return "image/jpeg";
    }
    if (extension == ".webp") {
        return "image/webp";
    }
    if (extension == ".gif") {
        return "image/gif";
    }
    return "image/png";
}

// Replaces the body with the receipt if receipt_ is set, or with a new form otherwise. The form is
// filled from the members, so set those before calling this.
void VornFeedbackSheet::rebuild()
{
    if (body_ != nullptr) {
        column_->removeWidget(body_);
        // deleteLater waits for the event loop, so the old body is hidden until then. The delay
        // also matters when the call comes from a signal of a widget inside that body.
        body_->hide();
        body_->deleteLater();
    }
    // These pointers lead into the old body. They are cleared before the new one is made, because
    // a receipt sets none of them and the refresh methods take null to mean that there is no form.
    thumbnails_ = nullptr;
    hint_ = nullptr;
    error_ = nullptr;
    errorBanner_ = nullptr;
    send_ = nullptr;
    choose_ = nullptr;
    body_ = receipt_ ? makeReceipt(*receipt_) : makeComposer();
    // Index 1 is the place between the header at 0 and the stretch at the end.
    column_->insertWidget(1, body_);
    body_->show();
    // A new form starts with an empty hint, an empty error and no thumbnails, so it is brought in
    // line with the members at once.
    if (!receipt_) {
        refreshAttachments();
        refreshStatus();
    }
}

// Makes the form from the current members and connects its inputs back to them. Submitting
// therefore reads the members and does not ask the widgets. Widgets that change later are kept in
// member pointers for the refresh methods.
QWidget *VornFeedbackSheet::makeComposer()
{
    QWidget *form = box(QBoxLayout::TopToBottom, 14);
    form->setObjectName("feedbackComposer");
    const auto caption = [](const QString &title, QWidget *parent) {
        return label(title, vornFont(VornTextStyle::caption, QFont::DemiBold), VornGlassTokens::textSecondary(),
                     parent);
    };

    QWidget *kinds = box(QBoxLayout::TopToBottom, 10);
    boxLayout(kinds)->addWidget(caption(text("What is this about?", "Konu türü"), kinds));
    auto *grid = new QGridLayout();
    grid->setSpacing(8);
    // A button group is exclusive by default, so picking one tile releases the one picked before.
    auto *group = new QButtonGroup(kinds);
    int index = 0;
    for (const auto kind : VornFeedbackKinds::allCases) {
        auto *tile =
            new KindTile(kind, qText(VornFeedbackKinds::title(kind, language_)), palette_.accentColor(), kinds);
        tile->setObjectName(qText("feedbackKind_" + std::string(VornFeedbackKinds::rawValue(kind))));
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // setChecked does not emit clicked, so restoring the pick cannot write to kind_.
        tile->setChecked(kind == kind_);
        connect(tile, &QAbstractButton::clicked, this, [this, kind] { kind_ = kind; });
        group->addButton(tile);
        // Two columns: the tile with index 3 goes to row 1, column 1.
        grid->addWidget(tile, index / 2, index % 2);
        ++index;
    }
    boxLayout(kinds)->addLayout(grid);
    boxLayout(form)->addWidget(new VornGlassCard(14, 14, kinds, form));

    QWidget *contact = box(QBoxLayout::TopToBottom, 12);
    // Makes a captioned line edit tied to one string. The connection keeps a reference to `bound`
    // long after this returns, so pass a member of the sheet and never a local variable.
    const auto field = [&](const char *name, const QString &title, const QString &placeholder, std::string &bound,
                           QWidget *parent) {
        QWidget *fieldGroup = box(QBoxLayout::TopToBottom, 4, parent);
        boxLayout(fieldGroup)->addWidget(caption(title, fieldGroup));
        auto *edit = new QLineEdit(qText(bound), fieldGroup);
        edit->setObjectName(name);
        edit->setPlaceholderText(placeholder);
        // textEdited reports the user's typing and not text set by code.
        connect(edit, &QLineEdit::textEdited, this, [&bound](const QString &value) { bound = value.toStdString(); });
        boxLayout(fieldGroup)->addWidget(edit);
        return fieldGroup;
    };
    QWidget *who = box(QBoxLayout::LeftToRight, 10, contact);
    boxLayout(who)->addWidget(field("feedbackEmail", text("Your Email *", "E-posta Adresiniz *"),
                                    text("you@example.com", "siz@ornek.com"), email_, who));
    boxLayout(who)->addWidget(field("feedbackName", text("Name (optional)", "Adınız (opsiyonel)"),
                                    text("Optional", "Opsiyonel"), senderName_, who));
    boxLayout(contact)->addWidget(who);
    boxLayout(contact)->addWidget(field("feedbackSubject", text("Short Title *", "Kısa Başlık *"),
                                        text("Summarize in one line…", "Konuyu tek cümlede özetleyin…"), subject_,
                                        contact));
    boxLayout(contact)->addWidget(caption(text("Details *", "Detaylar / Fikriniz *"), contact));
    auto *details = new QPlainTextEdit(qText(message_), contact);
    details->setObjectName("feedbackMessage");
    // Tab moves on to the next control instead of putting a tab into the message.
    details->setTabChangesFocus(true);
    details->setFixedHeight(117);
    // The saved text goes in through the constructor, before this connection, so filling the field
    // does not write it back.
    connect(details, &QPlainTextEdit::textChanged, this,
            [this, details] { message_ = details->toPlainText().toStdString(); });
    boxLayout(contact)->addWidget(details);
    boxLayout(form)->addWidget(new VornGlassCard(14, 14, contact, form));

    QWidget *shots = box(QBoxLayout::TopToBottom, 10);
    QWidget *shotsHead = box(QBoxLayout::LeftToRight, 8, shots);
    auto *shotsMark = new QLabel(shotsHead);
    shotsMark->setObjectName("feedbackScreenshotsSymbol");
    shotsMark->setProperty("symbol", "photo.on.rectangle.angled");
    // The symbol is as tall as the caption font's ascent, so it matches the letters beside it at
    // any font size.
    const int markSide = QFontMetrics(vornFont(VornTextStyle::caption, QFont::DemiBold)).ascent();
    shotsMark->setPixmap(
        vornSymbolPixmap("photo.on.rectangle.angled", QSize(markSide, markSide), Qt::white, devicePixelRatioF()));
    boxLayout(shotsHead)->addWidget(shotsMark);
    boxLayout(shotsHead)->addWidget(
        label(text("Screenshots (optional, up to 5)", "Ekran Görüntüleri (opsiyonel, en fazla 5)"),
              vornFont(VornTextStyle::caption, QFont::DemiBold), Qt::white, shotsHead));
    boxLayout(shotsHead)->addStretch(1);
    rowButton(
        shotsHead, text("Paste Clipboard", "Panodan Yapıştır"), "feedbackPaste", false,
        [this] { pasteFromClipboard(); }, "doc.on.clipboard");
    // Kept in a member because refreshStatus() disables it while files are being read.
    choose_ = rowButton(
        shotsHead, text("Choose Image…", "Görsel Seç…"), "feedbackChoose", false, [this] { pickScreenshotsFromDisk(); },
        "plus.circle");
    boxLayout(shots)->addWidget(shotsHead);
    // Empty for now; refreshStatus() fills the label and hides it when there is no hint.
    hint_ = label(QString(), vornFont(VornTextStyle::caption2), VornGlassTokens::textSecondary(), shots);
    hint_->setObjectName("feedbackHint");
    hint_->setWordWrap(true);
    boxLayout(shots)->addWidget(hint_);
    thumbnails_ = box(QBoxLayout::LeftToRight, 10, shots);
    thumbnails_->setObjectName("feedbackThumbnails");
    boxLayout(shots)->addWidget(thumbnails_);
    boxLayout(form)->addWidget(new VornGlassCard(14, 14, shots, form));

    // The banner and its label are built with each form and stay hidden until errorMessage_ is
    // set, so an error can appear without a rebuild.
    errorBanner_ = box(QBoxLayout::LeftToRight, 8, form);
    errorBanner_->setObjectName("feedbackErrorBanner");
    boxLayout(errorBanner_)->setContentsMargins(10, 10, 10, 10);
    errorBanner_->setAutoFillBackground(true);
    QPalette errorPalette = errorBanner_->palette();
    errorPalette.setColor(QPalette::Window, vornOpacity(VornGlassTokens::danger(), 0.22));
    errorBanner_->setPalette(errorPalette);
    auto *warning = new QLabel(errorBanner_);
    warning->setObjectName("feedbackErrorSymbol");
    warning->setProperty("symbol", "exclamationmark.triangle.fill");
    const int warningSide = QFontMetrics(vornFont(VornTextStyle::caption)).ascent();
    warning->setPixmap(vornSymbolPixmap("exclamationmark.triangle.fill", QSize(warningSide, warningSide),
                                        VornGlassTokens::warning(), devicePixelRatioF()));
    boxLayout(errorBanner_)->addWidget(warning, 0, Qt::AlignTop);
    error_ = label(QString(), vornFont(VornTextStyle::caption), Qt::white, errorBanner_);
    error_->setObjectName("feedbackError");
    error_->setWordWrap(true);
    boxLayout(errorBanner_)->addWidget(error_, 1);
    boxLayout(form)->addWidget(errorBanner_);

    QWidget *actions = box(QBoxLayout::LeftToRight, 10, form);
    // Uses the kind picked at the moment of the click. What was typed into the fields is not
    // passed along.
    rowButton(
        actions, text("Open in Browser", "Tarayıcıda Aç"), "feedbackOpenInBrowser", false,
        [this] { VornFeedbackService::openInBrowser(appName_, version_, kind_, language_, baseURL_, opener_); },
        "safari");
    boxLayout(actions)->addStretch(1);
    boxLayout(actions)->addWidget(label(qText(appName_ + " " + version_.tag()),
                                        vornMonospacedFont(VornTextStyle::caption2), VornGlassTokens::textMuted(),
                                        actions));
    // Kept because refreshStatus() changes both its text and whether it can be pressed while a
    // note is on its way.
    send_ = rowButton(actions, text("Send Feedback", "Geri Bildirimi Gönder"), "feedbackSend", true,
                      [this] { submitFeedback(); });
    boxLayout(form)->addWidget(actions);
    return form;
}

// Builds the card that takes the form's place after sending. The receipt is only read while the
// card is made; its texts are copied into labels, so the card does not depend on receipt_
// afterwards.
QWidget *VornFeedbackSheet::makeReceipt(const VornFeedbackReceipt &receipt)
{
    QWidget *card = box(QBoxLayout::TopToBottom, 12);
    QWidget *head = box(QBoxLayout::LeftToRight, 8, card);
    auto *seal = new QLabel(head);
    seal->setPixmap(
        vornSymbolPixmap("checkmark.seal.fill", QSize(22, 22), VornGlassTokens::success(), devicePixelRatioF()));
    boxLayout(head)->addWidget(seal);
    auto *thanks = label(text("Thank you for sharing!", "Zaman ayırıp yazdığınız için teşekkürler!"),
                         vornFont(VornTextStyle::headline, QFont::DemiBold), Qt::white, head);
    thanks->setObjectName("receiptTitle");
    boxLayout(head)->addWidget(thanks);
    boxLayout(head)->addStretch(1);
    boxLayout(card)->addWidget(head);
    auto *message =
        label(qText(receipt.message), vornFont(VornTextStyle::callout), VornGlassTokens::textSecondary(), card);
    message->setObjectName("receiptMessage");
    message->setWordWrap(true);
    boxLayout(card)->addWidget(message);
    QWidget *reference = box(QBoxLayout::LeftToRight, 10, card);
    auto *code =
        label(text("Reference", "Takip Kodu") + ": " + qText(receipt.referenceCode),
              vornMonospacedFont(VornTextStyle::caption, QFont::Bold), VornGlassTokens::textPrimary(), reference);
    code->setObjectName("receiptReference");
    // Lets the user select the code by mouse or keyboard in order to copy it.
    code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    boxLayout(reference)->addWidget(code);
    // A note without attachments shows no count, rather than a zero.
    if (receipt.attachmentsCount >= 1) {
        auto *count = label(qText("📷 " + std::to_string(receipt.attachmentsCount)), vornFont(VornTextStyle::caption),
                            VornGlassTokens::textSecondary(), reference);
        count->setObjectName("receiptAttachments");
        boxLayout(reference)->addWidget(count);
    }
    boxLayout(reference)->addStretch(1);
    boxLayout(card)->addWidget(reference);
    QWidget *buttons = box(QBoxLayout::LeftToRight, 8, card);
    rowButton(buttons, text("Send Another Note", "Yeni Bildirim Gönder"), "feedbackSendAnother", false,
              [this] { sendAnother(); });
    boxLayout(buttons)->addStretch(1);
    // Without a close callback there is nothing for this button to do, so it is left out, like the
    // close button in the header.
    if (onClose_) {
        rowButton(buttons, text("Done", "Tamam"), "feedbackDone", true, [this] { onClose_(); });
    }
    boxLayout(card)->addWidget(buttons);
    // Made without a parent; it gets one when rebuild() inserts it into the column.
    auto *wrapper = new VornGlassCard(20, 14, card);
    wrapper->setObjectName("feedbackReceipt");
    return wrapper;
}

// Empties the thumbnail row and makes it again from screenshots_. Old tiles are deleted on the
// spot, so this must not run directly from a signal of a widget inside the row.
void VornFeedbackSheet::refreshAttachments()
{
    if (thumbnails_ == nullptr) {
        return;
    }
    auto *layout = boxLayout(thumbnails_);
    // takeAt hands over the item but not its widget, so both are deleted. The stretch at the end
    // has no widget, and deleting null does nothing.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto &shot : screenshots_) {
        QWidget *tile = box(QBoxLayout::TopToBottom, 4, thumbnails_);
        tile->setObjectName("feedbackThumbnail");
        tile->setFixedWidth(124);
        QImage image;
        // Data that cannot be decoded as an image still gets a tile with its size and a remove
        // button, only without a picture.
        if (image.loadFromData(reinterpret_cast<const uchar *>(shot.data.data()), static_cast<int>(shot.data.size()))) {
            auto *picture = new QLabel(tile);
            // Scaled to cover 112 x 68, then cut from the top left corner. A 1920 x 1080 shot
            // becomes about 120 x 68 and loses a strip on its right.
            picture->setPixmap(QPixmap::fromImage(
                image.scaled(112, 68, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation).copy(0, 0, 112, 68)));
            boxLayout(tile)->addWidget(picture);
        }
        QWidget *row = box(QBoxLayout::LeftToRight, 4, tile);
        boxLayout(row)->addWidget(label(qText(shot.formattedSize()), vornMonospacedFont(VornTextStyle::caption2),
                                        VornGlassTokens::textMuted(), row));
        boxLayout(row)->addStretch(1);
        auto *remove = new VornSymbolButton("xmark.circle.fill", 12, VornGlassTokens::danger(), 2, row);
        remove->setObjectName("feedbackRemoveScreenshot");
        remove->setToolTip(text("Remove", "Kaldır"));
        remove->setAccessibleName(remove->toolTip());
        // The lambda outlives this loop and the vector may move its elements, so it holds a copy
        // of the id and not a reference to the shot.
        const std::string id = shot.id;
        connect(remove, &QAbstractButton::clicked, this, [this, id] {
            std::erase_if(screenshots_, [&](const VornFeedbackScreenshot &s) { return s.id == id; });
            // Refreshing deletes the very button whose click is being handled, so it waits until
            // control is back in the event loop.
            QMetaObject::invokeMethod(
                this, [this] { refreshAttachments(); }, Qt::QueuedConnection);
        });
        boxLayout(row)->addWidget(remove);
        boxLayout(tile)->addWidget(row);
        layout->addWidget(tile);
    }
    layout->addStretch(1);
    // An empty row is hidden so that it takes up no space in the card.
    thumbnails_->setVisible(!screenshots_.empty());
}

// Copies the messages and the two busy flags into the widgets. The null checks are needed because
// a read or a submission ends at a time of its own, and by then the receipt may have replaced the
// form.
void VornFeedbackSheet::refreshStatus()
{
    if (hint_ != nullptr) {
        hint_->setText(statusHint_ ? qText(*statusHint_) : QString());
        hint_->setVisible(statusHint_.has_value());
    }
    if (error_ != nullptr) {
        error_->setText(errorMessage_ ? qText(*errorMessage_) : QString());
        // The whole banner is switched, not just the label, so that its background and symbol go
        // away as well.
        errorBanner_->setVisible(errorMessage_.has_value());
    }
    if (choose_ != nullptr) {
        choose_->setEnabled(!isReadingFiles_);
    }
    if (send_ != nullptr) {
        // Sending waits for a running read, so that a note cannot leave without the files just
        // chosen.
        send_->setEnabled(!isSubmitting_ && !isReadingFiles_);
        send_->setText(isSubmitting_ ? text("Sending…", "Gönderiliyor…")
                                     : text("Send Feedback", "Geri Bildirimi Gönder"));
    }
}

// Adds the clipboard's image as one more screenshot. It runs entirely on the calling thread, and
// each way out ends in refreshStatus(), which also removes the error cleared at the start.
void VornFeedbackSheet::pasteFromClipboard()
{
    errorMessage_.reset();
    // Checked first, so that a full list does not cost a conversion of the clipboard's image.
    if (screenshots_.size() >= static_cast<std::size_t>(VornFeedbackService::maxScreenshots)) {
        errorMessage_ = VornFeedbackError::tooManyScreenshots(VornFeedbackService::maxScreenshots).errorDescription();
        refreshStatus();
        return;
    }
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    QByteArray png;
    // PNG data offered by the other program is taken byte for byte, without being decoded and
    // encoded again.
    if (mime != nullptr && mime->hasFormat("image/png")) {
        png = mime->data("image/png");
    }
    // The fallback for programs that offer an image in another form: it is encoded as PNG, so what
    // is stored below is PNG either way.
    if (png.isEmpty() && mime != nullptr && mime->hasImage()) {
        const auto image = qvariant_cast<QImage>(mime->imageData());
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // Reached with no clipboard data, no image on it, or an image that could not be encoded. This
    // counts as a hint and not as an error.
    if (png.isEmpty()) {
        statusHint_ = vornText("No image found on the clipboard right now. Take a screenshot first, then click Paste.",
                               "Panoda görsel bulunamadı. Önce ekran görüntüsü alıp ardından Panodan Yapıştır'a "
                               "tıklayın.",
                               language_);
        refreshStatus();
        return;
    }
    // An image of exactly the maximum size still passes.
    if (png.size() > VornFeedbackService::maxScreenshotBytes) {
        errorMessage_ = VornFeedbackError::screenshotTooLarge(5).errorDescription();
        refreshStatus();
        return;
    }
    // Whole seconds make the file name readable but not unique: two pastes within one second share
    // it. Removing a screenshot goes by its id, so equal names do no harm there.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    screenshots_.push_back({VornFeedbackService::newUUID(), "clipboard-" + std::to_string(seconds) + ".png",
                            "image/png", png.toStdString()});
    statusHint_ = vornText("Screenshot pasted from clipboard.", "Panodaki ekran görüntüsü eklendi.", language_);
    refreshAttachments();
    refreshStatus();
}

// Clears the old error, then leaves the choice to picker_, which may answer much later or, if the
// user cancels, not at all.
void VornFeedbackSheet::pickScreenshotsFromDisk()
{
    errorMessage_.reset();
    refreshStatus();
    // The sheet may be gone by the time the picker answers. QPointer turns null then, and the
    // chosen files are dropped.
    QPointer<VornFeedbackSheet> guard(this);
    picker_(this, [guard](QStringList paths) {
        if (guard != nullptr) {
            guard->addFiles(paths);
        }
    });
}

namespace {

// What a worker read of the chosen files, in their order.
struct ChosenFiles {
    // Files that could be read, at most as many as there was room for.
    std::vector<VornFeedbackScreenshot> read;
    // Set when the room was used up while at least one path was still waiting. That path is not
    // opened, so it counts even if it could not have been read.
    bool tooMany = false;
    // Set when a file was over the size limit; the files after it are still read.
    bool tooLarge = false;
};

// Runs on a worker, so it gets plain values and touches no widget. Files that cannot be read are
// skipped silently and use up no room. With room for 2 and four paths of which the first is empty,
// the second and third are read and the fourth sets tooMany.
ChosenFiles readChosenFiles(const std::vector<std::string> &paths, std::size_t room, const std::stop_token &stop)
{
    ChosenFiles chosen;
    for (const auto &path : paths) {
        // Looked at between files; a file already being read is finished first.
        if (stop.stop_requested()) {
            break;
        }
        if (chosen.read.size() >= room) {
            chosen.tooMany = true;
            break;
        }
        const std::filesystem::path file(path);
        // With an error code these calls report failure through it or their result instead of
        // throwing, so one bad path does not end the whole batch.
        std::error_code failed;
        // Sized before it is read, and only a regular file: no memory spike, no wait on a pipe.
        if (!std::filesystem::is_regular_file(file, failed)) {
            continue;
        }
        const auto size = std::filesystem::file_size(file, failed);
        // The error is tested first, because the size means nothing after a failure.
        if (failed || size == 0) {
            continue;
        }
        if (size > static_cast<std::uintmax_t>(VornFeedbackService::maxScreenshotBytes)) {
            chosen.tooLarge = true;
            continue;
        }
        IOProbe::report(IOProbe::Kind::fileRead, file.native());
        std::ifstream in(file, std::ios::binary);
        std::string bytes(static_cast<std::size_t>(size), 0);
        // A file that has shrunk since it was sized gives a short read and is skipped. From one
        // that has grown, only the first `size` bytes are taken.
        if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
            continue;
        }
        chosen.read.push_back({VornFeedbackService::newUUID(), file.filename().string(),
                               VornFeedbackSheet::mimeTypeForFileName(file.filename().string()), std::move(bytes)});
    }
    return chosen;
}

} // namespace

// Starts reading the chosen files on a worker and adds them when it is done. It returns at once;
// until the result arrives isReadingFiles_ blocks a second read and the sending of a note.
void VornFeedbackSheet::addFiles(const QStringList &paths)
{
    if (isReadingFiles_ || paths.isEmpty()) {
        return;
    }
    constexpr auto limit = static_cast<std::size_t>(VornFeedbackService::maxScreenshots);
    // Also keeps the subtraction for `room` below from wrapping around, as both sides are
    // unsigned.
    if (screenshots_.size() >= limit) {
        errorMessage_ = VornFeedbackError::tooManyScreenshots(VornFeedbackService::maxScreenshots).errorDescription();
        refreshStatus();
        return;
    }
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString &path : paths) {
        files.push_back(path.toStdString());
    }
    isReadingFiles_ = true;
    // Taken now, because `files` is moved into the worker's lambda further down.
    const std::string count = std::to_string(files.size());
    statusHint_ =
        vornText(files.size() == 1 ? "Reading the chosen file…" : "Reading " + count + " chosen files…",
                 files.size() == 1 ? "Seçilen dosya okunuyor…" : "Seçilen " + count + " dosya okunuyor…", language_);
    refreshStatus();
    VornQtExecutor::run(
        this, nullptr,
        [files = std::move(files), room = limit - screenshots_.size()](std::stop_token stop) {
            return readChosenFiles(files, room, stop);
        },
        [this](VornWorkerOutcome<ChosenFiles> outcome) {
            // Cleared before the outcome is looked at, so a failed read cannot leave the buttons
            // disabled.
            isReadingFiles_ = false;
            statusHint_.reset();
            if (outcome.succeeded()) {
                auto &chosen = *outcome.value;
                for (auto &screenshot : chosen.read) {
                    // A paste may have taken room while the files were read.
                    if (screenshots_.size() >= limit) {
                        chosen.tooMany = true;
                        break;
                    }
                    screenshots_.push_back(std::move(screenshot));
                }
                // There is one line for errors, so too many files takes precedence over a file
                // that was too large. The screenshots that fitted stay attached in both cases.
                if (chosen.tooMany) {
                    errorMessage_ =
                        VornFeedbackError::tooManyScreenshots(VornFeedbackService::maxScreenshots).errorDescription();
                } else if (chosen.tooLarge) {
                    errorMessage_ = VornFeedbackError::screenshotTooLarge(5).errorDescription();
                }
            }
            refreshAttachments();
            refreshStatus();
        });
}

// Sends the note on a worker. The flag is set before the worker starts, so a second click while
// one is under way does nothing. No field is checked here; what submit() throws comes back as the
// error text.
void VornFeedbackSheet::submitFeedback()
{
    if (isSubmitting_ || isReadingFiles_) {
        return;
    }
    errorMessage_.reset();
    isSubmitting_ = true;
    refreshStatus();
    // A copy of everything as it is now, so typing or removing a screenshot while sending neither
    // changes the note nor races with the worker. The values are given by position and must follow
    // the order of the struct's fields.
    VornFeedbackNote note{appName_, version_,     kind_,     email_,   senderName_,   subject_,
                          message_, screenshots_, language_, baseURL_, osDescription_};
    VornQtExecutor::run(
        this, nullptr,
        [note = std::move(note)](std::stop_token stop) {
            return VornFeedbackService::submit(note, *HttpSession::shared(), stop);
        },
        [this](VornWorkerOutcome<VornFeedbackReceipt> outcome) {
            // Cleared on success as well, or the form made after the receipt would open with its
            // send button disabled.
            isSubmitting_ = false;
            if (outcome.succeeded()) {
                showReceipt(*outcome.value);
                return;
            }
            try {
                // Rethrown to find out its type, which relies on a failed outcome carrying an
                // exception. The typed fields are left as they are, so the user can try again.
                std::rethrow_exception(outcome.error);
            } catch (const VornFeedbackError &error) {
                // The service's own errors bring a text of their own; other standard exceptions
                // are reported as a network failure with their what() as detail.
                errorMessage_ = error.errorDescription();
            } catch (const std::exception &error) {
                errorMessage_ = VornFeedbackError::networkFailure(error.what()).errorDescription();
            }
            refreshStatus();
        });
}

// receipt_ has to be set first, because rebuild() uses it to choose between form and receipt.
void VornFeedbackSheet::showReceipt(VornFeedbackReceipt receipt)
{
    receipt_ = std::move(receipt);
    rebuild();
}

// Goes back to an empty note but keeps the email, the name and the kind, so the sender need not
// enter them again.
void VornFeedbackSheet::sendAnother()
{
    receipt_.reset();
    subject_.clear();
    message_.clear();
    screenshots_.clear();
    errorMessage_.reset();
    // The click comes from a button inside the receipt, so the body is replaced only after that
    // click has been handled.
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
}

} // namespace vorn
