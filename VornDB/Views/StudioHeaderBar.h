#pragma once

#include "VornDB/ViewModel/WorkspaceMode.h"
#include "VornKit/UI/Panels/VornUnifiedHeaderBar.h"

#include <QColor>

#include <map>

class QLabel;

namespace vorn {
class VornActivitySpinner;
class VornCreditsHeaderPill;
class VornGlassButton;
class VornVersionBadgeButton;
} // namespace vorn

namespace vorndb {

class DBStudioViewModel;

// The bar across the top of the studio window: the product, the active connection, the connecting
// status, the workspace mode buttons and the tools (discovery, inspector, credits, settings).
class StudioHeaderBar : public vorn::VornUnifiedHeaderBar {
public:
    StudioHeaderBar(DBStudioViewModel &model, QColor accent, QWidget *parent = nullptr);

private:
    void refreshConnection();
    void rebuildCapsule();
    void retitleModeButtons();
    void refreshConnecting();
    void refreshModeButtons();
    void refreshActiveStates();
    void retranslate();
    vorn::VornGlassButton *modeButton(WorkspaceMode mode, const char *symbol, const QString &title);

    DBStudioViewModel &model_;
    QColor accent_;
    QWidget *capsule_;
    QString capsuleKey_;
    QWidget *connecting_;
    vorn::VornActivitySpinner *spinner_;
    QLabel *statusText_;
    QWidget *modeButtons_;
    std::map<WorkspaceMode, vorn::VornGlassButton *> modes_;
    QString modeKey_;
    vorn::VornGlassButton *discover_;
    vorn::VornGlassButton *inspectorToggle_;
    vorn::VornGlassButton *settings_;
    vorn::VornGlassButton *quickAccess_; // the program shows the tray's popover from it
    vorn::VornCreditsHeaderPill *credits_;
    vorn::VornVersionBadgeButton *versionBadge_;
};

} // namespace vorndb
