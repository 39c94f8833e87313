#include "VornKit/UI/Language/VornLanguagePicker.h"

#include <QSignalBlocker>

namespace vorn {
namespace {
const QString systemEntryId = QStringLiteral("system");
} // namespace

VornLanguagePicker::VornLanguagePicker(VornLanguage language, OnSelect onSelect, std::optional<std::string> title,
                                       bool showTitle, QWidget *parent)
    : QComboBox(parent), language_(language), onSelect_(std::move(onSelect)), title_(std::move(title)),
      showTitle_(showTitle)
{
    setObjectName(QStringLiteral("vornLanguagePicker"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    if (!showTitle_) {
        setMinimumWidth(190);
        setMaximumWidth(260);
    }
    fill();
    relabel();
    // Only a user's choice counts; filling and re-selecting the list must not choose anything.
    connect(this, &QComboBox::activated, this, &VornLanguagePicker::choose);
}

QString VornLanguagePicker::title() const
{
    return QString::fromStdString(title_ ? *title_ : VornLanguagePickerState::languageTitle(language_));
}

void VornLanguagePicker::setLanguage(VornLanguage language)
{
    language_ = language;
    relabel();
}

void VornLanguagePicker::showPopup()
{
    state_.syncFromDefaults();
    relabel();
    QComboBox::showPopup();
}

void VornLanguagePicker::showEvent(QShowEvent *event)
{
    if (state_.syncFromDefaults()) {
        selectCurrent();
    }
    QComboBox::showEvent(event);
}

void VornLanguagePicker::fill()
{
    const QSignalBlocker quiet(this);
    addItem(QString(), systemEntryId);
    insertSeparator(count());
    for (const VornLanguage entry : VornLanguage::sortedCases()) {
        const std::string_view raw = entry.rawValue();
        addItem(QString::fromStdString(entry.displayName()),
                QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())));
    }
}

// Language names read the same in every interface language; only the system entry and the title
// follow it. Items are relabelled in place, as the owner may hand a language back from inside a choice.
void VornLanguagePicker::relabel()
{
    setItemText(0, QString::fromStdString(VornLanguagePickerState::systemEntryLabel(language_)));
    setAccessibleName(title());
    selectCurrent();
}

void VornLanguagePicker::selectCurrent()
{
    const QSignalBlocker quiet(this);
    if (state_.isFollowingSystem()) {
        setCurrentIndex(findData(systemEntryId));
        return;
    }
    const std::string_view raw = language_.rawValue();
    setCurrentIndex(findData(QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()))));
}

void VornLanguagePicker::choose(int index)
{
    const QString id = itemData(index).toString();
    if (id == systemEntryId) {
        state_.chooseSystem(onSelect_);
    } else if (const auto chosen = VornLanguage::fromRawValue(id.toStdString())) {
        state_.chooseLanguage(*chosen, onSelect_);
    } else {
        return;
    }
    // The owner usually hands the language back through setLanguage; until then the list shows the choice.
    selectCurrent();
}

} // namespace vorn
