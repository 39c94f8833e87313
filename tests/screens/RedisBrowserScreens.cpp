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
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace vorndb;
using vorn::VornLanguage;
using vorn::screens::waitFor;

struct FixtureKey {
    std::string type;
    std::int64_t ttl = -1;
    std::vector<std::string> values; // a string's one value; a hash's fields and values in turn; members
};

// Keys that never change: no clock moves a TTL here.
const std::map<std::string, FixtureKey> &fixtureKeys()
{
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

std::string bulk(const std::string &text)
{
    return "$" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
}

std::string array(const std::vector<std::string> &items)
{
    std::string reply = "*" + std::to_string(items.size()) + "\r\n";
    for (const auto &item : items) {
        reply += bulk(item);
    }
    return reply;
}

std::string upper(std::string text)
{
    for (char &c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string answer(const std::vector<std::string> &command)
{
    const auto &keys = fixtureKeys();
    const std::string name = command.empty() ? std::string() : upper(command[0]);
    const auto key = [&]() -> const FixtureKey * {
        const auto found = command.size() > 1 ? keys.find(command[1]) : keys.end();
        return found == keys.end() ? nullptr : &found->second;
    }();
    if (name == "PING") {
        return "+PONG\r\n";
    }
    if (name == "SELECT") {
        return "+OK\r\n";
    }
    if (name == "DBSIZE") {
        return ":" + std::to_string(keys.size()) + "\r\n";
    }
    if (name == "SCAN") {
        std::vector<std::string> names;
        for (const auto &[keyName, value] : keys) {
            names.push_back(keyName);
        }
        return "*2\r\n" + bulk("0") + array(names);
    }
    if (name == "TYPE") {
        return "+" + (key != nullptr ? key->type : std::string("none")) + "\r\n";
    }
    if (name == "TTL") {
        return ":" + std::to_string(key != nullptr ? key->ttl : -2) + "\r\n";
    }
    if (name == "INFO") {
        return bulk("# Server\r\nredis_version:7.2.4\r\nredis_mode:standalone\r\nos:Linux 6.8.0 x86_64\r\n"
                    "tcp_port:6379\r\n");
    }
    if (key == nullptr) {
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
        const std::size_t last = std::min<std::size_t>(std::stoull(command[3]), value.size() - 1);
        return bulk(value.empty() || first > last ? std::string() : value.substr(first, last + 1 - first));
    }
    const std::map<std::string, std::string> reads{
        {"HGETALL", "hash"}, {"LRANGE", "list"}, {"SMEMBERS", "set"}, {"ZRANGE", "zset"}};
    if (const auto read = reads.find(name); read != reads.end()) {
        return read->second == key->type ? array(key->values)
                                         : "-WRONGTYPE Operation against a key holding the wrong kind of value\r\n";
    }
    return "-ERR unknown command '" + command[0] + "'\r\n";
}

// One request of the RESP array form from the front of `buffer`, taken off it; none while it is incomplete.
std::optional<std::vector<std::string>> takeCommand(std::string &buffer)
{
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
        if (buffer.size() < at + length + 2) {
            return std::nullopt;
        }
        command.push_back(buffer.substr(at, length));
        at += length + 2;
    }
    buffer.erase(0, at);
    return command;
}

// A loopback listener that answers every connection from the fixture keys, on threads of its own.
class FixtureRedisResponder {
public:
    FixtureRedisResponder()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int reuse = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The sidebar shows the port: the one the caller names, else the first free one of a fixed list,
        // keeps two runs' pictures equal.
        std::vector<std::uint16_t> ports{6379, 46379, 46479, 46579, 0};
        if (const char *named = std::getenv("VORN_SCREENS_REDIS_PORT"); named != nullptr && *named != '\0') {
            ports.insert(ports.begin(), static_cast<std::uint16_t>(std::strtoul(named, nullptr, 10)));
        }
        for (const std::uint16_t port : ports) {
            address.sin_port = htons(port);
            if (::bind(listen_, reinterpret_cast<sockaddr *>(&address), length) == 0) {
                break;
            }
        }
        ::listen(listen_, 4);
        ::getsockname(listen_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~FixtureRedisResponder()
    {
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
            if (::poll(&ready, 1, 50) <= 0) {
                continue;
            }
            const int peer = ::accept(listen_, nullptr, nullptr);
            if (peer < 0) {
                continue;
            }
            const std::lock_guard lock(mutex_);
            peers_.push_back(peer);
            threads_.emplace_back([peer] { serve(peer); });
        }
    }
    static void serve(int peer)
    {
        std::string buffer;
        char chunk[4096];
        for (ssize_t got; (got = ::read(peer, chunk, sizeof chunk)) > 0;) {
            buffer.append(chunk, static_cast<std::size_t>(got));
            while (const auto command = takeCommand(buffer)) {
                const std::string reply = answer(*command);
                if (::write(peer, reply.data(), reply.size()) < 0) {
                    break;
                }
            }
        }
        ::close(peer);
    }

    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> peers_;
    std::vector<std::thread> threads_;
};

// The studio's window connected to the fixture keys with the Redis workspace in the centre.
class RedisScreen : public vorn::screens::StudioWindowScreen {
public:
    explicit RedisScreen(VornLanguage language, Setup setup = {}) : StudioWindowScreen(language, std::move(setup))
    {
        DatabaseConnectionProfile profile;
        profile.id = *UUID::fromString("5E1F0C3A-0000-4000-8000-000000000006");
        profile.name = "Sessions cache";
        profile.engine = DatabaseEngine::redis;
        profile.host = "127.0.0.1";
        profile.port = responder.port();
        connectProfile(profile);
        model->context().setWorkspaceMode(WorkspaceMode::redis);
        model->redis().refreshRedisKeys();
        waitFor([&] { return model->redis().redisKeys().size() == fixtureKeys().size(); });
        waitFor([&] { return !model->redis().isLoadingRedis(); });
        // The connection's toast is gone before the picture, as it is a moment after connecting.
        waitFor([&] { return !model->context().toastMessage(); });
    }
    // The connection talks to the responder until the window is gone.
    ~RedisScreen() override { closeWindow(); }

    RedisBrowserView *browser() const { return qobject_cast<RedisBrowserView *>(view->centreView()); }
    void inspect(const std::string &key)
    {
        model->redis().inspectRedisKey(key);
        waitFor([&] {
            const auto &detail = model->redis().selectedRedisDetail();
            return detail && detail->key == key;
        });
    }
    void console(const std::string &line)
    {
        model->redis().setRedisRawCommandInput(line);
        bool done = false;
        model->redis().runRawRedisCommand([&done] { done = true; });
        waitFor([&] { return done; });
    }
    // The sheet over the browser, with its fields filled in.
    void openNewKeySheet(const QString &name, const QString &value)
    {
        browser()->findChild<QAbstractButton *>("redisNewKeyButton")->click();
        QDialog *sheet = overSheet = browser()->newKeySheet();
        if (sheet == nullptr) {
            return;
        }
        sheet->findChild<QLineEdit *>("redisNewKeyName")->setText(name);
        sheet->findChild<QPlainTextEdit *>("redisNewKeyValue")->setPlainText(value);
        // No caret in a still picture.
        sheet->findChild<QLineEdit *>("redisNewKeyName")->clearFocus();
    }

    FixtureRedisResponder responder;
};

constexpr QSize windowSize = vorn::screens::studioWindowSize;

std::unique_ptr<QWidget> keys(VornLanguage language)
{
    return std::make_unique<RedisScreen>(language);
}

std::unique_ptr<QWidget> inspected(VornLanguage language, const std::string &key)
{
    auto screen = std::make_unique<RedisScreen>(language);
    screen->inspect(key);
    return screen;
}

std::unique_ptr<QWidget> withConsole(VornLanguage language)
{
    auto screen = std::make_unique<RedisScreen>(language);
    screen->inspect("session:7f3a9c");
    screen->console("INFO server");
    screen->console("GET session:7f3a9c");
    screen->console("GET user:42");
    return screen;
}

std::unique_ptr<QWidget> newKeySheet(VornLanguage language)
{
    auto screen = std::make_unique<RedisScreen>(language);
    screen->openNewKeySheet("session:8b21d0", R"({"user":43,"role":"viewer"})");
    return screen;
}

// The sidebar's Redis summary under the fixture's saved connections.
std::unique_ptr<QWidget> sidebarSummary()
{
    return std::make_unique<RedisScreen>(VornLanguage::en, RedisScreen::Setup{.seed = [](ConnectionStore &store) {
                                             store.saveConnections(vorn::test::studioFixtureProfiles());
                                         }});
}

const vorn::screens::ScreenRegistrar registrar{{
    {"redis-browser-keys", windowSize, [] { return keys(VornLanguage::en); }},
    {"redis-browser-string", windowSize, [] { return inspected(VornLanguage::en, "session:7f3a9c"); }},
    {"redis-browser-hash", windowSize, [] { return inspected(VornLanguage::en, "user:42"); }},
    {"redis-browser-list-tr", windowSize, [] { return inspected(VornLanguage::tr, "leaderboard:weekly"); }},
    {"redis-browser-console", windowSize, [] { return withConsole(VornLanguage::en); }},
    {"redis-browser-console-tr", windowSize, [] { return withConsole(VornLanguage::tr); }},
    {"redis-new-key-sheet", windowSize, [] { return newKeySheet(VornLanguage::en); }},
    {"redis-new-key-sheet-tr", windowSize, [] { return newKeySheet(VornLanguage::tr); }},
    {"studio-sidebar-redis", windowSize, [] { return sidebarSummary(); }},
}};

} // namespace
