// The Redis workspace in the studio window (keys, a string and a hash inspected, the console) and the
// new-key sheet, over a fixture responder that answers the studio's commands from fixed keys.
#include "StudioWindowScreen.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/RedisBrowserView.h"
#include "VornDBCore/Store/ConnectionStore.h"
#include "support/gui/StudioFixtures.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <arpa/inet.h>
#include <fnmatch.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vorndb;
using vorn::VornLanguage;
using vorn::screens::waitFor;

// Plays a Redis server on a local port and drives the studio window against it. Each connection
// has a thread in FixtureRedisResponder that collects bytes, lets takeCommand() cut them into
// commands and sends back what answer() returns. Replies come from the large keys, then from
// strings changed during a screen, then from the constant fixture keys. RedisScreen connects the
// studio to that port, and its methods act as a user would; the functions after it combine them
// into screens. changedStrings is used by the window's thread and the serving threads alike, so
// every access holds changedMutex.
struct FixtureKey {
    std::string type;
    // Sent unchanged as the TTL reply, in which -1 means that the key does not expire.
    std::int64_t ttl = -1;
    std::vector<std::string> values; // a string's one value; a hash's fields and values in turn; members
};

// Keys that never change: no clock moves a TTL here.
const std::map<std::string, FixtureKey> &fixtureKeys()
{
    // Built on first use, which the language makes safe to race on, and constant afterwards, so
    // serving threads read it without a lock. The map is sorted, so SCAN lists the names in the
    // same order every time.
    static const std::map<std::string, FixtureKey> keys{
        {"session:7f3a9c", {"string", 86000, {R"({"user":42,"role":"admin","theme":"dark"})"}}},
        {"config:feature-flags", {"string", -1, {"dark-mode=on\nbeta-console=off\nnew-export=on"}}},
        {"user:42",
         {"hash", -1, {"name", "Ada Lovelace", "email", "ada@example.com", "plan", "pro", "joined", "2026-01-05"}}},
        {"user:43", {"hash", 45, {"name", "Grace Hopper", "email", "grace@example.com"}}},
        {"queue:emails", {"list", -1, {"welcome:42", "digest:43", "reset:44"}}},
        {"tags:popular", {"set", -1, {"redis", "sql", "studio"}}},
        {"leaderboard:weekly", {"zset", -1, {"ada", "980", "grace", "870"}}},
        {"events:login", {"stream", -1, {}}},
        {"cache:page:/products/outdoor/tents/four-season/expedition-pro-4/reviews",
         {"string", 3600, {"<html>…</html>"}}},
    };
    return keys;
}

// Keys of the large-value screens, answered from sizes: their bytes and members are made as they are read.
constexpr std::int64_t largeStringBytes = 52'428'800;
constexpr std::int64_t largeSetMembers = 1'000'000;
const std::string largeStringKey = "export:orders:2026-12";
const std::string largeSetKey = "visitors:2026-12-15";

