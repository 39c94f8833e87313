/*
 * Holds three strings for the whole process behind one mutex and hands them out as copies, so a
 * caller's text stays good when another thread sets a new one. The program name alone has a
 * fallback, worked out by the first read that finds it empty and then kept.
 */
#include "VornKit/Platform/ProgramInfo.h"

#include "VornKit/Platform/XdgPaths.h"

#include <mutex>

namespace vorn {
namespace {
std::mutex nameMutex;
std::string programName;
std::string programDesktopFileId;
std::string programDisplayName;
} // namespace

void ProgramInfo::setName(std::string name)
{
    std::lock_guard lock(nameMutex);
    programName = std::move(name);
}

std::string ProgramInfo::name()
{
    std::lock_guard lock(nameMutex);
    // Setting an empty name brings the fallback back; a later setName still replaces it.
    if (programName.empty()) {
        auto exe = XdgPaths::executablePath();
        programName = exe ? exe->filename().string() : "vorn";
    }
    return programName;
}

void ProgramInfo::setDesktopFileId(std::string id)
{
    std::lock_guard lock(nameMutex);
    programDesktopFileId = std::move(id);
}

std::string ProgramInfo::desktopFileId()
{
    std::lock_guard lock(nameMutex);
    return programDesktopFileId;
}

void ProgramInfo::setDisplayName(std::string name)
{
    std::lock_guard lock(nameMutex);
    programDisplayName = std::move(name);
}

std::string ProgramInfo::displayName()
{
    std::lock_guard lock(nameMutex);
    return programDisplayName;
}

} // namespace vorn
