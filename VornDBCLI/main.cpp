#include "VornDBCLI/VornDBCLI.h"
#include "VornKit/Platform/ProgramInfo.h"

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    vorn::ProgramInfo::setName("vorndb");
    vorn::ProgramInfo::setDisplayName("VornDB");
    return vorndb::cli::VornDBCLI::run(std::vector<std::string>(argv + 1, argv + argc));
}
