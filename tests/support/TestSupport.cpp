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
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name))
{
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
    locpath_.emplace("LOCPATH", folder_.path().string());
    active_ =
        std::setlocale(LC_NUMERIC, "xx_COMMA.UTF-8") != nullptr && std::string(std::localeconv()->decimal_point) == ",";
}

ScopedCommaDecimalLocale::~ScopedCommaDecimalLocale()
{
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

bool runningUnderCI()
{
    const char *ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::string(ci) != "0" && std::string(ci) != "false";
}

} // namespace vorn::test
