#pragma once

#include "VornKit/UI/Language/VornLanguagePickerState.h"

#include <QToolButton>

#include <functional>

class QActionGroup;
class QMenu;

namespace vorn {

// A compact capsule with a globe and the current language's short code ("EN", "PT-PT") that opens
// the same entries as the picker; exactly one entry is checked. The globe is the kit's own symbol,
// so it shows on a desktop whose icon theme has none.
class VornLanguageMenuButton : public QToolButton {
    Q_OBJECT
public:
    using OnSelect = std::function<void(VornLanguage)>;

    VornLanguageMenuButton(VornLanguage language, OnSelect onSelect, QWidget *parent = nullptr);

    void setLanguage(VornLanguage language);
    VornLanguage language() const { return language_; }
    bool isFollowingSystem() const { return state_.isFollowingSystem(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void relabel();
    void rebuildMenu();

    VornLanguage language_;
    OnSelect onSelect_;
    VornLanguagePickerState state_;
    QMenu *menu_;
    QActionGroup *group_ = nullptr;
};

} // namespace vorn
