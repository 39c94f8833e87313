#include "VornKit/UI/Desktop/VornBackgroundWork.h"

#include "VornKit/Foundation/VornExecutor.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/Qt/VornQtExecutor.h"

namespace vorn {

void vornRunInBackground(std::function<void()> work)
{
    VornQtExecutor::post(nullptr, std::move(work));
}

void vornWriteDefaultsInBackground()
{
    UserDefaults::setWriteScheduler([](std::function<void()> write) {
        // Once the executor has stopped taking work (the program is ending), the write happens here, so
        // the last frame and language are never lost.
        if (!VornExecutor::shared().isAccepting()) {
            write();
            return;
        }
        vornRunInBackground(std::move(write));
    });
}

} // namespace vorn
