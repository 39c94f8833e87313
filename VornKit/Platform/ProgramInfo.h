#pragma once

#include <string>

namespace vorn {

// The running program's name: it names its defaults folder, its log file and its system-log ident.
class ProgramInfo {
public:
    // Each program's main sets it first thing; until then it is the executable's file name.
    static void setName(std::string name);
    static std::string name();
    // The desktop entry's id ("com.halvanon.vorndb") and the name shown to people; empty until set.
    static void setDesktopFileId(std::string id);
    static std::string desktopFileId();
    static void setDisplayName(std::string name);
    static std::string displayName();
};

} // namespace vorn
