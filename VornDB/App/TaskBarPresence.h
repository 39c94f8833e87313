#pragma once

class QWidget;

namespace vorndb {

// Asks the window manager to list a shown window in the task bar, or to leave it out. Only X11 window
// managers are asked; elsewhere the window stays listed.
void setListedInTaskBar(QWidget &window, bool listed);

} // namespace vorndb
