/*
 * Shows a refused Redis write as a warning box with the key's present value and two ways on. The
 * owner hands over a conflict, which is kept and turned into texts by retranslate; clearing it
 * hides the box. The wording depends on two facts: whether the write was a removal, and whether
 * the key still exists. The buttons only emit signals, so loading, closing or keeping edits is the
 * listener's work, and the box stays up until the owner clears the conflict.
 */
#include "VornDB/Views/RedisWriteConflictPanel.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/Views/RedisBrowserText.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornDB/Views/ValuePreview.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornSurface.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Roles = vorn::VornGlassRoles;

namespace {

// The preview keeps the panel small; the whole value comes with Load.
constexpr std::size_t previewBytes = 4096;

// Bytes that are not text are tested first, whatever the type, and come out as a hex dump. A
// string shows its value, a hash one line per field, and any other type its raw preview.
QString currentText(const RedisKeyDetail &detail)
{
    if (detail.binaryValue) {
        return redisHexDump(*detail.binaryValue);
    }
    std::string text;
    if (detail.type == "string") {
        // A string detail without a value gives an empty preview rather than a failure.
        text = detail.stringValue.value_or("");
    } else if (detail.type == "hash") {
        for (const RedisHashEntry &entry : detail.hashEntries) {
            // The line break goes before each entry but the first, so none trails at the end:
            // fields a=1 and b=2 give "a: 1", a break, then "b: 2".
            text += (text.empty() ? "" : "\n") + entry.field + ": " + entry.value;
        }
    } else {
        text = detail.rawPreview;
    }
    // Cut only after the text is whole, so a hash of many small fields is held to the same limit
    // as one long string.
    return ValuePreview::of(text, previewBytes).text;
}

} // namespace

RedisWriteConflictPanel::RedisWriteConflictPanel(StudioContext &context, QWidget *parent)
    : QWidget(parent), context_(context)
{
    setObjectName("redisWriteConflict");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(QMargins());
    auto *surface = new vorn::VornSurface(vorn::vornOpacity(vorn::VornGlassTokens::warning(), Roles::noticeTint),
                                          Metrics::radiusLarge, this);
    surface->setBorder(vorn::VornGlassTokens::warning());
    outer->addWidget(surface);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(Metrics::spacingL, Metrics::spacingL, Metrics::spacingL, Metrics::spacingL);
    column->setSpacing(Metrics::spacingM);

    message_ =
        studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::callout, QFont::DemiBold), Qt::white, surface);
    message_->setObjectName("redisWriteConflictMessage");
    message_->setWordWrap(true);
    column->addWidget(message_);
    currentLabel_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption),
                                vorn::VornGlassTokens::textSecondary(), surface);
    currentLabel_->setObjectName("redisWriteConflictCurrentLabel");
    column->addWidget(currentLabel_);
    current_ = new QPlainTextEdit(surface);
    current_->setObjectName("redisWriteConflictCurrent");
    current_->setReadOnly(true);
    current_->setFont(vorn::vornMonospacedFont(vorn::VornTextStyle::caption));
    current_->setFixedHeight(Roles::bannerMaximumHeight);
    current_->setFrameShape(QFrame::NoFrame);
    QPalette palette = current_->palette();
    palette.setColor(QPalette::Base, vorn::vornOpacity(Qt::black, Roles::valueEditorShade));
    palette.setColor(QPalette::Text, Qt::white);
    current_->setPalette(palette);
    column->addWidget(current_);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(Metrics::spacingM);
    buttons->addStretch(1);
    keepButton_ = new vorn::VornGlassButton(QString(), false, surface);
    keepButton_->setObjectName("redisWriteConflictKeep");
    buttons->addWidget(keepButton_);
    loadButton_ = new vorn::VornPrimaryButton(QString(), surface);
    loadButton_->setObjectName("redisWriteConflictLoad");
    buttons->addWidget(loadButton_);
    column->addLayout(buttons);

    // Both signals carry no data; a listener has to look up the conflict itself.
    connect(loadButton_, &QAbstractButton::clicked, this, &RedisWriteConflictPanel::loadRequested);
    connect(keepButton_, &QAbstractButton::clicked, this, &RedisWriteConflictPanel::keepRequested);
    // With no conflict yet this returns at once, so the labels and buttons stay blank until the
    // first one arrives.
    retranslate();
    hide();
}

void RedisWriteConflictPanel::setConflict(const std::optional<StudioRedis::WriteConflict> &conflict)
{
    // An unchanged conflict handed in again by a routine refresh must not refill the preview,
    // which would throw away the user's scroll position and selection.
    if (conflict == conflict_) {
        return;
    }
    conflict_ = conflict;
    // Texts are written before the box is shown, so it never appears with the words of an earlier
    // conflict. When the conflict is cleared, the old texts stay behind in the hidden box.
    retranslate();
    setVisible(conflict_.has_value());
}

// Also to be called when the language changes: it rebuilds the texts from the kept conflict and
// leaves visibility of the box itself alone.
void RedisWriteConflictPanel::retranslate()
{
    if (!conflict_) {
        return;
    }
    const bool gone = !conflict_->current;
    const bool removal = conflict_->action == StudioRedis::WriteAction::remove;
    // A refused removal has no edits to keep, so the same button merely dismisses the box.
    keepButton_->setText(removal ? studioText(context_, "Dismiss", "Vazgeç")
                                 : studioText(context_, "Keep My Edits", "Düzenlemelerimi Koru"));
    message_->setText(
        removal ? studioText(context_,
                             "Another client changed this key after you read it. Nothing was deleted; check what it "
                             "holds now.",
                             "Bu anahtar siz okuduktan sonra başka bir istemci tarafından değiştirildi. Hiçbir şey "
                             "silinmedi; şu an ne tuttuğuna bakın.")
        : gone  ? studioText(context_,
                             "Another client deleted this key after you read it. Nothing was saved; your edits are "
                              "kept, and saving again creates the key anew.",
                             "Bu anahtar siz okuduktan sonra başka bir istemci tarafından silindi. Hiçbir şey "
                              "kaydedilmedi; düzenlemeleriniz korunuyor, yeniden kaydetmek anahtarı yeniden oluşturur.")
                : studioText(context_,
                             "Another client changed this key after you read it. Nothing was saved; your edits are "
                              "kept. Load the value below, or keep your edits and save again to replace it.",
                             "Bu anahtar siz okuduktan sonra başka bir istemci tarafından değiştirildi. Hiçbir şey "
                              "kaydedilmedi; düzenlemeleriniz korunuyor. Aşağıdaki değeri yükleyin ya da "
                              "düzenlemelerinizi koruyup onun yerine yazmak için yeniden kaydedin."));
    // A key that is gone has no value to show. The same flag guards the reads below, where the
    // current detail is dereferenced.
    currentLabel_->setVisible(!gone);
    current_->setVisible(!gone);
    if (!gone) {
        // The expiry too: it may be the very thing the other client changed.
        currentLabel_->setText(studioText(context_, "Now on the server (%1):", "Şu an sunucuda (%1):")
                                   .arg(redisTTLCaption(conflict_->current->ttlSeconds)));
        current_->setPlainText(currentText(*conflict_->current));
    }
    // Only the caption changes: Close Key emits loadRequested too, so the listener must handle a
    // conflict that has no current value.
    loadButton_->setText(gone ? studioText(context_, "Close Key", "Anahtarı Kapat")
                              : studioText(context_, "Load Current Value", "Güncel Değeri Yükle"));
}

} // namespace vorndb
