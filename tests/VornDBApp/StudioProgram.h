/*
 * Runs the built studio as a separate process that tests watch from outside. StudioProgram makes
 * temporary folders and an environment that points at them; the caller adds what else is needed,
 * sets that environment on the process and starts it. The program's progress shows through its
 * files and the bus, so eventually() polls for it.
 */
#pragma once

#include "support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace vorndb::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Looks once before checking the time, then every 50 ms. The sleep runs no Qt events, so the
// condition must not depend on this thread's event loop.
inline bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 15s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

// A studio started with its own home, data and configuration folders.
struct StudioProgram {
    StudioProgram()
    {
        for (const char *sub : {"home", "data", "config", "cache", "elsewhere"}) {
            fs::create_directories(dir / sub);
        }
        environment.insert("HOME", QString::fromStdString((dir / "home").string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((dir / "data").string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
        environment.insert("XDG_CACHE_HOME", QString::fromStdString((dir / "cache").string()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    }
    ~StudioProgram()
    {
        // Reached with the process still running when a test stops early; it must end before its
        // folders are removed.
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(5000);
        }
    }
    QString program() const
    {
        // VORN_BUILD_DIR must be set, as a path cannot be made from a null pointer.
        return QString::fromStdString((fs::path(std::getenv("VORN_BUILD_DIR")) / "bin" / "VornDB").string());
    }
    fs::path tile() const { return dir / "data" / "HalvanOn" / "SuiteTelemetry" / "LiveTiles" / "vorndb.json"; }

    vorn::test::TempDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess first;
};

} // namespace vorndb::test
