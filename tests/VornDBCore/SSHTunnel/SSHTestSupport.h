/*
 * Puts a shell script at bin/ssh under a folder that a tunnel manager is then given, and scans
 * /proc for direct children of the test process that run under a given name. Tests write the
 * script before they start a tunnel, and use the scan afterwards to see that nothing was left
 * running.
 */
#pragma once

#include "support/TestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace vorndb::test {

// A program folder whose bin/ssh is the given shell script, found by the manager before the system's ssh.
inline void writeSSHStandIn(const std::filesystem::path &resources, const std::string &script)
{
    std::filesystem::create_directories(resources / "bin");
    const auto path = resources / "bin" / "ssh";
    vorn::test::writeFile(path, "#!/bin/sh\n" + script + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

// The ids of this process's children running a program named `name`.
inline std::vector<pid_t> childrenNamed(const std::string &name)
{
    std::vector<pid_t> found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string process = entry.path().filename().string();
        if (process.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) {
            continue; // gone meanwhile
        }
        const auto open = stat.find('(');
        // The name sits in parentheses and may itself hold spaces or a ')', so the last one ends
        // it: in "12 (a) b) S 7" the name is "a) b", and the state and parent id are read from
        // what follows.
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        const std::string comm = stat.substr(open + 1, close - open - 1);
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() &&
            comm == name) {
            found.push_back(static_cast<pid_t>(std::stoi(process)));
        }
    }
    return found;
}

} // namespace vorndb::test
