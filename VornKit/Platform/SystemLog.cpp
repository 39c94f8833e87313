#include "VornKit/Platform/SystemLog.h"

#include "VornKit/Platform/ProgramInfo.h"

#include <mutex>
#include <string>
#include <syslog.h>

namespace vorn {
namespace {

int priority(SystemLog::Level level)
{
    switch (level) {
    case SystemLog::Level::debug: return LOG_DEBUG;
    case SystemLog::Level::info: return LOG_INFO;
    case SystemLog::Level::warn: return LOG_WARNING;
    case SystemLog::Level::error: return LOG_ERR;
    }
    return LOG_INFO;
}

} // namespace

void SystemLog::write(Level level, std::string_view category, std::string_view message)
{
    // openlog keeps the pointer it is given, so the ident must outlive every call.
    static std::once_flag opened;
    static std::string ident;
    std::call_once(opened, [] {
        ident = ProgramInfo::name();
        ::openlog(ident.c_str(), LOG_PID | LOG_NDELAY, LOG_USER);
    });
    ::syslog(priority(level), "[%.*s] %.*s", static_cast<int>(category.size()), category.data(),
             static_cast<int>(message.size()), message.data());
}

} // namespace vorn
