#pragma once

#include <QColor>
#include <QIcon>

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

// The tray icon of a state, drawn at the sizes trays ask for.
QIcon trayIcon(TrayState state);

} // namespace vorndb
