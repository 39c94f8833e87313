// Decoding throughput of the RESP decoder against the reference C reader on realistic replies, and
// PING/GET round trips of RedisClient against redis-benchmark on the same server.
//   resp_bench                 decoding only
//   resp_bench --round-trips   decoding, then round trips against a throw-away redis-server on a
//                              loopback port of its own (redis-server and redis-benchmark on PATH)

#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RESPDecoder.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"

#include <hiredis/hiredis.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace vorndb;
using Clock = std::chrono::steady_clock;

namespace {

std::string bulk(const std::string &text)
{
    return fmt::format("${}\r\n{}\r\n", text.size(), text);
}

struct Payload {
    std::string name;
    std::string wire;
};

std::vector<Payload> payloads()
{
    std::string array = "*10000\r\n";
    for (int i = 0; i < 10000; ++i) {
        array += bulk(fmt::format("user:{:06}:session", i));
    }
    const std::string megabyte = bulk(std::string(1024 * 1024, 'x'));
    // Nested aggregates: 1000 records of 8 fields, each field a small array. Written as RESP2 arrays
    // so both readers take them (map replies are RESP3).
    std::string nested = "*1000\r\n";
    for (int i = 0; i < 1000; ++i) {
        nested += "*16\r\n";
        for (int f = 0; f < 8; ++f) {
            nested += bulk(fmt::format("field{}", f));
            nested += fmt::format("*3\r\n:{}\r\n+ok\r\n{}", i * f, bulk("value"));
        }
    }
    return {{"10k short bulk strings", array}, {"1 MB bulk string", megabyte}, {"nested arrays", nested}};
}

// Runs `decode` over the wire repeatedly for about a second; returns megabytes per second.
double throughput(const std::string &wire, const std::function<void(const std::string &)> &decode)
{
    decode(wire); // warm up
    std::size_t rounds = 0;
    const auto start = Clock::now();
    auto elapsed = Clock::duration::zero();
    do {
        decode(wire);
        ++rounds;
        elapsed = Clock::now() - start;
    } while (elapsed < std::chrono::seconds(1));
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return static_cast<double>(wire.size() * rounds) / seconds / 1e6;
}

void decodeOurs(const std::string &wire)
{
    RESPDecoder decoder;
    if (!decoder.decode(wire)) {
        std::abort();
    }
}

void decodeReference(const std::string &wire)
{
    redisReader *reader = redisReaderCreate();
    redisReaderFeed(reader, wire.data(), wire.size());
    void *reply = nullptr;
    if (redisReaderGetReply(reader, &reply) != REDIS_OK || reply == nullptr) {
        std::abort();
    }
    freeReplyObject(reply);
    redisReaderFree(reader);
}

double microsecondsPerRoundTrip(RedisClient &client, const std::vector<std::string> &command, int count)
{
    for (int i = 0; i < 1000; ++i) {
        client.sendCommand(command);
    }
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        client.sendCommand(command);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

// redis-benchmark with one client and no pipelining; returns its requests per second for `test`.
double referenceRequestsPerSecond(const std::string &port, const std::string &test, int count)
{
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return 0;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], 1);
        ::close(pipe[0]);
        const std::string n = std::to_string(count);
        ::execlp("redis-benchmark", "redis-benchmark", "-h", "127.0.0.1", "-p", port.c_str(), "-c", "1", "-P", "1",
                 "-n", n.c_str(), "-t", test.c_str(), "--csv", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);
    std::string output;
    char chunk[4096];
    for (ssize_t got; (got = ::read(pipe[0], chunk, sizeof chunk)) > 0;) {
        output.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // CSV: "test","rps",...; the second line holds the figures.
    const auto line = output.find('\n');
    const auto quote = output.find(",\"", line);
    return quote == std::string::npos ? 0 : std::stod(output.substr(quote + 2));
}

std::uint16_t freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

pid_t startServer(const std::string &port)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp("redis-server", "redis-server", "--bind", "127.0.0.1", "--port", port.c_str(), "--save", "",
                 "--appendonly", "no", "--loglevel", "warning", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return child;
}

void roundTrips()
{
    const std::string port = std::to_string(freeLoopbackPort());
    const pid_t server = startServer(port);
    RedisClient client("127.0.0.1", std::stoll(port), false, 10);
    for (int attempt = 0;; ++attempt) {
        try {
            client.connect();
            client.ping();
            break;
        } catch (const std::exception &) {
            if (attempt == 50) {
                throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    const int count = 20000;
    std::printf("\n%-24s %14s %14s %8s\n", "round trip (1 client)", "ours us", "reference us", "ratio");
    for (const auto &[name, command, test] :
         std::vector<std::tuple<std::string, std::vector<std::string>, std::string>>{
             {"PING", {"PING"}, "ping_mbulk"}, {"GET", {"GET", "key:__rand_int__"}, "get"}}) {
        const double ours = microsecondsPerRoundTrip(client, command, count);
        const double rps = referenceRequestsPerSecond(port, test, count);
        const double reference = rps > 0 ? 1e6 / rps : 0;
        std::printf("%-24s %14.1f %14.1f %8.2f\n", name.c_str(), ours, reference, reference > 0 ? ours / reference : 0);
    }
    client.disconnect();
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
    std::printf("%-24s %14s %14s %8s\n", "decoding", "ours MB/s", "reference MB/s", "ratio");
    for (const auto &payload : payloads()) {
        // Best of three rounds, taken in turns, so that neither reader gains from going second.
        double ours = 0;
        double reference = 0;
        for (int round = 0; round < 3; ++round) {
            reference = std::max(reference, throughput(payload.wire, decodeReference));
            ours = std::max(ours, throughput(payload.wire, decodeOurs));
        }
        std::printf("%-24s %14.0f %14.0f %8.2f\n", payload.name.c_str(), ours, reference, ours / reference);
    }
    if (argc > 1 && std::string(argv[1]) == "--round-trips") {
        roundTrips();
    }
    return 0;
}
