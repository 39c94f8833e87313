#include "VornDBCLI/VornDBCLI.h"
#include "VornKit/Foundation/VornExecutor.h"
#include "VornKit/Platform/ProgramInfo.h"

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    vorn::ProgramInfo::setName("vorndb");
    vorn::ProgramInfo::setDisplayName("VornDB");
    const int status = vorndb::cli::VornDBCLI::run(std::vector<std::string>(argv + 1, argv + argc));
    // Background work (a name lookup past its caller's deadline) is stopped or waited for, bounded,
    // before the program's objects go.
    (void)vorn::VornExecutor::shared().shutdown();
    return status;
}
