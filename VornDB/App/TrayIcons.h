#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <string_view>

namespace vorndb {

enum class TrayState {
    idle,      // nothing connected: the outline
    connected, // a connection, no tunnel: filled
    tunnelled, // an SSH tunnel open: filled and tinted
};

// The kit symbol and its colour in each state.
std::string_view traySymbol(TrayState state);
QColor trayTint(TrayState state);

// What a badge on the icon can hold legibly at 16 pixels: the tunnel count of "SSH·n" ("9+" past nine),
// else the first two letters of an engine tag; empty for none.
QString trayBadgeText(const QString &statusTitle);

// The tray icon of a state, drawn at the sizes trays ask for, with the status title's badge (see above)
// in its lower right corner: an opaque plate with a rim, so it reads on light and dark panels alike.
QIcon trayIcon(TrayState state, const QString &statusTitle = {});
// One size of it.
QPixmap trayPixmap(TrayState state, const QString &statusTitle, int size);

// The badge's plate and its text in a state.
QColor trayBadgePlate(TrayState state);
QColor trayBadgeInk(TrayState state);

} // namespace vorndb
