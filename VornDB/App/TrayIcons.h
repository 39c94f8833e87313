#pragma once

#include <QIcon>

namespace vorndb {

enum class TrayState {
    idle,      // nothing connected: the outline
    connected, // a connection, no tunnel: filled
    tunnelled, // an SSH tunnel open: filled and tinted
};

// The tray icon of a state, drawn at the sizes trays ask for.
QIcon trayIcon(TrayState state);

} // namespace vorndb
