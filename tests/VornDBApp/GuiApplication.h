#pragma once

#include <QApplication>

#include <cstdlib>

namespace vorndb::test {

// The widgets' application, offscreen, made before anything asks for a core one.
inline void ensureGuiApplication()
{
    static int argc = 1;
    static char name[] = "vorndb_studio_ui_tests";
    static char *argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QApplication(argc, argv); // lives until the process ends, like a program's
    }
}

} // namespace vorndb::test
