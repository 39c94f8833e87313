#include "VornKit/UI/Desktop/VornBackgroundWork.h"

#include "VornKit/Platform/UserDefaults.h"

#include <QThreadPool>

namespace vorn {

void vornRunInBackground(std::function<void()> work)
{
    QThreadPool::globalInstance()->start(std::move(work));
}

void vornWriteDefaultsInBackground()
{
    UserDefaults::setWriteScheduler([](std::function<void()> write) { vornRunInBackground(std::move(write)); });
}

} // namespace vorn
