// The program's message filter: Qt's font-probe line is dropped, whatever the faces installed; every other
// message reaches the handler that was there before.
#include "VornKit/UI/Desktop/VornQtMessageFilter.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace vorn {
namespace {

QStringList received;

void recording(QtMsgType /*type*/, const QMessageLogContext & /*context*/, const QString &message)
{
    received.append(message);
}

TEST(VornQtMessageFilter, DropsOnlyTheFontProbeLine)
{
    const QtMessageHandler before = qInstallMessageHandler(recording);
    vornInstallQtMessageFilter();
    vornInstallQtMessageFilter(); // a second call changes nothing
    received.clear();
    // As Qt's font database writes it, for a face whose tables lack the script asked for.
    qWarning("  OpenType support missing for \"%s\", script %d", "Probe Sans", 11);
    qWarning("OpenType support missing for \"%s\", script %d", "Other", 20);
    qWarning("A warning of our own: OpenType support missing for \"x\"");
    qInfo("OpenType support missing for \"info\"");
    qInstallMessageHandler(before);
    EXPECT_EQ(received, (QStringList{"A warning of our own: OpenType support missing for \"x\"",
                                     "OpenType support missing for \"info\""}));
    EXPECT_TRUE(vornIsFontProbeNoise("  OpenType support missing for \"DejaVu Sans\", script 11"));
    EXPECT_FALSE(vornIsFontProbeNoise("OpenType support"));
}

} // namespace
} // namespace vorn
