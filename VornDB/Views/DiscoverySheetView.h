#pragma once

#include "VornDBCore/Discovery/DiscoveredDatabaseCandidate.h"
#include "VornDBCore/Discovery/InstalledCLIDriverStatus.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"

#include <QColor>

#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace vorn {
class VornActivitySpinner;
class VornGlassButton;
} // namespace vorn

namespace vorndb {

class DiscoveryCandidateList;
class StudioContext;
class StudioDiscovery;

// What local discovery found: the databases reachable here, each imported and connected in one step, and
// the state of the database clients. It shows discovery's latest results and never scans when shown;
// Rescan runs discovery again.
class DiscoverySheetView : public vorn::VornGroundBackground {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 680;
    static constexpr int sheetHeight = 580;

    DiscoverySheetView(StudioContext &context, StudioDiscovery &discovery, std::function<void()> onClose, QColor accent,
                       QWidget *parent = nullptr);
    ~DiscoverySheetView() override;

    // The line under a candidate's name: its file, or where it listens.
    static QString endpointLine(const DiscoveredDatabaseCandidate &candidate);

private:
    void retranslate();
    void refresh();
    void rebuildCandidates();
    void rebuildDrivers();
    QWidget *driverRow(const InstalledCLIDriverStatus &status);

    StudioContext &context_;
    StudioDiscovery &discovery_;
    std::function<void()> onClose_;
    QColor accent_;
    QLabel *title_ = nullptr;
    QLabel *subtitle_ = nullptr;
    vorn::VornGlassButton *rescan_ = nullptr;
    QAbstractButton *close_ = nullptr;
    QLabel *candidatesTitle_ = nullptr;
    vorn::VornActivitySpinner *spinner_ = nullptr;
    QLabel *empty_ = nullptr;
    DiscoveryCandidateList *candidateList_ = nullptr;
    QLabel *driversTitle_ = nullptr;
    QVBoxLayout *driverRows_ = nullptr;
    std::vector<DiscoveredDatabaseCandidate> shownCandidates_;
    std::vector<InstalledCLIDriverStatus> shownDrivers_;
    std::vector<QWidget *> driverWidgets_;
};

} // namespace vorndb
