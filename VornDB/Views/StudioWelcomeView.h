#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace vorn {
class VornGlassButton;
class VornPrimaryButton;
} // namespace vorn

namespace vorndb {

class StudioContext;
class StudioDiscovery;

// The centre while nothing is connected: the product, what it does, and the usual first steps.
class StudioWelcomeView : public QWidget {
public:
    // `onNewConnection` opens the connection editor for a new connection.
    StudioWelcomeView(StudioContext &context, StudioDiscovery &discovery, std::function<void()> onNewConnection,
                      QWidget *parent = nullptr);

private:
    void retranslate();

    StudioContext &context_;
    StudioDiscovery &discovery_;
    std::function<void()> onNewConnection_;
    QLabel *title_;
    QLabel *subtitle_;
    vorn::VornPrimaryButton *newConnection_;
    vorn::VornGlassButton *discover_;
    vorn::VornGlassButton *openFile_;
    vorn::VornGlassButton *newSQLite_;
};

} // namespace vorndb
