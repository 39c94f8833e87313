#pragma once

#include <QObject>

namespace vorndb {

// Turns SIGTERM and SIGINT into a quit of the event loop, so the program ends as Quit ends it: sessions,
// tunnels and the live tile closed, saved files written.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);
};

} // namespace vorndb
