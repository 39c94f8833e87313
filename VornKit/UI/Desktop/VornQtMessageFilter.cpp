/*
 * Puts a handler in front of the current Qt message handler that swallows one kind of warning and
 * forwards the rest.
 */
#include "VornKit/UI/Desktop/VornQtMessageFilter.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace vorn {

namespace {

QtMessageHandler previousHandler = nullptr;

void filtered(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The text alone is not enough: the same words at another severity still get through.
    if (type == QtWarningMsg && vornIsFontProbeNoise(message.toUtf8().constData())) {
        return;
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
        return;
    }
    // Qt's own handler has no public entry: its format, to stderr, as it writes it.
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

} // namespace

bool vornIsFontProbeNoise(const char *message)
{
    // Leading spaces are skipped, so an indented line matches as well; the rest must start with
    // the exact prefix.
    while (*message == ' ') {
        ++message;
    }
    constexpr const char *prefix = "OpenType support missing for ";
    return std::strncmp(message, prefix, std::strlen(prefix)) == 0;
}

void vornInstallQtMessageFilter()
{
    static std::once_flag once;
    // A second installation would make filtered() its own previousHandler, and it would then call
    // itself without end.
    std::call_once(once, [] { previousHandler = qInstallMessageHandler(filtered); });
}

} // namespace vorn
