#pragma once

#include <sys/types.h>

namespace vorn {

// Reaps children the program starts and never waits for (a browser, a file manager), so none stays a
// zombie. One executor job polls them while any is left, rather than a thread blocked on each: such a
// child may live for hours. At a quit the job stops at once; a child still running then is the init
// process's to reap.
class VornChildReaper {
public:
    static void reap(pid_t child);
};

} // namespace vorn
