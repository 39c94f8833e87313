/*
 * Decides from the kernel's TCP socket tables whether a port reachable over loopback is held by
 * one given user. The two-argument form reads both tables and hands their text to the
 * four-argument form, which scans IPv4 and then IPv6 with one shared count. A single matching
 * listener of another uid makes the answer false, and so does finding no listener.
 */
#include "VornKit/Agent/VornAgentBrowserBridge.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace vorn::agent {
namespace {

constexpr const char *listenState = "0A";

// Local addresses, as the kernel prints them, on which a connection to 127.0.0.1 can arrive.
bool acceptsLoopbackV4(const std::string &hex)
{
    return hex == "0100007F" || hex == "00000000";
}

bool acceptsLoopbackV6(const std::string &hex)
{
    return hex == "00000000000000000000000000000000" || // [::], dual stack
           hex == "0000000000000000FFFF00000100007F";   // [::ffff:127.0.0.1]
}

std::string readWhole(const char *path)
{
    // A file that can't be opened yields empty text, which adds no listeners.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts the listeners on `port` that accept loopback connections; false when one belongs to another uid.
bool scan(const std::string &table, int port, unsigned uid, bool v6, int &ours)
{
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line); // header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned owner = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> owner)) {
            continue;
        }
        const auto colon = local.rfind(':');
        if (state != listenState || colon == std::string::npos) {
            continue;
        }
        unsigned long localPort = 0;
        try {
            // The port is hex: "0100007F:1F90" gives 8080.
            localPort = std::stoul(local.substr(colon + 1), nullptr, 16);
        } catch (...) {
            continue;
        }
        const std::string address = local.substr(0, colon);
        if (static_cast<int>(localPort) != port || !(v6 ? acceptsLoopbackV6(address) : acceptsLoopbackV4(address))) {
            continue;
        }
        if (owner != uid) {
            return false;
        }
        ++ours;
    }
    return true;
}

} // namespace

bool loopbackListenerBelongsTo(int port, unsigned uid, const std::string &tcpTable, const std::string &tcp6Table)
{
    int ours = 0;
    return scan(tcpTable, port, uid, false, ours) && scan(tcp6Table, port, uid, true, ours) && ours > 0;
}

bool loopbackListenerBelongsTo(int port, unsigned uid)
{
    return loopbackListenerBelongsTo(port, uid, readWhole("/proc/net/tcp"), readWhole("/proc/net/tcp6"));
}

} // namespace vorn::agent
