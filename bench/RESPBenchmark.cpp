// Decoding throughput of the RESP decoder against the reference C reader on realistic replies, and
// PING/GET round trips of RedisClient against redis-benchmark on the same server.
//   resp_bench                 decoding only
//   resp_bench --round-trips   decoding, then round trips against a throw-away redis-server on a
//                              loopback port of its own (redis-server and redis-benchmark on PATH)

#include "BenchSupport.h"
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
    bool shortReplies = true;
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
    return {{"10k short bulk strings", array, true}, {"1 MB bulk string", megabyte, false}, {"nested arrays", nested, true}};
}

// Decodes the wire repeatedly for about a third of a second in a child process; seconds per decode.
bench::Sample timeDecoding(const std::string &wire, void (*decode)(const std::string &))
{
    return bench::inChild([&] {
        decode(wire); // warm up
        std::size_t rounds = 0;
        const auto start = Clock::now();
        auto elapsed = Clock::duration::zero();
        do {
            decode(wire);
            ++rounds;
            elapsed = Clock::now() - start;
        } while (elapsed < std::chrono::milliseconds(300));
        return std::chrono::duration<double>(elapsed).count() / static_cast<double>(rounds);
    });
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

// Our client's round trips, one at a time, in a child process of its own; seconds per round trip.
bench::Sample timeRoundTrips(const std::string &port, const std::vector<std::string> &command, int count)
{
    return bench::inChild([&] {
        RedisClient client("127.0.0.1", std::stoll(port), false, 10);
        client.connect();
        for (int i = 0; i < 1000; ++i) {
            client.sendCommand(command);
        }
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            client.sendCommand(command);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / count;
        client.disconnect();
        return seconds;
    });
}

// redis-benchmark with one client and no pipelining, under GNU time for its peak memory; seconds
// per request from its own count of requests per second.
bench::Sample referenceRoundTrips(const std::string &port, const std::string &test, int count)
{
    char report[] = "/tmp/vorndb-resp-bench.XXXXXX";
    const int fd = ::mkstemp(report);
    if (fd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    int pipe[2];
    if (::pipe(pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], 1);
        ::close(pipe[0]);
        const std::string n = std::to_string(count);
        ::execl("/usr/bin/time", "time", "-f", "%M", "-o", report, "redis-benchmark", "-h", "127.0.0.1", "-p",
                port.c_str(), "-c", "1", "-P", "1", "-n", n.c_str(), "-t", test.c_str(), "--csv",
                static_cast<char *>(nullptr));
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
    bench::Sample sample;
    FILE *peak = ::fdopen(fd, "r");
    if (peak == nullptr || std::fscanf(peak, "%ld", &sample.peakKiB) != 1) {
        sample.peakKiB = 0;
    }
    if (peak != nullptr) {
        std::fclose(peak);
    }
    ::unlink(report);
    // CSV: "test","rps",...; the second line holds the figures.
    const auto line = output.find('\n');
    const auto quote = output.find(",\"", line);
    if (line == std::string::npos || quote == std::string::npos) {
        throw std::runtime_error("redis-benchmark gave no figures");
    }
    sample.seconds = 1 / std::stod(output.substr(quote + 2));
    return sample;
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

// Time per round trip: five runs of each side in turns.
void roundTrips()
{
    const std::string port = std::to_string(freeLoopbackPort());
    const pid_t server = startServer(port);
    RedisClient probe("127.0.0.1", std::stoll(port), false, 10);
    for (int attempt = 0;; ++attempt) {
        try {
            probe.connect();
            probe.ping();
            probe.disconnect();
            break;
        } catch (const std::exception &) {
            if (attempt == 50) {
                throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    const int count = 10000;
    std::printf("\n%-24s %10s %14s %8s %10s %10s\n", "round trip (1 client)", "ours us", "reference us", "ratio",
                "ours KiB", "ref KiB");
    for (const auto &[name, command, test] :
         std::vector<std::tuple<std::string, std::vector<std::string>, std::string>>{
             {"PING", {"PING"}, "ping_mbulk"}, {"GET", {"GET", "key:__rand_int__"}, "get"}}) {
        const bench::Pairs pairs = bench::alternate(
            5, [&] { return timeRoundTrips(port, command, count); },
            [&] { return referenceRoundTrips(port, test, count); });
        const double oursUs = pairs.oursSeconds() * 1e6;
        const double referenceUs = pairs.referenceSeconds() * 1e6;
        std::printf("%-24s %10.1f %14.1f %8.2f %10ld %10ld\n", name.c_str(), oursUs, referenceUs, pairs.ratio(),
                    pairs.oursKiB(), pairs.referenceKiB());
        // A figure, no target: the client already makes half the system calls of the reference.
        bench::reportRow("Redis " + name + " round trip, 1 client (redis-benchmark -P 1)",
                         fmt::format("{:.1f} us", oursUs), fmt::format("{:.1f} us", referenceUs), pairs.ratio(),
                         pairs.oursKiB(), pairs.referenceKiB());
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
    std::printf("%-24s %10s %14s %8s %10s %10s\n", "decoding", "ours MB/s", "reference MB/s", "ratio", "ours KiB",
                "ref KiB");
    for (const auto &payload : payloads()) {
        // Five rounds taken in turns, so that neither reader gains from going second; ratio of times.
        const bench::Pairs pairs =
            bench::alternate(5, [&] { return timeDecoding(payload.wire, decodeOurs); },
                             [&] { return timeDecoding(payload.wire, decodeReference); });
        const double megabytes = static_cast<double>(payload.wire.size()) / 1e6;
        const double oursRate = megabytes / pairs.oursSeconds();
        const double referenceRate = megabytes / pairs.referenceSeconds();
        std::printf("%-24s %10.0f %14.0f %8.2f %10ld %10ld\n", payload.name.c_str(), oursRate, referenceRate,
                    pairs.ratio(), pairs.oursKiB(), pairs.referenceKiB());
        const std::string name = "RESP decoding, " + payload.name + " (hiredis reader)";
        const std::string ours = fmt::format("{:.0f} MB/s", oursRate);
        const std::string reference = fmt::format("{:.0f} MB/s", referenceRate);
        // The target is for short replies; a single large bulk string is a copy either way.
        if (payload.shortReplies) {
            bench::reportRow(name, ours, reference, pairs.ratio(), 0.5, pairs.oursKiB(), pairs.referenceKiB());
        } else {
            bench::reportRow(name, ours, reference, pairs.ratio(), pairs.oursKiB(), pairs.referenceKiB());
        }
    }
    if (argc > 1 && std::string(argv[1]) == "--round-trips") {
        roundTrips();
    }
    return 0;
}
