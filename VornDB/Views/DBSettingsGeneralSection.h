#pragma once

#include <QColor>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QSpinBox;

namespace vorn {
class VornLanguagePicker;
} // namespace vorn

namespace vorndb {

class DBStudioViewModel;
class DBSettingsUIState;

// The settings sheet's first tab: the safety guard's confirmations and the rows per page, then the
// login item, the tray-only start, the task bar entry and the interface language. Every control writes
// through the view model, which saves off the GUI thread.
class DBSettingsGeneralSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int pageSizeMinimum = 25;
    static constexpr int pageSizeMaximum = 1000;
    static constexpr int pageSizeStep = 25;

    DBSettingsGeneralSection(DBStudioViewModel &model, DBSettingsUIState &uiState, QColor accent,
                             QWidget *parent = nullptr);

private:
    void retranslate();
    void showSettings();

    DBStudioViewModel &model_;
    DBSettingsUIState &uiState_;
    QLabel *safetyTitle_ = nullptr;
    QLabel *behaviourTitle_ = nullptr;
    QAbstractButton *alwaysConfirmProd_ = nullptr;
    QAbstractButton *confirmDestructiveOnLocal_ = nullptr;
    QLabel *pageSizeCaption_ = nullptr;
    QSpinBox *pageSize_ = nullptr;
    QAbstractButton *pageSizeDown_ = nullptr;
    QAbstractButton *pageSizeUp_ = nullptr;
    QAbstractButton *launchAtLogin_ = nullptr;
    QAbstractButton *startInMenuBarOnly_ = nullptr;
    QAbstractButton *hideDockIcon_ = nullptr;
    QLabel *languageCaption_ = nullptr;
    vorn::VornLanguagePicker *languagePicker_ = nullptr;
    QLabel *languageNote_ = nullptr; // which languages ship
};

} // namespace vorndb
