#pragma once

namespace vorn {

// Makes Qt's event loop the kit's main thread: what a store hands back from a worker runs on the GUI
// thread, queued behind the events already waiting. Called once, after the application object exists;
// work posted once the application is gone is dropped.
void vornInstallQtMainThreadPoster();

} // namespace vorn