// The bytes of the large string from `first` to `last`: a CSV export of lines of one length.
std::string largeStringRange(std::int64_t first, std::int64_t last)
{
    std::string text;
    const auto line = [](std::int64_t row) {
        char buffer[80];
        // Every field keeps its width, so each line is 54 bytes with its newline: the customer
        // number stays between 10000 and 99999, and row numbers within the string stay below
        // 970904, inside seven digits. The arithmetic below finds a row by dividing by that
        // length, so a field that could grow would shift every later byte.
        std::snprintf(buffer, sizeof buffer, "%07lld,2026-12-%02lld,customer-%05lld,%4lld.%02lld,EUR,shipped\n",
                      static_cast<long long>(row), static_cast<long long>(row % 28 + 1),
                      static_cast<long long>(row * 37 % 90'000 + 10'000), static_cast<long long>(row * 53 % 2'000),
                      static_cast<long long>(row % 100));
        return std::string(buffer);
    };
    const std::int64_t lineBytes = static_cast<std::int64_t>(line(0).size());
    // Both ends are included, as in GETRANGE. From 50 to 59, the first pass is in row 0 at offset
    // 50 and takes the 4 bytes left of that line; the second starts at 54, which is row 1 at
    // offset 0, and takes the remaining 6.
    for (std::int64_t at = first; at <= last && at < largeStringBytes;) {
        const std::string whole = line(at / lineBytes);
        const auto offset = static_cast<std::size_t>(at % lineBytes);
        const auto take = std::min<std::int64_t>(static_cast<std::int64_t>(whole.size() - offset), last + 1 - at);
        text.append(whole, offset, static_cast<std::size_t>(take));
        at += take;
    }
    return text;
}

std::string bulk(const std::string &text)
{
    // The length counts bytes and not characters, as the protocol wants. The cached page's value
    // has 14 characters but is sent as $16, because its ellipsis takes three bytes in UTF-8.
    return "$" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
}

std::string array(const std::vector<std::string> &items)
{
    // The element count comes first and each element carries its own length, so items may hold
    // line breaks. An empty list becomes *0.
    std::string reply = "*" + std::to_string(items.size()) + "\r\n";
    for (const auto &item : items) {
        reply += bulk(item);
    }
    return reply;
}

std::string upper(std::string text)
{
    for (char &c : text) {
        // The cast to unsigned char is needed because toupper() is undefined for negative values,
        // which a plain char can hold for bytes above 127.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// The answer to a command about the large keys, or none for any other.
std::optional<std::string> largeAnswer(const std::string &name, const std::vector<std::string> &command)
{
    // MEMORY USAGE names its key after the subcommand.
    const std::size_t keyAt = name == "MEMORY" ? 2 : 1;
    // A command too short to name a key gives an empty string, which equals neither large key, so
    // the caller goes on to its ordinary answers.
    const std::string key = command.size() > keyAt ? command[keyAt] : std::string();
    if (key != largeStringKey && key != largeSetKey) {
        return std::nullopt;
    }
    // Only the two large keys get this far, so false means the set.
    const bool string = key == largeStringKey;
    if (name == "TYPE") {
        return string ? "+string\r\n" : "+set\r\n";
    }
    if (name == "TTL") {
        return ":-1\r\n";
    }
    if (name == "STRLEN" && string) {
        return ":" + std::to_string(largeStringBytes) + "\r\n";
    }
    // The size check comes before the two offsets are read, so a short request falls through to
    // the error at the end.
    if (name == "GETRANGE" && string && command.size() == 4) {
        return bulk(largeStringRange(std::stoll(command[2]), std::stoll(command[3])));
    }
    if (name == "SCARD" && !string) {
        return ":" + std::to_string(largeSetMembers) + "\r\n";
    }
    if (name == "MEMORY" && !string) {
        return ":48234496\r\n";
    }
    if (name == "SSCAN" && !string) {
        std::vector<std::string> members;
        // Makes the same thousand members for any cursor or COUNT, from visitor:0100000 to
        // visitor:0106993, since 999 times 7 is 6993.
        for (int i = 0; i < 1000; ++i) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "visitor:%07d", 100'000 + i * 7);
            members.emplace_back(buffer);
        }
        // A cursor other than 0 tells the client that more members remain, so this is a first page
        // and not the whole set.
        return "*2\r\n" + bulk("1024") + array(members);
    }
    // A command on a large key that matched nothing above ends here and does not go on to the
    // fixture table. command[0] exists, as a key was found after it.
    return "-ERR unknown command '" + command[0] + "'\r\n";
}

// The fixture's own command table, as COMMAND INFO describes a command: the console's rating reads it.
std::string commandEntry(const std::string &name)
{
    // The first list of an entry holds the command's flags, the second its ACL categories. Names
    // are in lower case, so the caller lowers what it looks up.
    const std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> table{
        {"get", {{"readonly", "fast"}, {"@read", "@string", "@fast"}}},
        {"info", {{"loading", "stale"}, {"@slow", "@dangerous"}}},
        {"ping", {{"fast"}, {"@fast", "@connection"}}},
    };
    const auto found = table.find(name);
    if (found == table.end()) {
        // A null array for an unknown command keeps the reply at one entry per name asked for.
        return "*-1\r\n";
    }
    const auto words = [](const std::vector<std::string> &list) {
        std::string reply = "*" + std::to_string(list.size()) + "\r\n";
        for (const std::string &word : list) {
            reply += "+" + word + "\r\n";
        }
        return reply;
    };
    // The leading 10 must match what follows: name, arity, flags, three key positions, categories
    // and three empty arrays. A field added or dropped without changing it would make the client
    // read the next reply wrongly.
    return "*10\r\n" + bulk(name) + ":-1\r\n" + words(found->second.first) + ":0\r\n:0\r\n:0\r\n" +
           words(found->second.second) + "*0\r\n*0\r\n*0\r\n";
}

std::string commandAnswer(const std::vector<std::string> &command)
{
    const std::string sub = command.size() > 1 ? upper(command[1]) : std::string();
    if (sub == "LIST") {
        // These names repeat the keys of the table in commandEntry(), so a command added there
        // belongs here too.
        return array({"get", "info", "ping"});
    }
    if (sub != "INFO") {
        return "-ERR unknown subcommand\r\n";
    }
    // The subtraction cannot wrap, because a subcommand was found and the command has at least two
    // words. COMMAND INFO get ping has four, so the reply announces two entries.
    std::string reply = "*" + std::to_string(command.size() - 2) + "\r\n";
    for (std::size_t index = 2; index < command.size(); ++index) {
        std::string name = command[index];
        for (char &c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        reply += commandEntry(name);
    }
    return reply;
}

// String values another client wrote after the studio read them, by key; reset with each window.
std::mutex changedMutex;
std::map<std::string, std::string> changedStrings;

std::optional<FixtureKey> changedKey(const std::string &name)
{
    // The value is copied out under the lock, so the caller can build its reply after the lock is
    // released.
    const std::lock_guard lock(changedMutex);
    const auto found = changedStrings.find(name);
    return found == changedStrings.end() ? std::nullopt : std::optional(FixtureKey{"string", -1, {found->second}});
}

// The content digest a write compares: any text that differs when the type or a value differs.
std::string digestAnswer(const std::vector<std::string> &command)
{
    // The words are EVAL_RO, the script, the number of keys and one key, which is why the key is
    // at index 3. The script itself is not run.
    if (command.size() != 4) {
        return "-ERR wrong number of arguments\r\n";
    }
    // A changed value goes before the fixture's, so the digest differs once another client has
    // written the key.
    auto key = changedKey(command[3]);
    if (!key) {
        const auto found = fixtureKeys().find(command[3]);
        if (found == fixtureKeys().end()) {
            return "$-1\r\n";
        }
        key = found->second;
    }
    std::string content = key->type;
    for (const std::string &value : key->values) {
        // The zero byte keeps the borders between values: without it "ab", "c" and "a", "bc" would
        // give the same text. The type stands in front, so a list and a set with equal members
        // differ as well.
        content += '\0' + value;
    }
    // Only equality counts. The digests compared come from this same process, so the hash need not
    // be the same in another run or library.
    return bulk(std::to_string(std::hash<std::string>{}(content)));
}

// Works from the general to the particular: large keys if the screen has them, then commands that
// need no key or cope with a missing one, then the check for a missing key, and last the commands
// that read a value. New branches have to respect that order, as everything after the check uses
// `key` without testing it.
std::string answer(const std::vector<std::string> &command, bool withLargeValues)
{
    const auto &keys = fixtureKeys();
    const std::string name = command.empty() ? std::string() : upper(command[0]);
    if (withLargeValues) {
        if (auto reply = largeAnswer(name, command)) {
            return *reply;
        }
    }
    // Kept in a local for the whole function, because the pointer made below may point into it.
    const std::optional<FixtureKey> changed = command.size() > 1 ? changedKey(command[1]) : std::nullopt;
    // Yields the changed value if there is one, else the fixture's, else null. Word 1 is looked up
    // even where it is no key, as in SELECT 0; the branches for such commands do not use the
    // result.
    const auto key = [&]() -> const FixtureKey * {
        const auto found = command.size() > 1 ? keys.find(command[1]) : keys.end();
        return changed ? &*changed : found == keys.end() ? nullptr : &found->second;
    }();
    if (name == "PING") {
        return "+PONG\r\n";
    }
    // The optimistic transaction around an inspection and a write: nothing is queued before EXEC.
    if (name == "WATCH" || name == "UNWATCH" || name == "MULTI" || name == "DISCARD") {
        return "+OK\r\n";
    }
    if (name == "EXEC") {
        return "*0\r\n";
    }
    if (name == "EVAL_RO") {
        return digestAnswer(command);
    }
    if (name == "COMMAND") {
        return commandAnswer(command);
    }
    if (name == "SELECT") {
        return "+OK\r\n";
    }
    if (name == "DBSIZE") {
        // Nine fixture keys, or eleven with the large ones. RedisScreen's constructor waits for
        // the same sum, so both must change together.
        return ":" + std::to_string(keys.size() + (withLargeValues ? 2 : 0)) + "\r\n";
    }
    if (name == "SCAN") {
        std::vector<std::string> names;
        for (const auto &[keyName, value] : keys) {
            names.push_back(keyName);
        }
        if (withLargeValues) {
            names.insert(names.end(), {largeStringKey, largeSetKey});
        }
        // The pattern as the server reads it, for the glob forms a picture uses.
        const auto match = std::find(command.begin(), command.end(), "MATCH");
        if (match != command.end() && match + 1 != command.end()) {
            // fnmatch() returns 0 for a match, so the names that do not match are removed. With no
            // flags a star also crosses slashes, so "cache:*" finds the page key with a path in
            // it, while "orders:*" leaves nothing.
            std::erase_if(names, [&](const std::string &keyName) {
                return ::fnmatch((match + 1)->c_str(), keyName.c_str(), 0) != 0;
            });
        }
        // Cursor 0 says the scan is complete, so the whole key list goes out in one reply.
        return "*2\r\n" + bulk("0") + array(names);
    }
    if (name == "TYPE") {
        return "+" + (key != nullptr ? key->type : std::string("none")) + "\r\n";
    }
    if (name == "TTL") {
        // The protocol answers -2 for a key that does not exist, distinct from -1 for one without
        // expiry.
        return ":" + std::to_string(key != nullptr ? key->ttl : -2) + "\r\n";
    }
    if (name == "INFO") {
        return bulk("# Server\r\nredis_version:7.2.4\r\nredis_mode:standalone\r\nos:Linux 6.8.0 x86_64\r\n"
                    "tcp_port:6379\r\n");
    }
    if (key == nullptr) {
        // GET on a missing key is a normal question and gets the null reply; any other command
        // that reaches this point is reported as unknown. An empty command also ends here, hence
        // the test before command[0].
        return name == "GET" ? "$-1\r\n" : "-ERR unknown command '" + (command.empty() ? "" : command[0]) + "'\r\n";
    }
    if (name == "GET") {
        return key->type == "string" ? bulk(key->values.front())
                                     : "-WRONGTYPE Operation against a key holding the wrong kind of value\r\n";
    }
    // An inspection reads a string's length and then its head.
    if (name == "STRLEN" && key->type == "string") {
        return ":" + std::to_string(key->values.front().size()) + "\r\n";
    }
    if (name == "GETRANGE" && key->type == "string" && command.size() == 4) {
        const std::string &value = key->values.front();
        const std::size_t first = std::stoull(command[2]);
        // The last offset is included and cut to the string: "0" to "99" on 50 bytes ends at 49
        // and returns all 50. For an empty value the subtraction wraps to a huge number, so the
        // next line tests for empty before it uses the range.
        const std::size_t last = std::min<std::size_t>(std::stoull(command[3]), value.size() - 1);
        return bulk(value.empty() || first > last ? std::string() : value.substr(first, last + 1 - first));
    }
    const std::map<std::string, std::string> counts{
        {"HLEN", "hash"}, {"LLEN", "list"}, {"SCARD", "set"}, {"ZCARD", "zset"}};
    if (const auto count = counts.find(name); count != counts.end() && count->second == key->type) {
        // Hashes store field and value in turn and sorted sets member and score, so two strings
        // make one member: the 8 strings of user:42 count as 4. Lists and sets count one for one.
        const std::size_t members = key->values.size() / (key->type == "hash" || key->type == "zset" ? 2 : 1);
        return ":" + std::to_string(members) + "\r\n";
    }
    const std::map<std::string, std::string> reads{
        {"HGETALL", "hash"}, {"LRANGE", "list"}, {"SMEMBERS", "set"}, {"ZRANGE", "zset"}};
    if (const auto read = reads.find(name); read != reads.end()) {
        // Sends the whole stored value and ignores range arguments. Hash and sorted set pairs are
        // already stored in the order in which the reply lists them.
        return read->second == key->type ? array(key->values)
                                         : "-WRONGTYPE Operation against a key holding the wrong kind of value\r\n";
    }
    return "-ERR unknown command '" + command[0] + "'\r\n";
}

// One request of the RESP array form from the front of `buffer`, taken off it; none while it is incomplete.
std::optional<std::vector<std::string>> takeCommand(std::string &buffer)
{
    // Only this local position moves while parsing; the buffer stays whole until a full command is
    // found. An incomplete request is therefore parsed again from its start when more bytes have
    // come.
    std::size_t at = 0;
    const auto line = [&]() -> std::optional<std::string> {
        const auto end = buffer.find("\r\n", at);
        if (end == std::string::npos) {
            return std::nullopt;
        }
        std::string text = buffer.substr(at, end - at);
        at = end + 2;
        return text;
    };
    const auto head = line();
    if (!head || head->empty() || (*head)[0] != '*') {
        return std::nullopt;
    }
    std::vector<std::string> command;
    for (long count = std::stol(head->substr(1)); count > 0; --count) {
        const auto size = line();
        if (!size || size->empty() || (*size)[0] != '$') {
            return std::nullopt;
        }
        const auto length = static_cast<std::size_t>(std::stol(size->substr(1)));
        // The value is taken by its length and not by searching for a line end, so it may contain
        // line breaks. The 2 is the CR LF after it, which must have arrived as well.
        if (buffer.size() < at + length + 2) {
            return std::nullopt;
        }
        command.push_back(buffer.substr(at, length));
        at += length + 2;
    }
    // Takes off just the one command and leaves what follows for the next call. For "*1", "$4" and
    // "PING", each with its CR LF, that is 4 + 4 + 6 = 14 bytes.
    buffer.erase(0, at);
    return command;
}

// A loopback listener that answers every connection from the fixture keys, on threads of its own.
class FixtureRedisResponder {
public:
    explicit FixtureRedisResponder(bool withLargeValues = false) : withLargeValues_(withLargeValues)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int reuse = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Binds to loopback alone, so other machines cannot reach the fixture.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The sidebar shows the port: the one the caller names, else the first free one of a fixed list,
        // keeps two runs' pictures equal.
        std::vector<std::uint16_t> ports{6379, 46379, 46479, 46579, 0};
        // A named port is tried first and the fixed ones remain as a fallback. An empty variable
        // counts as unset.
        if (const char *named = std::getenv("VORN_SCREENS_REDIS_PORT"); named != nullptr && *named != '\0') {
            ports.insert(ports.begin(), static_cast<std::uint16_t>(std::strtoul(named, nullptr, 10)));
        }
        // Stops at the first port that binds. The closing 0 asks the system for any free port, so
        // a machine where the fixed ones are taken still gets one.
        for (const std::uint16_t port : ports) {
            address.sin_port = htons(port);
            if (::bind(listen_, reinterpret_cast<sockaddr *>(&address), length) == 0) {
                break;
            }
        }
        ::listen(listen_, 4);
        ::getsockname(listen_, reinterpret_cast<sockaddr *>(&address), &length);
        // Read back from the socket, because after binding to port 0 the number is known only to
        // the system.
        port_ = ntohs(address.sin_port);
        // Started last, when the listening socket is ready for the loop to use.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~FixtureRedisResponder()
    {
        // The order matters. Joining the acceptor first means that no peer or thread is added any
        // more; shutting the peers down then ends their blocked reads, without which the joins
        // below would wait for the clients to leave.
        stopping_ = true;
        acceptor_.join();
        {
            const std::lock_guard lock(mutex_);
            for (const int peer : peers_) {
                ::shutdown(peer, SHUT_RDWR);
            }
        }
        for (auto &thread : threads_) {
            thread.join();
        }
        ::close(listen_);
    }
    std::uint16_t port() const { return port_; }

private:
    void acceptLoop()
    {
        while (!stopping_) {
            pollfd ready{listen_, POLLIN, 0};
            // Waits at most 50 milliseconds, so the loop sees the stop flag soon even when nobody
            // connects.
            if (::poll(&ready, 1, 50) <= 0) {
                continue;
            }
            const int peer = ::accept(listen_, nullptr, nullptr);
            if (peer < 0) {
                continue;
            }
            const std::lock_guard lock(mutex_);
            peers_.push_back(peer);
            // Peer and flag are captured by value and serve() is static, so a serving thread does
            // not touch the responder's members.
            threads_.emplace_back([peer, large = withLargeValues_] { serve(peer, large); });
        }
    }
    static void serve(int peer, bool withLargeValues)
    {
        std::string buffer;
        char chunk[4096];
        // A read of 0 means that the peer closed or was shut down, and a negative one an error;
        // both end the loop, after which the socket is closed.
        for (ssize_t got; (got = ::read(peer, chunk, sizeof chunk)) > 0;) {
            buffer.append(chunk, static_cast<std::size_t>(got));
            // One read can bring several commands or part of one, so commands are taken until none
            // is complete and the rest waits in the buffer.
            while (const auto command = takeCommand(buffer)) {
                const std::string reply = answer(*command, withLargeValues);
                if (::write(peer, reply.data(), reply.size()) < 0) {
                    break;
                }
            }
        }
        ::close(peer);
    }

    bool withLargeValues_ = false;
    int listen_ = -1;
    std::uint16_t port_ = 0;
    // Atomic because the destroying thread sets it while the acceptor reads it without a lock.
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    // Guards peers_ and threads_ while the acceptor may still add to them.
    std::mutex mutex_;
    std::vector<int> peers_;
    std::vector<std::thread> threads_;
};

// The studio's window connected to the fixture keys with the Redis workspace in the centre.
class RedisScreen : public vorn::screens::StudioWindowScreen {
public:
    explicit RedisScreen(VornLanguage language, Setup setup = {}, bool withLargeValues = false)
        : StudioWindowScreen(language, std::move(setup)), responder(withLargeValues)
    {
        // The responder is a member and already listens when this body runs, so its actual port
        // can go into the profile.
        DatabaseConnectionProfile profile;
        profile.id = *UUID::fromString("5E1F0C3A-0000-4000-8000-000000000006");
        profile.name = "Sessions cache";
        profile.engine = DatabaseEngine::redis;
        profile.host = "127.0.0.1";
        profile.port = responder.port();
        connectProfile(profile);
        model->context().setWorkspaceMode(WorkspaceMode::redis);
        {
            const std::lock_guard lock(changedMutex);
            // Drops what an earlier screen wrote, before this window loads its keys. Otherwise the
            // flags key could show the refused save's value on a later picture.
            changedStrings.clear();
        }
        model->redis().refreshRedisKeys();
        // Waits for the exact number of keys and not just for some, then for the loading flag, so
        // the picture shows a finished list.
        waitFor([&] { return model->redis().redisKeys().size() == fixtureKeys().size() + (withLargeValues ? 2 : 0); });
        waitFor([&] { return !model->redis().isLoadingRedis(); });
        // The connection's toast is gone before the picture, as it is a moment after connecting.
        waitFor([&] { return !model->context().toastMessage(); });
    }
    // The connection talks to the responder until the window is gone.
    ~RedisScreen() override { closeWindow(); }

    // Null unless the Redis view is in the centre; the constructor switches to that workspace
    // first.
    RedisBrowserView *browser() const { return qobject_cast<RedisBrowserView *>(view->centreView()); }
    void inspect(const std::string &key)
    {
        model->redis().inspectRedisKey(key);
        // Compares the key as well, because the detail of a key inspected earlier may still be
        // there when the wait begins.
        waitFor([&] {
            const auto &detail = model->redis().selectedRedisDetail();
            return detail && detail->key == key;
        });
    }
    void console(const std::string &line)
    {
        model->redis().setRedisRawCommandInput(line);
        // The callback writes to this local by reference, so the function waits for it before it
        // returns. That also keeps the lines of several calls in order.
        bool done = false;
        model->redis().runRawRedisCommand([&done] { done = true; });
        waitFor([&] { return done; });
    }
    // The sheet over the browser, with its fields filled in.
    void openNewKeySheet(const QString &name, const QString &value)
    {
        browser()->findChild<QAbstractButton *>("redisNewKeyButton")->click();
        // The sheet exists only after the click. If it did not open, the fields are left alone and
        // the screen has no sheet.
        QDialog *sheet = overSheet = browser()->newKeySheet();
        if (sheet == nullptr) {
            return;
        }
        sheet->findChild<QLineEdit *>("redisNewKeyName")->setText(name);
        sheet->findChild<QPlainTextEdit *>("redisNewKeyValue")->setPlainText(value);
        // No caret in a still picture.
        sheet->findChild<QLineEdit *>("redisNewKeyName")->clearFocus();
    }

    // Another client writes `value` into the string `key`, then the user saves `typed` over what they saw.
    void saveOverAChange(const std::string &key, const std::string &value, const QString &typed)
    {
        // The key must be read before it is changed: the studio then holds the old content while
        // the responder gives a digest of the new one, and the save is refused. Changing it first
        // would show the new value, with nothing in conflict.
        inspect(key);
        {
            // The lock ends with this block, before the save. The digest is answered on a serving
            // thread that takes the same mutex, so holding it through the wait below would block
            // that answer.
            const std::lock_guard lock(changedMutex);
            changedStrings[key] = value;
        }
        browser()->findChild<QPlainTextEdit *>("redisValueEditor")->setPlainText(typed);
        browser()->findChild<QAbstractButton *>("redisSaveButton")->click();
        waitFor([&] { return model->redis().redisWriteConflict().has_value(); });
        // The refusal's toast has gone, as it does a moment later; the offer stays until answered.
        waitFor([&] { return !model->context().toastMessage(); });
    }

    // As a member of the derived class it is destroyed before the base, so the destructor has to
    // close the window itself while the responder still runs.
    FixtureRedisResponder responder;
};

constexpr QSize windowSize = vorn::screens::studioWindowSize;

std::unique_ptr<QWidget> keys(VornLanguage language)
{
    return std::make_unique<RedisScreen>(language);
}

// A pattern no key matches: the list says so.
std::unique_ptr<QWidget> noMatch(VornLanguage language)
{
    auto screen = std::make_unique<RedisScreen>(language);
    screen->model->redis().setRedisScanPattern("orders:*");
    screen->model->redis().refreshRedisKeys();
    // The list can be empty while a scan is still under way, so both conditions are needed.
    waitFor([&] { return screen->model->redis().redisKeys().empty() && !screen->model->redis().isLoadingRedis(); });
    return screen;
}

std::unique_ptr<QWidget> inspected(VornLanguage language, const std::string &key)
{
    auto screen = std::make_unique<RedisScreen>(language);
    screen->inspect(key);
    return screen;
}

// A value larger than the inspector lays out: a string's head with its size, a set's first page.
std::unique_ptr<QWidget> largeValue(VornLanguage language, const std::string &key)
{
    // The last argument makes the responder answer for the large keys and the constructor expect
    // two more of them.
    auto screen = std::make_unique<RedisScreen>(language, RedisScreen::Setup{}, true);
    screen->inspect(key);
    return screen;
}

std::unique_ptr<QWidget> withConsole(VornLanguage language)
{
    auto screen = std::make_unique<RedisScreen>(language);
    screen->inspect("session:7f3a9c");
    // The three lines show three kinds of reply: a block of text, a string's value, and the
    // wrong-type error, as user:42 is a hash and GET reads strings only.
    screen->console("INFO server");
    screen->console("GET session:7f3a9c");
    screen->console("GET user:42");
    return screen;
}

std::unique_ptr<QWidget> saveRefused(VornLanguage language)
{
    auto screen = std::make_unique<RedisScreen>(language);
    // The fixture has dark-mode on and beta-console off. The other client turns the first off and
    // the user turns the second on, so each side changed a different line and plain overwriting
    // would lose one change.
    screen->saveOverAChange("config:feature-flags", "dark-mode=off\nbeta-console=off\nnew-export=on",
                            "dark-mode=on\nbeta-console=on\nnew-export=on");
    return screen;
}

std::unique_ptr<QWidget> newKeySheet(VornLanguage language)
{
    auto screen = std::make_unique<RedisScreen>(language);
    // The name is not among the fixture keys, so the sheet describes a key that is really new.
    screen->openNewKeySheet("session:8b21d0", R"({"user":43,"role":"viewer"})");
    return screen;
}

// The sidebar's Redis summary under the fixture's saved connections.
std::unique_ptr<QWidget> sidebarSummary()
{
    // The setup is passed on to the base class, whose constructor runs before the Redis profile
    // connects.
    return std::make_unique<RedisScreen>(VornLanguage::en, RedisScreen::Setup{.seed = [](ConnectionStore &store) {
                                             store.saveConnections(vorn::test::studioFixtureProfiles());
                                         }});
}

// Each entry holds a function, so registering builds nothing: a window and its responder come into
// being when a screen is asked for.
const vorn::screens::ScreenRegistrar registrar{{
    {"redis-browser-keys", windowSize, [] { return keys(VornLanguage::en); }},
    {"redis-browser-no-match", windowSize, [] { return noMatch(VornLanguage::en); }},
    {"redis-browser-no-match-tr", windowSize, [] { return noMatch(VornLanguage::tr); }},
    {"redis-browser-string", windowSize, [] { return inspected(VornLanguage::en, "session:7f3a9c"); }},
    {"redis-browser-hash", windowSize, [] { return inspected(VornLanguage::en, "user:42"); }},
    {"redis-browser-list-tr", windowSize, [] { return inspected(VornLanguage::tr, "leaderboard:weekly"); }},
    {"redis-browser-large-string", windowSize, [] { return largeValue(VornLanguage::en, largeStringKey); }},
    {"redis-browser-large-string-tr", windowSize, [] { return largeValue(VornLanguage::tr, largeStringKey); }},
    {"redis-browser-large-set", windowSize, [] { return largeValue(VornLanguage::en, largeSetKey); }},
    {"redis-browser-large-set-tr", windowSize, [] { return largeValue(VornLanguage::tr, largeSetKey); }},
    {"redis-browser-console", windowSize, [] { return withConsole(VornLanguage::en); }},
    {"redis-browser-console-tr", windowSize, [] { return withConsole(VornLanguage::tr); }},
    {"redis-save-refused", windowSize, [] { return saveRefused(VornLanguage::en); }},
    {"redis-save-refused-tr", windowSize, [] { return saveRefused(VornLanguage::tr); }},
    {"redis-new-key-sheet", windowSize, [] { return newKeySheet(VornLanguage::en); }},
    {"redis-new-key-sheet-tr", windowSize, [] { return newKeySheet(VornLanguage::tr); }},
    {"studio-sidebar-redis", windowSize, [] { return sidebarSummary(); }},
}};

} // namespace
