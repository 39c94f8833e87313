/*
 * Gives tests surroundings they can change and throw away: folders, environment variables, a
 * numeric locale, a lock between processes and a keyring, most of them held by objects whose
 * destructors undo the change. For the keyring, runInPrivateKeyring() starts the running test
 * again in a copy of this program under its own D-Bus session. The copy finds VORN_PRIVATE_KEYRING
 * set and goes on with the test body, while the first process only checks how the copy ended.
 * lockPrivateKeyring() works only where that variable is set.
 */
#include "support/TestSupport.h"

#include "VornKit/Foundation/VornBinaryLocator.h"
#include "VornKit/Foundation/VornKeychainStore.h"
#include "VornKit/Foundation/VornProcessRunner.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace vorn::test {

TempDir::TempDir()
{
    // mkdtemp overwrites the six X's in this string, so afterwards it holds the name of the folder
    // created.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports a failure instead of throwing, which would end the
    // process from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name))
{
    // Copied before the change, since setenv may invalidate the pointer getenv returned. A
    // variable that was unset leaves previous_ empty, and the destructor then unsets it again
    // rather than leaving an empty value.
    if (const char *old = std::getenv(name_.c_str())) {
        previous_ = old;
    }
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv()
{
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream buffer;
    // Copies the bytes unchanged, zero bytes included. An empty file sets the fail bit on the
    // buffer, but the result is still an empty string.
    buffer << in.rdbuf();
    return buffer.str();
}

void writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::filesystem::path fixture(const std::string &relativePath)
{
    return std::filesystem::path(VORN_TEST_FIXTURES) / relativePath;
}

// A null locale only asks for the current name. It is kept as a copy because a later setlocale may
// overwrite the returned text.
ScopedCommaDecimalLocale::ScopedCommaDecimalLocale() : previous_(std::setlocale(LC_NUMERIC, nullptr))
{
    const auto localedef = VornBinaryLocator::locate("localedef", std::nullopt, {"/usr/sbin", "/sbin"});
    if (!localedef) {
        return;
    }
    const auto output = folder_ / "xx_COMMA.UTF-8";
    const auto built = VornProcessRunner::run(
        *localedef, {"-c", "-i", fixture("locale/comma-decimal.def").string(), "-f", "UTF-8", output.string()});
    // With -c, exit status 1 only reports the categories the definition leaves out on purpose.
    if (built.exitCode > 1 || !std::filesystem::exists(output)) {
        return;
    }
    // glibc looks for compiled locales in LOCPATH, so it has to be set before setlocale is asked
    // for the new name.
    locpath_.emplace("LOCPATH", folder_.path().string());
    active_ =
        std::setlocale(LC_NUMERIC, "xx_COMMA.UTF-8") != nullptr && std::string(std::localeconv()->decimal_point) == ",";
}

ScopedCommaDecimalLocale::~ScopedCommaDecimalLocale()
{
    // Runs before the members are destroyed, so the old locale is back before LOCPATH is restored
    // and the folder removed.
    std::setlocale(LC_NUMERIC, previous_.c_str());
}

ExclusiveTestLock::ExclusiveTestLock(const std::string &name)
{
    const auto file = std::filesystem::temp_directory_path() / ("vorn-test-" + name + ".lock");
    // Readable by all: flock needs no write access, so another account's runs can share the file.
    descriptor_ = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor_ < 0) {
        throw std::runtime_error("cannot open the test lock " + file.string());
    }
    // Blocks until the current holder lets go; a signal that interrupts the wait only starts it
    // again. The lock belongs to this opening of the file, so taking the same name twice on one
    // thread would wait forever.
    while (::flock(descriptor_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(descriptor_);
            throw std::runtime_error("cannot take the test lock " + file.string());
        }
    }
}

ExclusiveTestLock::~ExclusiveTestLock()
{
    ::close(descriptor_); // releases the lock
}

bool secretServiceReachable()
{
    try {
        VornKeychainStore::save("probe", "com.halvanon.vorndb.test", "probe");
        VornKeychainStore::remove("com.halvanon.vorndb.test", "probe");
        return true;
    } catch (const VornKeychainError &) {
        return false;
    }
}

PrivateKeyringRun runInPrivateKeyring()
{
    // Without this check the copy would start a copy of its own, and so on.
    if (std::getenv("VORN_PRIVATE_KEYRING") != nullptr) {
        return PrivateKeyringRun::inside;
    }
    const auto session = VornBinaryLocator::locate("dbus-run-session", std::nullopt, {"/usr/bin", "/bin"});
    const auto daemon = VornBinaryLocator::locate("gnome-keyring-daemon", std::nullopt, {"/usr/bin", "/bin"});
    if (!session || !daemon) {
        return PrivateKeyringRun::unavailable;
    }
    // Null outside a running test, so call this from a test body. Suite Keyring and test Saves
    // give the filter Keyring.Saves, which runs that one test in the copy.
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    TempDir home;
    std::filesystem::create_directories(home / "run");
    // The XDG rules want the runtime folder open to its owner alone.
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    // The keyring's password goes to the daemon on its standard input, never on a command line.
    const std::string script =
        R"sh(eval "$(printf %s "$VORN_PRIVATE_KEYRING_PASSWORD" | "$1" --unlock --components=secrets 2>/dev/null)")sh"
        R"sh( && unset VORN_PRIVATE_KEYRING_PASSWORD && shift && exec "$@")sh";
    // Home, runtime and XDG folders all lie in the temporary folder, so what the daemon and the
    // copy store there goes away with it.
    VornProcessRunner::Environment environment{{"VORN_PRIVATE_KEYRING", "1"},
                                               {"VORN_PRIVATE_KEYRING_PASSWORD", "private-keyring"},
                                               {"VORN_SECRET_SERVICE", "1"},
                                               {"HOME", home.path().string()},
                                               {"XDG_RUNTIME_DIR", (home / "run").string()},
                                               {"XDG_DATA_HOME", (home / "data").string()},
                                               {"XDG_CONFIG_HOME", (home / "config").string()},
                                               {"XDG_CACHE_HOME", (home / "cache").string()},
                                               // An unlock prompt then fails at once instead of waiting.
                                               {"DISPLAY", ""},
                                               {"WAYLAND_DISPLAY", ""}};
    // A platform this process configured from a file of its own: the copy configures its own.
    if (const char *platform = std::getenv("QT_QPA_PLATFORM");
        platform != nullptr && std::string_view(platform).starts_with("offscreen:")) {
        environment["QT_QPA_PLATFORM"] = "offscreen";
    }
    // The second "sh" fills $0, which makes the daemon $1. The script starts the daemon, shifts it
    // away and runs the rest, the test program with its filter. The link is resolved here because
    // in the shell /proc/self/exe would name another program.
    const auto result =
        VornProcessRunner::run(*session,
                               {"--", "sh", "-c", script, "sh", daemon->string(),
                                std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + filter},
                               {.environment = environment,
                                .captureFullStdout = true,
                                .deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3)});
    const std::string output = result.stdoutString();
    EXPECT_EQ(result.exitCode, 0) << output << result.stderrString();
    // The exit status is also 0 when the filter matches nothing or the test is skipped, so the
    // output must show one test that passed. Failures here count against the outer test, and done
    // is returned either way.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output << result.stderrString();
    return PrivateKeyringRun::done;
}

