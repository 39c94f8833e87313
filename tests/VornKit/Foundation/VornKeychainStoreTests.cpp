/*
 * Checks VornKeychainStore against a real Secret Service, using the secret-tool program as an
 * independent second reader and writer of the same items. The run helper starts such programs,
 * feeds their input and gathers their output and exit code. Items share one service name and are
 * told apart by account names that carry the process id, and tests remove what they saved in the
 * session's keyring. Two situations get surroundings of their own: a missing session bus is tried
 * in a child copy of this program, and a locked keyring in a private one.
 */
#include "VornKit/Foundation/VornKeychainStore.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program; run copies the inherited environment from it.
extern char **environ;

using vorn::VornKeychainError;
using vorn::VornKeychainStore;
using vorn::test::TempDir;

namespace {

const std::string kService = "com.halvanon.vorndb";

struct ChildResult {
    // Stays -1 when the program could not be started, so such a run never looks like a success.
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

// Runs a program with an argument vector, feeding it `input` and collecting what it prints.
ChildResult run(const std::vector<std::string> &args, const std::string &input = {},
                const std::vector<std::string> &extraEnvironment = {})
{
    int in[2], out[2];
    // Close-on-exec keeps the original pipe ends out of the started program, while the copies made
    // by dup2 below survive. Otherwise the child would hold the write end of its own input and
    // never see it end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);

    std::vector<char *> argv;
    for (const auto &arg : args) {
        // posix_spawnp takes pointers to non-const characters. They point into args, which
        // outlives the call.
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // The overrides go in first, then each inherited entry whose name they do not set, so a name
    // is not passed on with both its old and its new value.
    std::vector<std::string> environment(extraEnvironment);
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string_view current(*entry);
        const auto overridden = std::any_of(extraEnvironment.begin(), extraEnvironment.end(), [&](const auto &extra) {
            // Compares names up to and including the equals sign: HOME=/a gives HOME=, which does
            // not match the HOMEDIR= of another entry.
            return current.substr(0, current.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
        });
        if (!overridden) {
            environment.emplace_back(current);
        }
    }
    // The pointers are taken only once the list is complete, because adding a string could move
    // the earlier ones.
    std::vector<char *> envp;
    for (auto &entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ChildResult result;
    if (spawned == 0) {
        // The inputs used here are a few bytes and fit in the pipe's buffer, so writing them
        // before any output is read does not block.
        [[maybe_unused]] auto written = ::write(in[1], input.data(), input.size());
    }
    ::close(in[1]);
    char buffer[4096];
    ssize_t count = 0;
    // The read returns 0 only when no write end is left open, which is why the parent closed its
    // own copy of out[1] first. Reading to the end before waitpid also keeps a talkative child
    // from blocking on a full pipe.
    while ((count = ::read(out[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<size_t>(count));
    }
    ::close(out[0]);
    // Reported only now, after the pipe ends have been closed on this path too. There is no child
    // to wait for.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << args[0];
        return result;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and counts as -1, which cannot be mistaken for
    // exit code 0.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Accounts unique to this process, so parallel test processes sharing one keyring never meet.
std::string account(const std::string &name)
{
    return "keychain-test-" + std::to_string(::getpid()) + "-" + name;
}

// Only the presence of the variable counts, not its value.
#define REQUIRE_SECRET_SERVICE()                                                                                       \
    VORN_REQUIRE_SERVICE(std::getenv("VORN_SECRET_SERVICE") != nullptr, "a Secret Service session")

} // namespace

TEST(VornKeychainStore, RoundTripsSecretsUnchanged)
{
    REQUIRE_SECRET_SERVICE();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "s3cret pass"},
        {"turkish", "şifre-ĞÜŞİÖÇ-ğüşıöç"},
        {"empty", ""},
        {"symbols", "p@ss\"word'; -- \\n"},
    };
    for (const auto &[name, secret] : cases) {
        const auto who = account(name);
        VornKeychainStore::save(secret, kService, who);
        // The expected value is an optional that holds the secret, so an item that loads as none
        // fails the comparison.
        EXPECT_EQ(VornKeychainStore::load(kService, who), std::optional<std::string>(secret)) << name;
        VornKeychainStore::remove(kService, who);
    }
}

TEST(VornKeychainStore, SavingAgainReplacesTheOneItemSeenBySecretTool)
{
    REQUIRE_SECRET_SERVICE();
    const auto who = account("replace");
    VornKeychainStore::save("first", kService, who);
    VornKeychainStore::save("second", kService, who);

    EXPECT_EQ(VornKeychainStore::load(kService, who), "second");
    // A separate program finds the item by the attributes service and account, so this also pins
    // the names under which the store files it.
    const auto lookup = run({"secret-tool", "lookup", "service", kService, "account", who});
    EXPECT_EQ(lookup.exitCode, 0);
    EXPECT_EQ(lookup.output, "second");

    const auto found = run({"secret-tool", "search", "--all", "service", kService, "account", who});
    // secret-tool heads each item it lists with a name in square brackets, and nothing else in
    // this output has one, so one opening bracket means one item.
    EXPECT_EQ(std::count(found.output.begin(), found.output.end(), '['), 1) << found.output;
    // For process id 4321 the label would end in (keychain-test-4321-replace).
    EXPECT_NE(found.output.find("label = " + kService + " (" + who + ")"), std::string::npos) << found.output;
    VornKeychainStore::remove(kService, who);
}

TEST(VornKeychainStore, MissingItemsLoadAsNoneAndDeleteSilently)
{
    REQUIRE_SECRET_SERVICE();
    const auto who = account("missing");
    EXPECT_EQ(VornKeychainStore::load(kService, who), std::nullopt);
    EXPECT_NO_THROW(VornKeychainStore::remove(kService, who));

    VornKeychainStore::save("gone soon", kService, who);
    VornKeychainStore::remove(kService, who);
    EXPECT_EQ(VornKeychainStore::load(kService, who), std::nullopt);
    EXPECT_EQ(run({"secret-tool", "lookup", "service", kService, "account", who}).output, "");
    // The item existed and is gone, so a second removal must be as quiet as one for an account
    // never saved.
    EXPECT_NO_THROW(VornKeychainStore::remove(kService, who));
}

TEST(VornKeychainStore, SharesItemsWithSecretToolAndReadsBadUtf8AsNone)
{
    REQUIRE_SECRET_SERVICE();
    const auto who = account("foreign");
    // The bytes ff and fe occur in no valid UTF-8 text, so the item exists but its secret cannot
    // be returned as a string.
    const auto stored =
        run({"secret-tool", "store", "--label=written elsewhere", "service", kService, "account", who}, "pw\xff\xfe");
    ASSERT_EQ(stored.exitCode, 0) << stored.output;
    EXPECT_EQ(VornKeychainStore::load(kService, who), std::nullopt);

    VornKeychainStore::save("replaced", kService, who);
    // The foreign item had another label but the same service and account. Those two decide the
    // match, so the save replaces it and adds no second item.
    const auto found = run({"secret-tool", "search", "--all", "service", kService, "account", who});
    EXPECT_EQ(std::count(found.output.begin(), found.output.end(), '['), 1) << found.output;
    EXPECT_EQ(run({"secret-tool", "lookup", "service", kService, "account", who}).output, "replaced");

    VornKeychainStore::remove(kService, who);
    EXPECT_EQ(run({"secret-tool", "lookup", "service", kService, "account", who}).output, "");
}

TEST(VornKeychainStore, WorksFromSeveralThreadsAtOnce)
{
    REQUIRE_SECRET_SERVICE();
    std::vector<std::thread> workers;
    std::atomic<int> matches = 0;
    for (int t = 0; t < 6; ++t) {
        workers.emplace_back([t, &matches] {
            // Each thread has its own account, so no other thread can change the item between its
            // save and its load.
            const auto who = account("thread-" + std::to_string(t));
            for (int round = 0; round < 5; ++round) {
                const auto secret = "secret " + std::to_string(t) + "/" + std::to_string(round);
                VornKeychainStore::save(secret, kService, who);
                matches += VornKeychainStore::load(kService, who) == secret ? 1 : 0;
            }
            VornKeychainStore::remove(kService, who);
        });
    }
    for (auto &worker : workers) {
        worker.join();
    }
    // Six threads times five rounds: each load must return exactly what its thread has just saved.
    EXPECT_EQ(matches, 30);
}

// The session bus connection is cached per process, so the check runs in a fresh copy of this
// program whose session bus address leads nowhere.
TEST(VornKeychainStore, FailsClearlyWithoutASecretService)
{
    // Set only in the copy started below. It selects the checks themselves and keeps the copy from
    // starting yet another one.
    if (std::getenv("VORN_KEYCHAIN_NO_BUS") != nullptr) {
        const auto who = account("no-bus");
        try {
            VornKeychainStore::save("x", kService, who);
            FAIL() << "save succeeded without a session bus";
        } catch (const VornKeychainError &error) {
            EXPECT_NE(std::string(error.what()).find("The system keychain (Secret Service) is not available: "),
                      std::string::npos)
                << error.what();
        }
        // The plain load throws here too: it reports an unreadable item as none, but not a
        // keychain that cannot be reached.
        EXPECT_THROW(VornKeychainStore::load(kService, who), VornKeychainError);
        EXPECT_THROW(VornKeychainStore::loadChecked(kService, who), VornKeychainError);
        EXPECT_THROW(VornKeychainStore::remove(kService, who), VornKeychainError);
        return;
    }
    TempDir dir;
    // /proc/self/exe names the running test program wherever it was built, and the filter limits
    // the copy to this one test. The bus address points into a new directory where no socket
    // exists.
    const auto child =
        run({"/proc/self/exe", "--gtest_filter=VornKeychainStore.FailsClearlyWithoutASecretService"}, {},
            {"VORN_KEYCHAIN_NO_BUS=1", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-bus").string()});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // Exit code 0 alone would not do, because a filter that matches nothing also ends with 0. This
    // text proves that the one test ran and passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

// A locked keyring (a screen lock, or a daemon that stopped and came back) hands out nothing and removes
// nothing, and says so only as "no value": a removal must not pass for done, nor a checked read for absent.
TEST(VornKeychainStore, ALockedKeyringKeepsItsItemAndSaysSo)
{
    VORN_IN_PRIVATE_KEYRING();
    const auto kept = account("locked");
    const auto missing = account("never-saved");
    // Both answers are first taken while the keyring is open, so the errors after the lock can
    // only come from the lock.
    VornKeychainStore::save("stays", kService, kept);
    EXPECT_EQ(VornKeychainStore::loadChecked(kService, kept), "stays");
    EXPECT_EQ(VornKeychainStore::loadChecked(kService, missing), std::nullopt);
    vorn::test::lockPrivateKeyring();

    EXPECT_THROW(VornKeychainStore::remove(kService, kept), VornKeychainError);
    EXPECT_THROW(VornKeychainStore::loadChecked(kService, kept), VornKeychainError);
    EXPECT_EQ(VornKeychainStore::load(kService, kept), std::nullopt); // the lenient read stays as it was
    EXPECT_NO_THROW(VornKeychainStore::remove(kService, missing));    // nothing to remove is no failure
    EXPECT_EQ(VornKeychainStore::loadChecked(kService, missing), std::nullopt);
    // The attributes can still be searched while the secret is locked, which shows that the failed
    // removal left the item in place.
    const auto listed = run({"secret-tool", "search", "--all", "service", kService, "account", kept});
    EXPECT_NE(listed.output.find("attribute.account = " + kept), std::string::npos) << listed.output;
}

TEST(VornKeychainStore, ACheckedReadRefusesWhatIsNotText)
{
    REQUIRE_SECRET_SERVICE();
    const auto who = account("checked-foreign");
    const auto stored =
        run({"secret-tool", "store", "--label=written elsewhere", "service", kService, "account", who}, "pw\xff\xfe");
    ASSERT_EQ(stored.exitCode, 0) << stored.output;
    // The plain load gives none for these same bytes; the checked one throws, so a caller can tell
    // an unreadable item from an absent one.
    EXPECT_THROW(VornKeychainStore::loadChecked(kService, who), VornKeychainError);
    VornKeychainStore::remove(kService, who);
    // Removing needs no readable secret, and once the item is gone the checked read answers none
    // instead of throwing.
    EXPECT_EQ(VornKeychainStore::loadChecked(kService, who), std::nullopt);
}
