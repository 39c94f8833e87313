#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace vorn::test {

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets (or unsets, with nullopt) an environment variable and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

std::string readFile(const std::filesystem::path &path);
void writeFile(const std::filesystem::path &path, const std::string &bytes);

// Test vectors checked into tests/fixtures.
std::filesystem::path fixture(const std::string &relativePath);

// Switches LC_NUMERIC to a locale whose decimal separator is a comma, compiled by localedef from
// tests/fixtures/locale into a private LOCPATH, and restores the previous locale afterwards.
// active() is false when localedef could not build it.
class ScopedCommaDecimalLocale {
public:
    ScopedCommaDecimalLocale();
    ~ScopedCommaDecimalLocale();
    ScopedCommaDecimalLocale(const ScopedCommaDecimalLocale &) = delete;
    ScopedCommaDecimalLocale &operator=(const ScopedCommaDecimalLocale &) = delete;
    bool active() const { return active_; }

private:
    std::string previous_;
    TempDir folder_;
    std::optional<ScopedEnv> locpath_;
    bool active_ = false;
};

// Holds a lock every test process of this machine shares, by name, for as long as it lives: for tests
// that write one item all of them see (the studio's single keyring entry for the AI key).
class ExclusiveTestLock {
public:
    explicit ExclusiveTestLock(const std::string &name);
    ~ExclusiveTestLock();
    ExclusiveTestLock(const ExclusiveTestLock &) = delete;
    ExclusiveTestLock &operator=(const ExclusiveTestLock &) = delete;

private:
    int descriptor_ = -1;
};

// Requests a stop on token() once `limit` has passed, unless it goes first: bounds a test of code that
// could wait forever, so a fault fails the test instead of hanging it.
class Watchdog {
public:
    explicit Watchdog(std::chrono::milliseconds limit)
        : thread_([this, limit](std::stop_token gone) {
              std::mutex mutex;
              std::condition_variable_any wake;
              std::unique_lock lock(mutex);
              if (!wake.wait_for(lock, gone, limit, [] { return false; }) && !gone.stop_requested()) {
                  source_.request_stop();
              }
          })
    {
    }
    std::stop_token token() const { return source_.get_token(); }
    bool fired() const { return source_.stop_requested(); }

private:
    std::stop_source source_;
    std::jthread thread_;
};

// Whether a Secret Service takes and forgets an item of the tests' own.
bool secretServiceReachable();

// Where a test asked to run beside a keyring of its own finds itself (see VORN_IN_PRIVATE_KEYRING).
enum class PrivateKeyringRun {
    inside,      // this process is the copy on the private bus: the test body goes on
    done,        // the copy ran; its result was reported here
    unavailable, // dbus-run-session or gnome-keyring-daemon is missing
};
// Runs the current test again in a fresh copy of this program on a session bus of its own, served by a
// keyring daemon of its own (unlocked, its files in a temporary home, no display to prompt on), so the
// test may lock or stop that keyring without touching the one other tests share. A copy is needed
// because libsecret keeps one connection per process.
PrivateKeyringRun runInPrivateKeyring();
// Locks the private keyring's default collection through the Secret Service's Lock method, as a
// screen lock or a restarted daemon leaves it. Only inside a private keyring.
void lockPrivateKeyring();

// True when the test command runs under CI, where every service is provided and nothing may skip.
bool runningUnderCI();

} // namespace vorn::test

// The rest of the test runs in a copy on a private keyring (runInPrivateKeyring); this process returns.
#define VORN_IN_PRIVATE_KEYRING()                                                                                      \
    do {                                                                                                               \
        const auto keyringRun = ::vorn::test::runInPrivateKeyring();                                                   \
        if (keyringRun == ::vorn::test::PrivateKeyringRun::inside) {                                                   \
            break;                                                                                                     \
        }                                                                                                              \
        VORN_REQUIRE_SERVICE(keyringRun == ::vorn::test::PrivateKeyringRun::done,                                      \
                             "dbus-run-session and gnome-keyring-daemon");                                             \
        return;                                                                                                        \
    } while (0)

// Skips locally when a service is missing; under CI the same condition fails the test.
#define VORN_REQUIRE_SERVICE(available, what)                                                                          \
    do {                                                                                                               \
        if (!(available)) {                                                                                            \
            if (::vorn::test::runningUnderCI()) {                                                                      \
                FAIL() << "required test service missing: " << (what);                                                 \
            }                                                                                                          \
            GTEST_SKIP() << "needs " << (what) << " (run scripts/test to start the test services)";                    \
        }                                                                                                              \
    } while (0)
