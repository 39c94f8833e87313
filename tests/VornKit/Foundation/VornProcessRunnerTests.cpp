/*
 * Runs real child processes, mostly short shell scripts, to check what the runner captures, what
 * it passes to a child and how it ends one. Scripts often write a line first; the output handler
 * reacts to it by cancelling or throwing, so the child is known to be ready at that moment. Time
 * limits well below a script's 30 second sleep tell a child that was ended from one that was
 * waited for. Several tests assert that this process has no children left, so a test that starts a
 * child must also see it reaped.
 */
#include "VornKit/Foundation/VornProcessRunner.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

// POSIX leaves it to the program to declare this variable; it is handed to posix_spawn in the last
// test.
extern char **environ;

using vorn::VornProcessCancellation;
using vorn::VornProcessError;
using vorn::VornProcessResult;
using vorn::VornProcessRunner;
using vorn::test::ScopedEnv;
using vorn::test::TempDir;
using namespace std::chrono_literals;

namespace {

// Bytes that differ from position to position, so a tail is told apart from a head.
std::string patternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The second term breaks up the 256-byte period that i * 7 alone would have: byte 0 is 0,
        // while byte 256 is (1792 + 1) % 256 = 1. A block shifted by 256 bytes therefore does not
        // look the same.
        bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    }
    return bytes;
}

VornProcessResult shell(const std::string &script, const std::vector<std::string> &arguments = {},
                        bool captureFullStdout = false,
                        const std::shared_ptr<VornProcessCancellation> &cancellation = nullptr,
                        const VornProcessRunner::OutputHandler &onOutput = nullptr)
{
    // With -c, the word after the script becomes $0, so the caller's arguments start at $1. Paths
    // passed that way need no quoting inside the script text.
    std::vector<std::string> all{"-c", script, "sh"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return VornProcessRunner::run(
        "/bin/sh", all, {.captureFullStdout = captureFullStdout, .cancellation = cancellation, .onOutput = onOutput});
}

// A trailing newline adds no empty last line, and a last line without a newline is kept.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// Uses the steady clock, so adjusting the system time cannot distort the result. An exception from
// the body would lose the measurement, which is why callers expect or catch it inside the body.
template <typename Body> std::chrono::milliseconds timed(Body body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

bool hasNoChildren()
{
    // With WNOHANG, waitpid returns 0 while a child is still running and a pid when it reaps a
    // zombie; both make this false. ECHILD is the answer when there is no child of either kind.
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

} // namespace

TEST(VornProcessRunner, KeepsTailsOfAtMost32768BytesUnlessStdoutIsCapturedWhole)
{
    struct Case {
        std::size_t size;
        bool toStderr;
        bool captureFullStdout;
        std::size_t kept;
    };
    // 32768 bytes fit exactly, and at 32769 the first byte is dropped. Capturing in full affects
    // stdout alone: the last row asks for it, yet stderr is still cut to 32768.
    const Case cases[] = {
        {32768, false, false, 32768},  {32769, false, false, 32768},  {32768, true, false, 32768},
        {32769, true, false, 32768},   {102400, false, false, 32768}, {102400, true, false, 32768},
        {102400, false, true, 102400}, {102400, true, true, 32768},
    };
    TempDir dir;
    for (const Case &c : cases) {
        const std::string bytes = patternBytes(c.size);
        vorn::test::writeFile(dir / "bytes", bytes);
        const auto result =
            shell(c.toStderr ? "cat \"$1\" >&2" : "cat \"$1\"", {(dir / "bytes").string()}, c.captureFullStdout);
        const std::string &captured = c.toStderr ? result.stderr : result.stdout;
        const std::string &other = c.toStderr ? result.stdout : result.stderr;
        SCOPED_TRACE(testing::Message() << c.size << (c.toStderr ? " on stderr" : " on stdout")
                                        << (c.captureFullStdout ? ", full" : ""));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(captured.size(), c.kept);
        // The kept part must be the end of the stream: for 32769 bytes the comparison starts at
        // offset 1. Comparing inside EXPECT_TRUE avoids printing the raw bytes on failure.
        EXPECT_TRUE(captured == bytes.substr(c.size - c.kept)) << "not the last bytes";
        EXPECT_TRUE(other.empty());
    }
}

TEST(VornProcessRunner, DrainsBothStreamsAtOnceBeyondThePipeBuffers)
{
    TempDir dir;
    const std::string bytes = patternBytes(1 << 20);
    vorn::test::writeFile(dir / "bytes", bytes);
    // Both writers produce 1 MiB at the same time, far more than a pipe holds. A runner that read
    // stdout to its end first would hang: the shell keeps stdout open while it waits for the
    // writer blocked on stderr.
    const auto result = shell("cat \"$1\" & cat \"$1\" >&2; wait", {(dir / "bytes").string()}, true);
    EXPECT_EQ(result.stdout.size(), bytes.size());
    EXPECT_TRUE(result.stdout == bytes);
    EXPECT_TRUE(result.stderr == bytes.substr(bytes.size() - VornProcessRunner::tailLimit));
}

TEST(VornProcessRunner, StandardInputIsAtEndOfFile)
{
    // read fails at end of file, which selects the else branch. An inherited terminal would make
    // the script wait for a line instead.
    EXPECT_EQ(shell("if read line; then echo got; else echo eof; fi").stdout, "eof\n");
}

TEST(VornProcessRunner, GivenStandardInputIsReadWholeAndNeverWaitedFor)
{
    const auto run = [](const std::string &script, std::string_view input) {
        return VornProcessRunner::run("/bin/sh", {"-c", script}, {.captureFullStdout = true, .standardInput = input});
    };
    // Beyond a pipe's buffer, NUL bytes included; then end of file.
    const std::string bytes = patternBytes(3 * 1024 * 1024 + 7);
    EXPECT_TRUE(run("cat", bytes).stdout == bytes);
    // Empty input that is given explicitly still means immediate end of file, so cat finishes and
    // the echo follows.
    EXPECT_EQ(run("cat; echo end", "").stdout, "end\n");
    // A child that reads nothing and exits neither blocks the run nor ends this process with SIGPIPE.
    EXPECT_EQ(run("exit 4", bytes).exitCode, 4);
    // The input is no argument of the child.
    const auto seen = lines(run("tr '\\0' ' ' </proc/$$/cmdline; echo; cat", "secret text").stdout);
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].find("secret"), std::string::npos);
    EXPECT_EQ(seen[1], "secret text");
}

