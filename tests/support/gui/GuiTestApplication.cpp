/*
 * Builds the process-wide Qt application on the first call and hands out the same object
 * afterwards. The environment is settled first, then the application is created, and icons,
 * locale, style and fonts are set on it, so that rendering depends little on the machine's desktop
 * settings.
 */
#include "support/gui/GuiTestApplication.h"

#include "VornKit/UI/Desktop/VornQtMainThreadPoster.h"
#include "VornKit/UI/Glass/VornGlassStyle.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLocale>

#include <cstdlib>

namespace vorn::test {

namespace {

constexpr const char *dejaVuFolder = "/usr/share/fonts/truetype/dejavu";

void loadDejaVu()
{
    // Registered by file, so the fonts are DejaVu even where fontconfig prefers another family.
    const QDir folder(QString::fromLatin1(dejaVuFolder));
    // A font that is not installed is skipped without an error, and Qt then picks a substitute.
    for (const auto &name : {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans-Bold.ttf"),
                             QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("DejaVuSansMono-Bold.ttf")}) {
        if (folder.exists(name)) {
            QFontDatabase::addApplicationFont(folder.filePath(name));
        }
    }
}

} // namespace

QApplication &guiApplication()
{
    // The initialiser of a local static runs once. The variables are set ahead of the constructor
    // because Qt reads them while the application is being created.
    static QApplication *application = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::unsetenv("QT_QPA_PLATFORMTHEME");
        ::unsetenv("QT_STYLE_OVERRIDE");
        ::unsetenv("QT_SCALE_FACTOR");
        ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
        // QApplication keeps references to argc and argv, so they must live as long as it does;
        // plain locals would dangle after the lambda returns.
        static int argc = 1;
        static char name[] = "vorn-gui-tests";
        static char *argv[] = {name, nullptr};
        // Never deleted: widgets of static test fixtures may outlive main.
        auto *app = new QApplication(argc, argv);
        QIcon::setThemeSearchPaths({});
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName(QStringLiteral("vorn-no-theme"));
        QLocale::setDefault(QLocale::c());
        vorn::vornApplyGlassStyle(); // as the program does
        vorn::vornInstallQtMainThreadPoster();
        loadDejaVu();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(10);
        QApplication::setFont(font);
        return app;
    }();
    return *application;
}

} // namespace vorn::test
