#pragma once

#include <QStringList>

#include <functional>

namespace vorndb {

class DBStudioViewModel;

// Carries out an Open the desktop or a later start hands over: each file with a database or SQL extension
// (in any case) shows the window and opens; a studio link goes to the view model as a followed link;
// anything else is ignored. One hand-over carries out at most `handOverLimit` of them: a burst from
// another program cannot freeze the window, and the rest are refused with one message.
inline constexpr int handOverLimit = 8;
void openHandedOverURIs(DBStudioViewModel &model, const QStringList &uris, const std::function<void()> &showWindow);

} // namespace vorndb
