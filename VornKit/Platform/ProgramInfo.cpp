#include "VornKit/Platform/ProgramInfo.h"

#include "VornKit/Platform/XdgPaths.h"

#include <mutex>

namespace vorn {
namespace {
std::mutex nameMutex;
std::string programName;
} // namespace

void ProgramInfo::setName(std::string name)
{
    std::lock_guard lock(nameMutex);
    programName = std::move(name);
}

std::string ProgramInfo::name()
{
    std::lock_guard lock(nameMutex);
    if (programName.empty()) {
        auto exe = XdgPaths::executablePath();
        programName = exe ? exe->filename().string() : "vorn";
    }
    return programName;
}

} // namespace vorn