void lockPrivateKeyring()
{
    // Keeps a test run directly in the user's session from locking the user's own keyring.
    if (std::getenv("VORN_PRIVATE_KEYRING") == nullptr) {
        throw std::logic_error("only a private keyring may be locked by a test");
    }
    const auto gdbus = VornBinaryLocator::locate("gdbus", std::nullopt, {"/usr/bin", "/bin"});
    if (!gdbus) {
        throw std::runtime_error("gdbus is needed to lock the keyring");
    }
    const auto call = [&](const std::vector<std::string> &arguments) {
        std::vector<std::string> all = {
            "call",    "--session", "--dest", "org.freedesktop.secrets", "--object-path", "/org/freedesktop/secrets",
            "--method"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const auto result = VornProcessRunner::run(*gdbus, all, {.captureFullStdout = true});
        if (result.exitCode != 0) {
            throw std::runtime_error("gdbus failed: " + result.stderrString());
        }
        return result.stdoutString();
    };
    // "(objectpath '/org/freedesktop/secrets/collection/login',)"
    const std::string alias = call({"org.freedesktop.Secret.Service.ReadAlias", "default"});
    const auto open = alias.find('\'');
    // If no quote was found, open + 1 wraps to 0 and this search finds none either, so the check
    // below throws.
    const auto close = alias.find('\'', open + 1);
    if (open == std::string::npos || close == std::string::npos || close == open + 1) {
        throw std::runtime_error("the keyring has no default collection: " + alias);
    }
    // In the sample reply the quotes stand at 12 and 54, so this takes the 41 characters between
    // them.
    const std::string collection = alias.substr(open + 1, close - open - 1);
    const std::string locked = call({"org.freedesktop.Secret.Service.Lock", "['" + collection + "']"});
    // Lock replies with the collections it locked at once. One that would first need a prompt is
    // not among them, and that counts as a failure.
    if (locked.find(collection) == std::string::npos) {
        throw std::runtime_error("the keyring was not locked: " + locked);
    }
}

bool runningUnderCI()
{
    // Unset, empty, "0" and "false" mean no; other values such as "1" or "true" mean yes. The
    // comparison is exact, so "False" means yes too.
    const char *ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::string(ci) != "0" && std::string(ci) != "false";
}

} // namespace vorn::test
