#pragma once

#include "support/gui/GuiTestApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vorndb::test {

// The offscreen platform with two screens side by side: a 1920 x 1080 one at the origin (the primary)
// and a 1280 x 720 one to its right, so window placement is checked on both sizes in one process.
inline constexpr const char *studioScreens = R"({
  "windowFrameMargins": false,
  "screens": [
    {"name": "Wide", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "Small", "x": 1920, "y": 0, "width": 1280, "height": 720, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
  ]
})";

// The widgets' application, offscreen on the two screens above, made before anything asks for a core one.
inline void ensureGuiApplication()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (QCoreApplication::instance() != nullptr || (platform != nullptr && std::strcmp(platform, "offscreen") != 0)) {
        vorn::test::guiApplication();
        return;
    }
    const QString path = QDir::temp().filePath(QStringLiteral("vorndb-studio-screens-%1.json").arg(::getpid()));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(studioScreens);
        file.close();
        ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit().constData(), 1);
    }
    vorn::test::guiApplication();
    QFile::remove(path); // read once, as the platform starts
}

} // namespace vorndb::test