TEST(VornProcessRunner, ReportsExitStatusOrSignalNumberAsANormalResult)
{
    // A signal comes back as its bare number, not as 128 plus the number as shells report it.
    // SIGTERM therefore gives 15, the same value that a child calling exit 15 would give.
    const std::pair<const char *, int> cases[] = {
        {"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", SIGTERM}, {"kill -KILL $$", SIGKILL}};
    for (const auto &[script, code] : cases) {
        EXPECT_EQ(shell(script).exitCode, code) << script;
    }
}

TEST(VornProcessRunner, MergesTheEnvironmentAndWithholdsDatabasePasswords)
{
    ScopedEnv inherited("VORN_PROBE_INHERITED", "inherited");
    std::vector<std::unique_ptr<ScopedEnv>> secrets;
    // Every withheld name is set in this process first, so one that slips through to a child shows
    // up as NAME=leaked.
    for (std::string_view name : VornProcessRunner::withheldVariables) {
        secrets.push_back(std::make_unique<ScopedEnv>(std::string(name), "leaked"));
    }
    using Environment = VornProcessRunner::Environment;
    struct Case {
        std::optional<Environment> environment;
        std::vector<std::string> present;
    };
    // An absent and an empty environment both mean plain inheritance, and a given entry replaces
    // the inherited one of the same name. Withholding applies to inherited values: a password
    // variable that the caller passes explicitly arrives, even when its value is empty.
    const Case cases[] = {
        {std::nullopt, {"VORN_PROBE_INHERITED=inherited"}},
        {Environment{}, {"VORN_PROBE_INHERITED=inherited"}},
        {Environment{{"VORN_PROBE_GIVEN", "given"}}, {"VORN_PROBE_INHERITED=inherited", "VORN_PROBE_GIVEN=given"}},
        {Environment{{"VORN_PROBE_INHERITED", "replaced"}}, {"VORN_PROBE_INHERITED=replaced"}},
        {Environment{{"PGPASSWORD", "given"}, {"MYSQL_PWD", ""}},
         {"VORN_PROBE_INHERITED=inherited", "PGPASSWORD=given", "MYSQL_PWD="}},
    };
    for (const Case &c : cases) {
        const auto result = VornProcessRunner::run("/usr/bin/env", {}, {.environment = c.environment});
        const auto variables = lines(result.stdout);
        for (const std::string &line : c.present) {
            EXPECT_THAT(variables, testing::Contains(line));
        }
        EXPECT_THAT(variables, testing::Contains(testing::StartsWith("PATH=")));
        for (std::string_view name : VornProcessRunner::withheldVariables) {
            const bool given = c.environment && c.environment->contains(std::string(name));
            EXPECT_EQ(std::ranges::count(variables, std::string(name) + "=leaked"), 0) << name;
            // Counting also rules out duplicates: a given name must occur exactly once, one that
            // is not given must not occur.
            EXPECT_EQ(
                std::ranges::count_if(
                    variables, [&](const std::string &line) { return line.starts_with(std::string(name) + "="); }),
                given ? 1 : 0)
                << name;
        }
    }
}

