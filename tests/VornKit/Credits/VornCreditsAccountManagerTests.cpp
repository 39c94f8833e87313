/*
 * Exercises the credits account manager on real files in a temporary folder: where account.json is
 * looked for, how the token gets into it and out again, and which gateway a token belongs to. The
 * file is a flat JSON map with one entry per gateway, so tests write a map by hand, call the
 * manager and compare the whole map afterwards, which also shows what happens to other programs'
 * entries. Managers share state through these files, so a second one sees what the first saved.
 * The fixture clears the environment variables that steer the manager, and a test that needs one
 * sets it for its own scope. The last tests cover gateway address checks and portal page
 * addresses, which need no file.
 */
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Credits/VornCreditsError.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/Platform/XdgPaths.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

using namespace vorn;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The mask drops the file type but keeps setuid, setgid and sticky bits, so comparing with 0600
// also fails on a stray special bit. If stat fails, the zeroed struct yields 0.
mode_t modeOf(const fs::path &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// parse throws on malformed text, so a damaged file fails the test by exception.
nlohmann::json readJSON(const fs::path &file)
{
    return nlohmann::json::parse(test::readFile(file));
}

std::string keyFor(const std::string &gateway)
{
    return "account-token " + gateway;
}

// Every test starts without gateway or folder overrides from the environment or the defaults.
class AccountManager : public ::testing::Test {
protected:
    // The standard defaults outlive the fixture object, so a gateway left there would reach later
    // tests in the same process.
    void TearDown() override { UserDefaults::standard().remove(VornCreditsAccountManager::gatewayURLDefaultsKey); }

    test::ScopedEnv gatewayEnv_{"HALVANON_API_URL", std::nullopt};
    test::ScopedEnv accountEnv_{"HALVANON_ACCOUNT_DIR", std::nullopt};
    test::ScopedEnv legacyEnv_{"HALVANSEO_ACCOUNT_DIR", std::nullopt};
    test::TempDir dir_;
};

} // namespace

TEST_F(AccountManager, TokenLandsPrivatelyUnderTheGatewayKeyAndASecondManagerReadsIt)
{
    const fs::path folder = dir_ / "nested" / "account";
    test::ScopedEnv env("HALVANON_ACCOUNT_DIR", folder.string());
    const fs::path file = folder / "account.json";
    // create_directories leaves the mode to the umask, so the 0700 check below covers a folder
    // that already existed before the save.
    fs::create_directories(folder);
    test::writeFile(file, R"({"other-program": "keep me"})");

    VornCreditsAccountManager manager;
    EXPECT_EQ(manager.primaryAccountFile(), file);
    // A folder chosen through the environment stands alone, with no legacy file beside it.
    EXPECT_EQ(manager.legacySeoAccountFile(), std::nullopt);
    manager.saveToken("  tok-123 \n");

    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    const auto json = readJSON(file);
    EXPECT_EQ(json, (nlohmann::json{{"other-program", "keep me"},
                                    {keyFor(VornCreditsAccountManager::defaultGatewayURL), "tok-123"}}));
    // A new manager has nothing in memory, so this answer comes from the file.
    EXPECT_EQ(VornCreditsAccountManager().savedToken(), "tok-123");
    for (const auto &entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename(), "account.json") << "no temporary file may stay behind";
    }
}

TEST_F(AccountManager, BlankTokensAndTokensWithControlCharactersAreNotSaved)
{
    VornCreditsAccountManager manager(dir_.path());
    // The literal for DEL is split because a hex escape takes every hex digit that follows, and
    // "b" is one. The first three entries are empty after trimming; the others hold control
    // characters between other text, where trimming cannot remove them.
    const std::vector<std::string> refused = {"", "   ", "\n\t", "abc\r\nX-Injected: 1",
                                              "a\x7f"
                                              "b"};
    for (const auto &token : refused) {
        manager.saveToken(token);
        EXPECT_FALSE(fs::exists(dir_ / "account.json")) << token;
    }
    // Written around saveToken, which would refuse this value, to show that reading applies the
    // check as well.
    test::writeFile(dir_ / "account.json",
                    nlohmann::json{{keyFor(VornCreditsAccountManager::defaultGatewayURL), "bad\ntoken"}}.dump());
    EXPECT_EQ(manager.savedToken(), std::nullopt) << "a stored value that would inject a header is no token";
}

