#pragma once

// Shared by the benchmarks: medians, work timed in a child process of its own (so that its peak
// memory is its own), programs timed under GNU time, sides run in turns with the median of the per-pair
// ratios, and the rows bench/run gathers into one table.

#include <fmt/format.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorndb::bench {

struct Sample {
    double seconds = 0;
    long peakKiB = 0; // 0 when not measured
};

inline double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline long medianKiB(const std::vector<Sample> &samples)
{
    std::vector<double> kib;
    for (const auto &sample : samples) {
        kib.push_back(static_cast<double>(sample.peakKiB));
    }
    return static_cast<long>(median(kib));
}

inline double medianSeconds(const std::vector<Sample> &samples)
{
    std::vector<double> seconds;
    for (const auto &sample : samples) {
        seconds.push_back(sample.seconds);
    }
    return median(seconds);
}

inline long statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
        }
    }
    return 0;
}

// Runs `work` (which returns the seconds it measured) in a forked child. The child first resets its
// peak resident size to what it inherited, so the peak is that of the benchmark process doing this
// work alone: its input included, the other side's allocations not.
inline Sample inChild(const std::function<double()> &work)
{
    int channel[2];
    if (::pipe(channel) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        ::close(channel[0]);
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak resident size
        Sample sample;
        try {
            sample.seconds = work();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "benchmark failed: %s\n", error.what());
            ::_exit(1);
        }
        sample.peakKiB = statusKiB("VmHWM");
        const bool written = ::write(channel[1], &sample, sizeof sample) == static_cast<ssize_t>(sizeof sample);
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    Sample sample;
    const bool complete = ::read(channel[0], &sample, sizeof sample) == static_cast<ssize_t>(sizeof sample);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("benchmark child failed");
    }
    return sample;
}

// The argv of a spawn: pointers into `command`, which must outlive it, ended by a null pointer.
inline std::vector<char *> argumentVector(std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (auto &argument : command) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// Runs a program under GNU time with its output thrown away (or written to `output`); its wall time and
// peak memory.
inline Sample runProgram(const std::vector<std::string> &arguments, const std::string &output = "/dev/null")
{
    char report[] = "/tmp/vorndb-bench-time.XXXXXX";
    const int fd = ::mkstemp(report);
    if (fd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    ::close(fd);
    std::vector<std::string> command = {"/usr/bin/time", "-f", "%e %M", "-o", report};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv = argumentVector(command);
    // Spawned without copying this process's page tables: after a fork, every page this process then
    // writes would fault once more, which would slow the next run of our side.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int failed = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        ::unlink(report);
        throw std::runtime_error("cannot start /usr/bin/time");
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    Sample sample;
    std::ifstream(report) >> sample.seconds >> sample.peakKiB;
    ::unlink(report);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(fmt::format("{} failed", arguments.front()));
    }
    return sample;
}

// The wall time of a program (looked up on PATH) run with no input and its output thrown away (or written
// to `output`), taken
// around the spawn and the wait: finer than GNU time's 10 ms steps, too coarse for programs that take a
// few. Its peak memory is runProgram's to take: the kernel's figure for a child spawned from here would
// be at least this process's own peak.
inline double timeProgram(const std::vector<std::string> &arguments, const std::string &output = "/dev/null")
{
    std::vector<std::string> command = arguments;
    std::vector<char *> argv = argumentVector(command);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int failed = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error(fmt::format("cannot start {}", arguments.front()));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(fmt::format("{} failed", arguments.front()));
    }
    return seconds;
}

// Both sides run in turns, the side going first alternating, the first round dropped as a warm-up: each
// of our runs is paired with the reference's run beside it, and the ratio taken is the median of the
// pairs' ratios, so that a slow spell of the machine lands on both sides of one pair.
struct Pairs {
    std::vector<Sample> ours, reference;
    std::vector<double> ratios; // ours / reference, in time

    double ratio() const { return median(ratios); }
    double oursSeconds() const { return medianSeconds(ours); }
    double referenceSeconds() const { return medianSeconds(reference); }
    long oursKiB() const { return medianKiB(ours); }
    long referenceKiB() const { return medianKiB(reference); }
};

inline Pairs alternate(int rounds, const std::function<Sample()> &ours, const std::function<Sample()> &reference)
{
    Pairs pairs;
    for (int round = 0; round <= rounds; ++round) {
        Sample o;
        Sample r;
        if (round % 2 == 0) {
            o = ours();
            r = reference();
        } else {
            r = reference();
            o = ours();
        }
        if (round > 0) {
            pairs.ours.push_back(o);
            pairs.reference.push_back(r);
            pairs.ratios.push_back(o.seconds / r.seconds);
        }
    }
    return pairs;
}

// One row of bench/run's table. `ratio` is our time over the reference's (below 1: faster; negative:
// nothing to compare with); `target` is what the row should reach, as text ("≤ 0.5", "≥ 500 MB/s"),
// and `met` whether it does (none: no target).
struct Row {
    std::string name;
    std::string ours;
    std::string reference = "—";
    double ratio = -1;
    std::string target = "—";
    std::optional<bool> met;
    long oursKiB = 0; // 0: not measured
    long referenceKiB = 0;
};

// Appended to the file VORNDB_BENCH_ROWS names (when set), one line of tab-separated fields: name, ours,
// reference, ratio, target, met, both peaks in KiB.
inline void reportRow(const Row &row)
{
    const char *file = std::getenv("VORNDB_BENCH_ROWS");
    if (file == nullptr || *file == '\0') {
        return;
    }
    const std::string ratio = row.ratio < 0 ? "—" : fmt::format("{:.3f}", row.ratio);
    const std::string met = !row.met ? "—" : *row.met ? "yes" : "no";
    std::ofstream(file, std::ios::app) << fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", row.name, row.ours,
                                                      row.reference, ratio, row.target, met, row.oursKiB,
                                                      row.referenceKiB);
}

// A row with no target.
inline void reportRow(const std::string &name, const std::string &ours, const std::string &reference, double ratio,
                      long oursKiB, long referenceKiB)
{
    reportRow(Row{name, ours, reference, ratio, "—", std::nullopt, oursKiB, referenceKiB});
}

// A row whose target is a ratio at most `target`.
inline void reportRow(const std::string &name, const std::string &ours, const std::string &reference, double ratio,
                      double target, long oursKiB, long referenceKiB)
{
    reportRow(Row{name, ours, reference, ratio, fmt::format("≤ {}", target), ratio >= 0 && ratio <= target, oursKiB,
                  referenceKiB});
}

} // namespace vorndb::bench
