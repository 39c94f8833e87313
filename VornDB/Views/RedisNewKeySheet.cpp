/*
 * Builds the form for a new Redis string key and reports conflicts over its name. What the user
 * types goes straight into the browser's shared state, so the form starts from whatever that state
 * holds and a draft is there again when the form is next built. Create and Replace both call the
 * one callback, with false and true; Cancel only lowers a flag in the state. The owner answers
 * through setBusy while a write runs and through showConflict when the name is taken.
 */
#include "VornDB/Views/RedisNewKeySheet.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/Views/RedisBrowserFields.h"
#include "VornDB/Views/RedisBrowserUIState.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornKit/UI/Emblems/VornProductPalette.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Roles = vorn::VornGlassRoles;

RedisNewKeySheet::RedisNewKeySheet(const StudioContext &context, RedisBrowserUIState &state,
                                   std::function<void(bool)> create, QWidget *parent)
    : vorn::VornGroundBackground(vorn::VornProductPalette::deepIndigo, parent), context_(context)
{
    setObjectName("redisNewKeySheetContent");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Metrics::spacing3xl, Metrics::spacing3xl, Metrics::spacing3xl, Metrics::spacing3xl);
    column->setSpacing(Metrics::spacingXl);
    auto *title = studioLabel(studioText(context, "New Redis String Key", "Yeni Redis String Anahtarı"),
                              vorn::vornFont(vorn::VornTextStyle::headline), Qt::white, this);
    // The label would otherwise guess at rich text; plain format keeps it literal, as it does for
    // the conflict line below.
    title->setTextFormat(Qt::PlainText);
    title->setObjectName("redisNewKeyTitle");
    column->addWidget(title);

    auto *name = new QLineEdit(state.newKeyName());
    name->setObjectName("redisNewKeyName");
    name->setPlaceholderText(QStringLiteral("key:name"));
    plainField(*name, vorn::vornMonospacedFont(vorn::VornTextStyle::caption));
    column->addWidget(boxed(name, vorn::VornGlassTokens::surface2(), Roles::fieldRadius, Metrics::spacingM, this));

    auto *value = new QPlainTextEdit(state.newKeyValue());
    value->setObjectName("redisNewKeyValue");
    plainEditor(*value, vorn::vornMonospacedFont(vorn::VornTextStyle::caption), Qt::white);
    auto *valueBox = boxed(value, vorn::vornOpacity(Qt::black, Roles::valueEditorShade), Roles::fieldRadius,
                           Metrics::spacingM, this);
    valueBox->setFixedHeight(Roles::sheetValueHeight);
    column->addWidget(valueBox);
    // A name already taken: said here, with the type it holds; only Replace writes over it.
    conflict_ =
        studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption), vorn::VornGlassTokens::warning(), this);
    conflict_->setObjectName("redisNewKeyConflict");
    // The message quotes a key name the user typed, and a name such as <b>x</b> has to appear as
    // it is.
    conflict_->setTextFormat(Qt::PlainText);
    conflict_->setWordWrap(true);
    conflict_->hide();
    column->addWidget(conflict_);
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new vorn::VornGlassButton(studioText(context, "Cancel", "Vazgeç"), false, this);
    cancel->setObjectName("redisNewKeyCancel");
    replace_ = new vorn::VornGlassButton(studioText(context, "Replace", "Değiştir"), false, this);
    replace_->setObjectName("redisNewKeyReplace");
    // Replace shows only beside a conflict message, so an existing key cannot be overwritten
    // before its type has been named.
    replace_->hide();
    auto *createButton = new vorn::VornPrimaryButton(studioText(context, "Create", "Oluştur"), this);
    createButton->setObjectName("redisNewKeyCreate");
    create_ = createButton;
    buttons->addWidget(cancel);
    buttons->addWidget(replace_);
    buttons->addWidget(createButton);
    column->addLayout(buttons);

    QObject::connect(name, &QLineEdit::textEdited, &state, &RedisBrowserUIState::setNewKeyName);
    // Connected after the state's own slot, so the state already has the new name when the old
    // conflict is withdrawn. textEdited fires for typing alone, not for text set by code.
    QObject::connect(name, &QLineEdit::textEdited, this, [this] { showConflict(std::nullopt); });
    QObject::connect(value, &QPlainTextEdit::textChanged, &state,
                     [&state, value] { state.setNewKeyValue(redisEditorText(*value)); });
    // Nothing is closed here: whoever watches the flag takes the sheet down.
    QObject::connect(cancel, &QAbstractButton::clicked, &state, [&state] { state.setShowNewKeySheet(false); });
    QObject::connect(createButton, &QAbstractButton::clicked, this, [create] { create(false); });
    QObject::connect(replace_, &QAbstractButton::clicked, this, [create] { create(true); });
    // Tab order can only be set between widgets of one window, so this waits until they have all
    // been laid out. Replace keeps its place in the chain though Tab passes over it while it is
    // hidden.
    setTabOrder(name, value);
    setTabOrder(value, cancel);
    setTabOrder(cancel, replace_);
    setTabOrder(replace_, createButton);
    name->setFocus();
}

// Only the two writing buttons are held back; Cancel and both fields stay usable during a write.
void RedisNewKeySheet::setBusy(bool busy)
{
    create_->setEnabled(!busy);
    replace_->setEnabled(!busy);
}

// With none, the message and Replace are hidden and keep their old texts, which are written anew
// before they matter again. For a key "a" of type "hash" the line reads: A key named 'a' already
// exists (hash).
void RedisNewKeySheet::showConflict(const std::optional<std::pair<std::string, std::string>> &existing)
{
    conflict_->setVisible(existing.has_value());
    replace_->setVisible(existing.has_value());
    if (existing) {
        // Set again here so that the button follows the language in use when the conflict shows,
        // not the one the sheet was built in.
        replace_->setText(studioText(context_, "Replace", "Değiştir"));
        const auto &[key, type] = *existing;
        conflict_->setText(studioText(
            context_, "A key named '" + key + "' already exists (" + type + "). Replace it, or choose another name.",
            "'" + key + "' adında bir anahtar zaten var (" + type + "). Değiştirin ya da başka bir ad seçin."));
    }
}

} // namespace vorndb
