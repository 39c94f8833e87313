#pragma once

#include "VornKit/UI/Glass/VornGroundBackground.h"

#include <QColor>
#include <QObject>

#include <array>
#include <functional>
#include <optional>
#include <string_view>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace vorn {
struct VornAIConfig;
template <typename Value> class VornBinding;
class VornAIUnifiedSettingsCard;
class VornVersionAndLogsView;
class VornBrandMark;
class VornGlassButton;
} // namespace vorn

namespace vorndb {

class DBStudioViewModel;

// The settings sheet's tabs, in the order of their pills.
enum class DBSettingsTab { general, localAI, drivers, logs };

const std::array<DBSettingsTab, 4> &allSettingsTabs();
std::string_view rawValue(DBSettingsTab tab);
// Exactly the four raw values, case-sensitive.
std::optional<DBSettingsTab> settingsTabFromRawValue(std::string_view raw);

// What one presentation of the settings sheet remembers; the next presentation starts afresh.
class DBSettingsUIState : public QObject {
    Q_OBJECT

public:
    explicit DBSettingsUIState(QObject *parent = nullptr);

    DBSettingsTab selectedTab() const { return selectedTab_; }
    void setSelectedTab(DBSettingsTab tab);
    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLogin(bool enabled);
    bool hasSavedAIAPIKey() const { return hasSavedAIAPIKey_; }
    void setHasSavedAIAPIKey(bool saved);

signals:
    void selectedTabChanged();
    void launchAtLoginChanged();
    void hasSavedAIAPIKeyChanged();

private:
    DBSettingsTab selectedTab_ = DBSettingsTab::general;
    bool launchAtLogin_ = false; // until the desktop is read
    bool hasSavedAIAPIKey_ = false;
};

// The studio's settings sheet: a title row, the four tab pills and the chosen tab below a divider. There
// is no Apply: every control saves as it changes, so closing only hides the sheet. Each time the sheet is
// shown it reads the login item and whether an AI key is saved again.
class DBSettingsView : public vorn::VornGroundBackground {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 720;
    static constexpr int minimumHeight = 560;
    static constexpr int idealWidth = 780;
    static constexpr int idealHeight = 640;

    // Without `onClose` the sheet shows no close button and Escape is left to whoever hosts it.
    DBSettingsView(DBStudioViewModel &model, std::function<void()> onClose, QColor accent, QWidget *parent = nullptr);
    ~DBSettingsView() override;

    DBSettingsUIState &uiState() const { return *uiState_; }
    vorn::VornBrandMark *brandMark() const { return brandMark_; }
    QAbstractButton *closeButton() const { return close_; } // null without onClose
    vorn::VornGlassButton *tabButton(DBSettingsTab tab) const;
    QWidget *content() const { return content_; }
    vorn::VornAIUnifiedSettingsCard *aiCard() const { return aiCard_; } // while the AI tab shows

    // The login item and the saved AI key, read again.
    void refresh();

    QSize sizeHint() const override { return {idealWidth, idealHeight}; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void retranslate();
    void showSelectedTab();
    QWidget *makeContent(DBSettingsTab tab);
    QWidget *makeAICard();

    DBStudioViewModel &model_;
    std::function<void()> onClose_;
    QColor accent_;
    DBSettingsUIState *uiState_;
    vorn::VornBrandMark *brandMark_ = nullptr;
    QLabel *title_ = nullptr;
    QAbstractButton *close_ = nullptr;
    std::array<vorn::VornGlassButton *, 4> tabs_{};
    QVBoxLayout *contentLayout_ = nullptr;
    QWidget *content_ = nullptr;
    vorn::VornVersionAndLogsView *versionAndLogs_ = nullptr;    // the logs tab's panel, while shown
    vorn::VornBinding<vorn::VornAIConfig> *aiConfig_ = nullptr; // the settings' three AI fields
    vorn::VornAIUnifiedSettingsCard *aiCard_ = nullptr;         // the AI tab's card, while shown
    std::optional<DBSettingsTab> shownTab_;
};

} // namespace vorndb
