#pragma once

#include "VornDBCore/Discovery/InstalledCLIDriverStatus.h"

#include <QWidget>

#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace vorndb {

class StudioContext;
class StudioDiscovery;

// The settings sheet's Drivers tab: each engine's client (or built-in driver), found or not, with where it
// was found or how to install it. Recheck looks again, off the GUI thread.
class DBSettingsDriversSection : public QWidget {
    Q_OBJECT

public:
    DBSettingsDriversSection(StudioContext &context, StudioDiscovery &discovery, QWidget *parent = nullptr);

    QAbstractButton *recheckButton() const { return recheck_; }

private:
    void retranslate();
    void showDrivers();

    StudioContext &context_;
    StudioDiscovery &discovery_;
    QLabel *title_ = nullptr;
    QAbstractButton *recheck_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    std::vector<InstalledCLIDriverStatus> shown_;
    bool filled_ = false;
};

} // namespace vorndb