TEST(VornProcessRunner, ChildGetsOnlyTheThreeStandardDescriptors)
{
    const int inheritable = ::open("/dev/null", O_RDONLY); // no close-on-exec, as careless code would open it
    ASSERT_GE(inheritable, 0);
    // $$ is the shell's pid, so the listing shows the shell's descriptors and not the extra one
    // that ls opens to read the directory.
    const auto result = shell("ls /proc/$$/fd");
    ::close(inheritable);
    EXPECT_EQ(lines(result.stdout), (std::vector<std::string>{"0", "1", "2"}));
}

TEST(VornProcessRunner, RunsInTheGivenWorkingDirectory)
{
    TempDir dir;
    const auto result = VornProcessRunner::run("/bin/pwd", {"-P"}, {.workingDirectory = dir.path()});
    // pwd -P and canonical() both resolve symbolic links, so the test also holds where the
    // temporary directory is reached through one.
    EXPECT_EQ(result.stdout, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(VornProcessRunner, ReportsOnlyChunksThatAreValidUtf8FromEitherStream)
{
    std::vector<std::string> reported;
    // The octal escapes write the two UTF-8 bytes of é to stdout and a lone 0xFF to stderr. The
    // invalid chunk is not reported to the handler but is still captured byte for byte; only
    // stderrString() replaces the bad byte with U+FFFD.
    const auto result = shell("printf 'h\\303\\251llo\\n'; printf 'f\\377o' >&2", {}, false, nullptr,
                              [&](std::string_view text) { reported.emplace_back(text); });
    EXPECT_EQ(reported, std::vector<std::string>{"h\xC3\xA9llo\n"});
    EXPECT_EQ(result.stdout, "h\xC3\xA9llo\n");
    EXPECT_EQ(result.stderr, "f\xFFo");
    EXPECT_EQ(result.stderrString(), "f\uFFFDo");

    reported.clear();
    // The pause separates the two writes. Without it, both streams could be readable at once and
    // the order of the reports would not be settled.
    shell("printf 'out\\n'; sleep 0.1; printf 'err\\n' >&2", {}, false, nullptr,
          [&](std::string_view text) { reported.emplace_back(text); });
    EXPECT_EQ(reported, (std::vector<std::string>{"out\n", "err\n"}));
}

TEST(VornProcessRunner, AThrowingOutputHandlerEndsTheChildAndReapsIt)
{
    const auto elapsed = timed([] {
        // exec replaces the shell, so the child itself is the sleep. The handler's exception must
        // reach the caller unchanged, but only after the child has been ended and reaped.
        EXPECT_THROW(shell("echo hi; exec sleep 30", {}, false, nullptr,
                           [](std::string_view) { throw std::runtime_error("handler failed"); }),
                     std::runtime_error);
    });
    EXPECT_LT(elapsed, 5s);
    EXPECT_TRUE(hasNoChildren());
}

TEST(VornProcessRunner, WholeStdoutUpToTheLimitComesBackAndOneByteMoreEndsTheRun)
{
    constexpr std::size_t limit = 100000;
    // The child goes on sleeping after its output, so a quick return can come only from the runner
    // ending it.
    const auto run = [](std::size_t size) {
        return VornProcessRunner::run("/bin/sh",
                                      {"-c", "head -c \"$1\" /dev/zero; exec sleep 30", "sh", std::to_string(size)},
                                      {.captureFullStdout = true, .stdoutLimit = limit});
    };
    const auto atLimit = timed([&] {
        // Output of exactly the limit does not end the run, so this script has no sleep; with one,
        // the run would last the full 30 seconds.
        const auto result = VornProcessRunner::run("/bin/sh", {"-c", "head -c 100000 /dev/zero"},
                                                   {.captureFullStdout = true, .stdoutLimit = limit});
        EXPECT_EQ(result.stdout.size(), limit);
    });
    EXPECT_LT(atLimit, 5s);
    const auto elapsed = timed([&] {
        try {
            run(limit + 1);
            ADD_FAILURE() << "output beyond the limit was accepted";
        } catch (const VornProcessError &error) {
            // The error carries the executable's file name without its directory, and the limit
            // that was exceeded.
            EXPECT_EQ(error.value(), VornProcessError::Case(VornProcessError::OutputLimitExceeded{"sh", limit}));
        }
    });
    EXPECT_LT(elapsed, 5s) << "the child was not ended at the limit";
    EXPECT_TRUE(hasNoChildren());
}

TEST(VornProcessRunner, CancelEndsWhatTheChildStartedToo)
{
    auto cancellation = std::make_shared<VornProcessCancellation>();
    pid_t grandchild = 0;
    // The grandchild keeps no pipe of the run, so only the signal to the whole group can reach it.
    EXPECT_THROW(shell("sleep 30 >/dev/null 2>&1 & echo $!; wait", {}, false, cancellation,
                       [&](std::string_view text) {
                           // stoi stops at the newline that follows the number.
                           grandchild = std::stoi(std::string(text));
                           cancellation->cancel();
                       }),
                 VornProcessError);
    ASSERT_GT(grandchild, 0);
    // Reparented once its parent is gone; a zombie left to an init that does not reap counts as ended.
    const auto running = [&] {
        std::ifstream in("/proc/" + std::to_string(grandchild) + "/stat");
        std::string stat;
        // The state letter comes after the process name, which is in parentheses and may itself
        // contain a closing one, hence the search from the end. Adding 2 skips the bracket and the
        // space. If the process is gone, nothing can be read and the result is false.
        return std::getline(in, stat) && stat.substr(stat.rfind(')') + 2, 1) != "Z";
    };
    // The run may return before the grandchild has finished dying, since this process cannot wait
    // for a process that is not its own child. So its state is polled, for 10 seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(running()) << "the child's own child outlived the cancelled run";
}

TEST(VornProcessRunner, StartFailuresThrowTheSystemErrorAndLeaveNoChild)
{
    TempDir dir;
    vorn::test::writeFile(dir / "not-executable", "#!/bin/sh\n");
    struct Case {
        std::filesystem::path executable;
        std::optional<std::filesystem::path> workingDirectory;
        int error;
    };
    // A directory is refused with EACCES like a file without execute permission. The last row has
    // a valid executable, so its ENOENT can come only from the missing working directory.
    const Case cases[] = {
        {dir / "missing", std::nullopt, ENOENT},
        {dir / "not-executable", std::nullopt, EACCES},
        {dir.path(), std::nullopt, EACCES},
        {"/bin/true", dir / "missing", ENOENT},
    };
    for (const Case &c : cases) {
        try {
            VornProcessRunner::run(c.executable, {}, {.workingDirectory = c.workingDirectory});
            ADD_FAILURE() << c.executable << " started";
        } catch (const std::system_error &error) {
            EXPECT_EQ(error.code().value(), c.error) << c.executable << ": " << error.what();
        }
        EXPECT_TRUE(hasNoChildren());
    }
}

TEST(VornProcessRunner, CancelledBeforeTheRunStartsNothing)
{
    TempDir dir;
    auto cancellation = std::make_shared<VornProcessCancellation>();
    // Cancelling twice must be harmless, and the state lasts: a run that is started later with
    // this object throws at once. The absent marker file shows that the script never ran.
    cancellation->cancel();
    cancellation->cancel();
    EXPECT_TRUE(cancellation->isCancelled());
    try {
        shell("touch \"$1\"", {(dir / "marker").string()}, false, cancellation);
        ADD_FAILURE() << "ran";
    } catch (const VornProcessError &error) {
        EXPECT_TRUE(error.isCancelled());
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "marker"));
}

TEST(VornProcessRunner, CancelFromAnotherThreadEndsTheRunPromptly)
{
    auto cancellation = std::make_shared<VornProcessCancellation>();
    // The thread holds its own reference to the cancellation, and jthread joins when the test
    // ends. The delay gives the run time to start its child, so that the cancel meets a running
    // process.
    std::jthread canceller([cancellation] {
        std::this_thread::sleep_for(200ms);
        cancellation->cancel();
        cancellation->cancel();
    });
    const auto elapsed = timed([&] {
        EXPECT_THROW(VornProcessRunner::run("/bin/sleep", {"30"}, {.cancellation = cancellation}), VornProcessError);
    });
    EXPECT_LT(elapsed, VornProcessRunner::interruptGracePeriod) << "SIGINT alone should end sleep";
    EXPECT_TRUE(hasNoChildren());
}

TEST(VornProcessRunner, ACancelInterruptsFirstSoTheChildCanWindDown)
{
    vorn::test::TempDir dir;
    auto cancellation = std::make_shared<VornProcessCancellation>();
    const auto marker = (dir.path() / "interrupted").string();
    // A shell runs a trap only after its current foreground command has ended, so the loop sleeps
    // in short steps. "up" is printed after the trap is set, which keeps the cancel from arriving
    // too early. The run throws although the child exits with 0.
    EXPECT_THROW(shell("trap 'echo > \"" + marker + "\"; exit 0' INT; echo up; while :; do sleep 0.05; done", {}, false,
                       cancellation, [&](std::string_view) { cancellation->cancel(); }),
                 VornProcessError);
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_TRUE(hasNoChildren());
}

TEST(VornProcessRunner, ChildIgnoringInterruptAndSigtermIsKilledAfterTheGracePeriodsAndReaped)
{
    auto cancellation = std::make_shared<VornProcessCancellation>();
    pid_t child = 0;
    const auto elapsed = timed([&] {
        // Ignored signals stay ignored in the programs that the shell starts, so neither the loop
        // nor its sleep reacts to SIGINT or SIGTERM and SIGKILL has to end them. The pid is
        // printed after the trap, so both signals are already ignored when the cancel comes.
        EXPECT_THROW(shell("trap '' INT TERM; echo $$; while :; do sleep 10; done", {}, false, cancellation,
                           [&](std::string_view text) {
                               child = std::stoi(std::string(text));
                               cancellation->cancel();
                           }),
                     VornProcessError);
    });
    ASSERT_GT(child, 0);
    const auto graces = VornProcessRunner::interruptGracePeriod + VornProcessRunner::terminationGracePeriod;
    // The elapsed time must cover both grace periods in full, which shows that neither stage was
    // skipped.
    EXPECT_GE(elapsed, graces);
    EXPECT_LT(elapsed, graces + 3s);
    // Signal 0 only tests whether the pid exists. It still succeeds for a zombie, so ESRCH shows
    // that the child was reaped as well.
    EXPECT_EQ(::kill(child, 0), -1) << "the child is gone, zombie included";
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(hasNoChildren());
}

TEST(VornProcessCancellation, SignalsOnlyTheAttachedChild)
{
    // Starts the child without the runner, so the test has to reap it itself.
    const auto start = [] {
        pid_t pid = 0;
        std::string sleep = "/bin/sleep";
        std::string seconds = "30";
        // posix_spawn takes non-const argument pointers, so the strings are local variables and
        // not literals; the array has to end with a null pointer.
        char *argv[] = {sleep.data(), seconds.data(), nullptr};
        // A test started in the background may have SIGINT ignored, which a child would inherit.
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        sigset_t interrupt;
        ::sigemptyset(&interrupt);
        ::sigaddset(&interrupt, SIGINT);
        ::posix_spawnattr_setsigdefault(&attributes, &interrupt);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        EXPECT_EQ(::posix_spawn(&pid, "/bin/sleep", nullptr, &attributes, argv, environ), 0);
        ::posix_spawnattr_destroy(&attributes);
        return pid;
    };
    // Blocks until the child ends and reaps it. If no signal arrived, the sleep would finish
    // normally after 30 seconds and this would return false.
    const auto interrupted = [](pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
    };

    VornProcessCancellation attachedThenCancelled;
    const pid_t first = start();
    attachedThenCancelled.attach(first);
    attachedThenCancelled.cancel();
    EXPECT_TRUE(interrupted(first));

    const pid_t second = start();
    attachedThenCancelled.attach(second); // already cancelled: interrupted at once
    EXPECT_TRUE(interrupted(second));

    VornProcessCancellation detached;
    const pid_t third = start();
    detached.attach(third);
    // A pid can be reused once its process has been reaped, so a cancel after detaching must not
    // signal it any more.
    detached.detach(third);
    detached.cancel();
    // Gives a wrongly sent signal time to take effect before the check; waitpid then returns 0
    // because the child is still running.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(::waitpid(third, nullptr, WNOHANG), 0) << "a detached child is left alone";
    ::kill(third, SIGKILL);
    ::waitpid(third, nullptr, 0);
}
