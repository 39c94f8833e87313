#include "VornKit/Platform/ProgramInfo.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    vorn::ProgramInfo::setName("vorndb");
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0)) {
        std::puts("Usage: vorndb <command> [options]");
        return 0;
    }
    std::fputs("Usage: vorndb <command> [options]\n", stderr);
    return 2;
}
