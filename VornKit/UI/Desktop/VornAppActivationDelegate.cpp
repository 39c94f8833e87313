/*
 * Brings a program forward at launch and on a repeated start, and logs the launch. At launch the
 * program name, version and distribution name are joined into one log line, then a timer on the
 * application object raises a window. A reopen takes one of two paths: it raises a window
 * directly, or posts a notification through the in-process centre. The functions share no state,
 * so a delegate object need not outlive the timer.
 */
#include "VornKit/UI/Desktop/VornAppActivationDelegate.h"

#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Foundation/VornAppVersion.h"
#include "VornKit/Platform/NotificationCenter.h"
#include "VornKit/Platform/ProgramInfo.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <fstream>

namespace vorn {
namespace {

// os-release values may be quoted with shell quoting; backslash escapes only matter inside quotes.
std::string unquoted(std::string_view value)
{
    // The length test must come first, since front() and back() need a non-empty view and a lone
    // quote would otherwise match itself.
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front()) {
        return std::string(value);
    }
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    std::string text;
    for (std::size_t at = 0; at < value.size(); ++at) {
        // Inside double quotes "A \"B\"" becomes A "B"; inside single quotes the backslash stays.
        // A backslash at the very end has nothing to escape and is kept.
        if (quote == '"' && value[at] == '\\' && at + 1 < value.size()) {
            ++at;
        }
        text += value[at];
    }
    return text;
}

} // namespace

std::string VornAppActivationDelegate::programName()
{
    if (const QString display = QGuiApplication::applicationDisplayName(); !display.isEmpty()) {
        return display.toStdString();
    }
    if (const QString name = QCoreApplication::applicationName(); !name.isEmpty()) {
        return name.toStdString();
    }
    return ProgramInfo::name();
}

std::string VornAppActivationDelegate::operatingSystemPrettyName(const std::filesystem::path &osRelease)
{
    std::ifstream file(osRelease);
    std::string line;
    std::string found;
    // Reads on to the end, so the last assignment wins, as when a shell sources the file. A file
    // that can't be opened ends the loop at once.
    while (std::getline(file, line)) {
        constexpr std::string_view key = "PRETTY_NAME=";
        if (line.starts_with(key)) {
            found = unquoted(std::string_view(line).substr(key.size()));
        }
    }
    return found;
}

std::string VornAppActivationDelegate::launchMessage(const std::string &programName, const std::string &shortVersion,
                                                     const std::string &buildNumber, const std::string &prettyName)
{
    return programName + " v" + shortVersion + " (" + buildNumber + ") launched (Linux" +
           (prettyName.empty() ? "" : " " + prettyName) + ")";
}

void VornAppActivationDelegate::applicationDidFinishLaunching()
{
    const std::string name = programName();
    const VornAppVersion version = VornAppVersion::current("1.0.0", "100");
    std::string pretty = operatingSystemPrettyName();
    if (pretty.empty()) {
        pretty = operatingSystemPrettyName("/usr/lib/os-release");
    }
    VornAppLogger::shared(name).log(VornLogLevel::info, "lifecycle",
                                    launchMessage(name, version.shortVersion, version.buildNumber, pretty));
    // The timer needs an event loop, so without an application object only the log line is
    // written.
    if (QCoreApplication::instance() != nullptr) {
        QTimer::singleShot(100, QCoreApplication::instance(), &VornAppActivationDelegate::bringStudioWindowToFront);
    }
}

bool VornAppActivationDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (hasVisibleWindows) {
        bringStudioWindowToFront();
    } else {
        NotificationCenter::defaultCenter().post(reopenStudioWindowNotification);
    }
    return true;
}

// Windows in the order they were made; a hidden window stays hidden.
void VornAppActivationDelegate::bringStudioWindowToFront()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = window->type();
        // Types are compared whole: Qt::Tool (0xb) contains the bits of Qt::Dialog (0x3), so a bit
        // test would let tool windows through.
        if (!window->isVisible() || (type != Qt::Window && type != Qt::Dialog)) {
            continue;
        }
        // Clears just this one bit, so a maximized window comes back maximized.
        if (window->windowStates() & Qt::WindowMinimized) {
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        }
        window->raise();
        window->requestActivate();
        return;
    }
}

} // namespace vorn
