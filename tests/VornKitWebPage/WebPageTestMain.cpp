#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The browser engine keeps nothing of the user's: home, XDG and runtime folders are the test's own.
    const vorn::test::TempDir folders;
    for (const char *sub : {"home", "data", "config", "cache", "runtime"}) {
        std::filesystem::create_directories(folders / sub);
    }
    std::filesystem::permissions(folders / "runtime", std::filesystem::perms::owner_all);
    ::setenv("HOME", (folders / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folders / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folders / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folders / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folders / "runtime").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Chromium refuses to start its sandbox as root (CI runs as root); the library never turns it off.
    if (::geteuid() == 0) {
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
