// xdg-open for tests. $VORN_XDG_OPEN_RECORD names a folder: each run writes "args-<pid>" (one argument
// a line) before fetching, and "page-<pid>" (the final status on the first line, then the body) after.

#include "VornKit/Platform/HttpSession.h"
#include "VornKit/Platform/HttpTransportError.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    const char *record = std::getenv("VORN_XDG_OPEN_RECORD");
    if (record == nullptr) {
        return 2;
    }
    const std::string folder(record);
    const std::string pid = std::to_string(::getpid());
    {
        std::ofstream args(folder + "/args-" + pid + ".tmp");
        for (int i = 1; i < argc; ++i) {
            args << argv[i] << '\n';
        }
    }
    std::rename((folder + "/args-" + pid + ".tmp").c_str(), (folder + "/args-" + pid).c_str());
    if (argc != 2) {
        return 1;
    }
    std::string page;
    try {
        const auto response = vorn::HttpSession().send({.url = argv[1], .timeout = std::chrono::seconds(30)});
        page = std::to_string(response.head.statusCode) + "\n" + response.body;
    } catch (const vorn::HttpTransportError &error) {
        page = "failed\n" + std::string(error.what());
    }
    {
        std::ofstream out(folder + "/page-" + pid + ".tmp");
        out << page;
    }
    std::rename((folder + "/page-" + pid + ".tmp").c_str(), (folder + "/page-" + pid).c_str());
    return 0;
}
