// vorn_screens: draws every registered screen state to <folder>/<name>.png.
//   vorn_screens <folder> [name...]     only the named states when names are given
//   vorn_screens --list
#include "ScreenRegistry.h"

#include "support/gui/GuiTestApplication.h"
#include "support/gui/GuiTestHelpers.h"

#include <QDir>
#include <QImageWriter>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Settings and user defaults a state might read go to a folder of this run's own.
void isolateUserFolders(const std::filesystem::path &root)
{
    for (const char *sub : {"home", "data", "config", "cache"}) {
        std::filesystem::create_directories(root / sub);
    }
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Answered before any folder or application is created, so listing needs no display. It counts
    // only as the sole argument; "--list x" falls through to the usage message.
    if (args.size() == 1 && args[0] == "--list") {
        for (const auto &state : vorn::screens::screenStates()) {
            std::printf("%s\n", state.name.c_str());
        }
        return 0;
    }
    if (args.empty() || args[0].starts_with("-")) {
        std::fprintf(stderr, "usage: vorn_screens <folder> [name...] | --list\n");
        return 2;
    }
    const std::filesystem::path folder = args[0];
    const std::vector<std::string> only(args.begin() + 1, args.end());

    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // created.
    char scratch[] = "/tmp/vorn-screens.XXXXXX";
    if (::mkdtemp(scratch) == nullptr) {
        std::perror("vorn_screens: mkdtemp");
        return 1;
    }
    // Has to run before the application and the screens exist, so that whatever looks up the home
    // or XDG folders finds the scratch ones.
    isolateUserFolders(scratch);
    vorn::test::guiApplication();
    std::filesystem::create_directories(folder);

    int failures = 0;
    for (const auto &state : vorn::screens::screenStates()) {
        // Filters the registry instead of looking up each argument, so pictures come out in
        // registry order and a name given twice is drawn once.
        if (!only.empty() && std::find(only.begin(), only.end(), state.name) == only.end()) {
            continue;
        }
        const QImage image = vorn::screens::renderScreen(state);
        if (const auto problem = vorn::test::imageProblem(image); !problem.empty()) {
            std::fprintf(stderr, "vorn_screens: %s: %s\n", state.name.c_str(), problem.c_str());
            // A failed state is counted and skipped; the others are still drawn, and the exit code
            // becomes 1 at the end.
            ++failures;
            continue;
        }
        const auto file = folder / (state.name + ".png");
        QImageWriter writer(QString::fromStdString(file.string()), "png");
        if (!writer.write(image)) {
            std::fprintf(stderr, "vorn_screens: %s: %s\n", file.c_str(), writer.errorString().toUtf8().constData());
            ++failures;
            continue;
        }
        std::printf("%s\n", file.c_str());
    }
    // Removed only after the last render, since the environment points into this folder until
    // then.
    std::filesystem::remove_all(scratch);
    return failures == 0 ? 0 : 1;
}
