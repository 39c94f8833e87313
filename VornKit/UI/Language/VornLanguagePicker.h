#pragma once

#include "VornKit/UI/Language/VornLanguagePickerState.h"

#include <QComboBox>

#include <functional>
#include <optional>
#include <string>

namespace vorn {

// A drop-down for forms: "System Language (…)", then all interface languages by English name.
// The choice goes through the kit's language preference first, then to the owner.
class VornLanguagePicker : public QComboBox {
    Q_OBJECT
public:
    using OnSelect = std::function<void(VornLanguage)>;

    // Without a title, "Language" / "Dil" in `language`. With `showTitle` false the owner shows its
    // own caption, and the picker keeps between 190 and 260 wide.
    VornLanguagePicker(VornLanguage language, OnSelect onSelect, std::optional<std::string> title = std::nullopt,
                       bool showTitle = true, QWidget *parent = nullptr);

    // The owner hands back the language it now uses; labels follow it.
    void setLanguage(VornLanguage language);
    VornLanguage language() const { return language_; }
    QString title() const;
    bool showTitle() const { return showTitle_; }
    bool isFollowingSystem() const { return state_.isFollowingSystem(); }

    void showPopup() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill();
    void relabel();
    void selectCurrent();
    void choose(int index);

    VornLanguage language_;
    OnSelect onSelect_;
    std::optional<std::string> title_;
    bool showTitle_;
    VornLanguagePickerState state_;
};

} // namespace vorn
