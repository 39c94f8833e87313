#pragma once

#include <QStringList>

#include <functional>

namespace vorndb {

class DBStudioViewModel;

// Carries out an Open the desktop or a later start hands over: each file with a database or SQL extension
// (in any case) shows the window and opens; a studio link goes to the view model as a followed link;
// anything else is ignored.
void openHandedOverURIs(DBStudioViewModel &model, const QStringList &uris, const std::function<void()> &showWindow);

} // namespace vorndb