// Another program of the same user may put anything where the shared file stands: a FIFO with no
// writer held savedToken() until one came. Only regular files are read; the legacy file still answers.
TEST_F(AccountManager, OnlyARegularFileIsRead)
{
    const fs::path primary = dir_ / "primary", legacy = dir_ / "legacy";
    fs::create_directories(primary);
    fs::create_directories(legacy);
    const std::string key = keyFor(VornCreditsAccountManager::defaultGatewayURL);
    test::writeFile(legacy / "account.json", nlohmann::json{{key, "legacy-token"}}.dump());
    ASSERT_EQ(::mkfifo((primary / "account.json").c_str(), 0600), 0);
    VornCreditsAccountManager manager(primary, legacy);
    // Opening a FIFO for reading blocks until a writer appears, so the read runs on its own thread
    // with a time limit. The future from std::async waits for that thread when destroyed, so a
    // stuck reader has to be released before the test can end.
    auto answer = std::async(std::launch::async, [&] { return manager.savedToken(); });
    const bool answered = answer.wait_for(5s) == std::future_status::ready;
    if (!answered) { // let the held read go, so the test ends
        ::close(::open((primary / "account.json").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
    // An EXPECT, not an ASSERT, so that the released read is still collected below.
    EXPECT_TRUE(answered) << "the FIFO held the read";
    EXPECT_EQ(answer.get(), "legacy-token");

    // A directory is the second kind of non-regular file. The same manager falls back again, so it
    // looks at the files on each call.
    fs::remove(primary / "account.json");
    fs::create_directory(primary / "account.json");
    EXPECT_EQ(manager.savedToken(), "legacy-token");
}

TEST_F(AccountManager, LegacyFileIsReadWhenThePrimaryHasNoValueAndWrittenAlongside)
{
    const fs::path primary = dir_ / "primary", legacy = dir_ / "legacy";
    VornCreditsAccountManager manager(primary, legacy);
    const std::string key = keyFor(VornCreditsAccountManager::defaultGatewayURL);
    fs::create_directories(primary);
    fs::create_directories(legacy);
    // A blank value counts as no value, so the legacy token is used. The foreign entries "a" and
    // "b" differ to show that each file is updated on its own and not copied over the other.
    test::writeFile(primary / "account.json", nlohmann::json{{key, "   "}, {"a", "1"}}.dump());
    test::writeFile(legacy / "account.json", nlohmann::json{{key, " legacy-token "}, {"b", "2"}}.dump());
    EXPECT_EQ(manager.savedToken(), "legacy-token");

    manager.saveToken("fresh");
    EXPECT_EQ(readJSON(primary / "account.json"), (nlohmann::json{{key, "fresh"}, {"a", "1"}}));
    EXPECT_EQ(readJSON(legacy / "account.json"), (nlohmann::json{{key, "fresh"}, {"b", "2"}}));

    // Only the token entry goes; both files stay, with their foreign entries.
    manager.clearLocalToken();
    EXPECT_EQ(readJSON(primary / "account.json"), (nlohmann::json{{"a", "1"}}));
    EXPECT_EQ(readJSON(legacy / "account.json"), (nlohmann::json{{"b", "2"}}));
    EXPECT_EQ(manager.savedToken(), std::nullopt);

    // The token entry is already gone from the primary file, so a rewrite would show only as a
    // newer modification time.
    const auto before = fs::last_write_time(primary / "account.json");
    test::writeFile(legacy / "account.json", "not json");
    manager.clearLocalToken();
    EXPECT_EQ(fs::last_write_time(primary / "account.json"), before) << "nothing to remove, nothing written";
    EXPECT_EQ(test::readFile(legacy / "account.json"), "not json") << "an unreadable file is left alone";
}

// Another program of the desktop puts a pipe where the shared file was: reading must not wait for a writer.
TEST_F(AccountManager, APipeInTheAccountFilesPlaceIsNotReadAndHoldsNothing)
{
    const fs::path primary = dir_ / "primary", legacy = dir_ / "legacy";
    fs::create_directories(primary);
    fs::create_directories(legacy);
    ASSERT_EQ(::mkfifo((primary / "account.json").c_str(), 0600), 0);
    test::writeFile(legacy / "account.json",
                    nlohmann::json{{keyFor(VornCreditsAccountManager::defaultGatewayURL), "legacy"}}.dump());
    VornCreditsAccountManager manager(primary, legacy);
    auto read = std::async(std::launch::async, [&] { return manager.savedToken(); });
    // FAIL returns from the test, and the future's destructor then waits for the reader. Opening
    // the write end first wakes it, and closing that end gives it end of file.
    if (read.wait_for(10s) != std::future_status::ready) {
        // Let the stuck reader go before failing, so the test ends.
        const int writer = ::open((primary / "account.json").c_str(), O_WRONLY | O_NONBLOCK);
        ::close(writer);
        FAIL() << "savedToken() waited on a pipe";
    }
    EXPECT_EQ(read.get(), "legacy");
}

TEST_F(AccountManager, AMapWithANonTextValueIsReplacedOnSave)
{
    VornCreditsAccountManager manager(dir_.path());
    // One number among the values makes the whole map unusable. The save then starts a new map, so
    // even the text entry "x" is lost, unlike the foreign entries in an all-text map.
    test::writeFile(dir_ / "account.json", R"({"count": 3, "x": "y"})");
    EXPECT_EQ(manager.savedToken(), std::nullopt);
    manager.saveToken("t");
    EXPECT_EQ(readJSON(dir_ / "account.json"),
              (nlohmann::json{{keyFor(VornCreditsAccountManager::defaultGatewayURL), "t"}}));
}

TEST_F(AccountManager, TheKeyFollowsTheGatewayInForce)
{
    VornCreditsAccountManager manager(dir_.path());
    manager.saveToken("built-in");
    {
        test::ScopedEnv env("HALVANON_API_URL", "https://gw.test/");
        EXPECT_EQ(manager.savedToken(), std::nullopt);
        manager.saveToken("env");
        EXPECT_EQ(readJSON(dir_ / "account.json").at(keyFor("https://gw.test")), "env");
    }
    EXPECT_EQ(manager.savedToken(), "built-in");
    // The third constructor argument names the gateway directly and finds the token saved through
    // the environment under the same key.
    VornCreditsAccountManager overridden(dir_.path(), std::nullopt, "https://gw.test");
    EXPECT_EQ(overridden.savedToken(), "env");
    VornCreditsAccountManager blankOverride(dir_.path(), std::nullopt, "  ");
    EXPECT_EQ(blankOverride.savedToken(), "built-in") << "a blank override is skipped";
}

TEST_F(AccountManager, FoldersChosenFromArgumentsEnvironmentAndDefaults)
{
    const fs::path data = XdgPaths::dataHome();
    {
        VornCreditsAccountManager manager;
        EXPECT_EQ(manager.primaryAccountFile(), data / "HalvanOn" / "account.json");
        EXPECT_EQ(manager.legacySeoAccountFile(), data / "com.halvanSEO.halvanSEO" / "account.json");
    }
    {
        // This variable, used when the first is unset, sets the primary folder and also turns the
        // legacy file off.
        test::ScopedEnv seo("HALVANSEO_ACCOUNT_DIR", (dir_ / "seo").string());
        EXPECT_EQ(VornCreditsAccountManager().primaryAccountFile(), dir_ / "seo" / "account.json");
        EXPECT_EQ(VornCreditsAccountManager().legacySeoAccountFile(), std::nullopt);
        // The other variable is still set here, so a first variable that is set but blank ends the
        // search instead of passing it on.
        test::ScopedEnv blank("HALVANON_ACCOUNT_DIR", "  ");
        EXPECT_EQ(VornCreditsAccountManager().primaryAccountFile(), data / "HalvanOn" / "account.json")
            << "a blank first variable selects the default folders";
    }
    EXPECT_EQ(VornCreditsAccountManager(dir_.path()).legacySeoAccountFile(), std::nullopt);
}

TEST_F(AccountManager, DefaultLocationCreatesBothFoldersClearingCreatesNothing)
{
    // Moves the default locations into the temporary folder, away from the user's real account
    // files.
    test::ScopedEnv data("XDG_DATA_HOME", (dir_ / "data").string());
    VornCreditsAccountManager manager;
    // Clearing comes before the first save, while nothing exists yet, so a folder found afterwards
    // could only come from clearing.
    manager.clearLocalToken();
    EXPECT_FALSE(fs::exists(dir_ / "data"));
    manager.saveToken("t");
    for (const char *folder : {"HalvanOn", "com.halvanSEO.halvanSEO"}) {
        EXPECT_EQ(modeOf(dir_ / "data" / folder), 0700u) << folder;
        EXPECT_EQ(modeOf(dir_ / "data" / folder / "account.json"), 0600u) << folder;
    }
}

TEST_F(AccountManager, GatewayAddressMayCarryTheTokenOnlyOverHttpsOrToThisComputer)
{
    EXPECT_EQ(VornCreditsAccountManager::validatedGatewayURL("https://gw.test").host, "gw.test");
    EXPECT_EQ(VornCreditsAccountManager::validatedGatewayURL("http://127.0.0.1:8080/").port, 8080);
    EXPECT_EQ(VornCreditsAccountManager::validatedGatewayURL("http://localhost").host, "localhost");
    // Each address fails for its own reason: plain http to another computer, a scheme that is not
    // http, no scheme, and no host.
    for (const char *bad : {"http://gw.test", "ftp://gw.test", "gw.test", "https://"}) {
        try {
            (void)VornCreditsAccountManager::validatedGatewayURL(bad);
            ADD_FAILURE() << bad;
        } catch (const VornCreditsError &error) {
            EXPECT_EQ(error, VornCreditsError::invalidGatewayURL()) << bad;
        }
    }
}

TEST(AccountManagerStatics, AppHeaderAndPortalPages)
{
    const std::string header = VornCreditsAccountManager::currentAppHeader();
    EXPECT_TRUE(header.ends_with(" Linux")) << header;
    EXPECT_NE(header.find('/'), std::string::npos) << header;

    // Turkish has pages of its own without a language prefix; other languages, German here, get
    // the English ones. Trailing slashes are removed first, even two, so the joined path has no
    // double slash.
    EXPECT_EQ(VornCreditsAccountManager::topUpURL("https://portal.test/", VornLanguage::tr),
              "https://portal.test/kredi");
    EXPECT_EQ(VornCreditsAccountManager::topUpURL("https://portal.test", VornLanguage::de),
              "https://portal.test/en/credits");
    EXPECT_EQ(VornCreditsAccountManager::budgetsURL("https://portal.test//", VornLanguage::tr),
              "https://portal.test/kullanim");
    EXPECT_EQ(VornCreditsAccountManager::budgetsURL("https://portal.test", VornLanguage::en),
              "https://portal.test/en/usage");
    EXPECT_EQ(VornCreditsAccountManager::topUpURL("not a portal", VornLanguage::en), std::nullopt);
}
