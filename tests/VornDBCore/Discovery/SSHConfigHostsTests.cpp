/*
 * Pins down how SSH client configuration text becomes a list of host suggestions holding alias,
 * host name, user, port and identity file. Two tests pass text straight to parseSSHConfig and
 * compare whole lists, so order and defaults count as much as values. The last goes through
 * loadLocalSSHConfigHosts, which reads .ssh/config under the home directory, and depends on its
 * steps running in order.
 */
#include "VornDBCore/Discovery/LocalDatabaseDiscoveryService.h"

#include "VornKit/Platform/XdgPaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorndb;
using Service = LocalDatabaseDiscoveryService;
using Suggestion = SSHConfigHostSuggestion;

namespace {

std::string home()
{
    return vorn::XdgPaths::home().string();
}

} // namespace

TEST(SSHConfigHosts, BlocksBecomeSuggestionsInFileOrder)
{
    // Settings above the first Host line belong to no block and are dropped. Pattern names give no
    // suggestion, so "Host app web-*" yields just app, and the User under "Host *" is not passed
    // on to bastion.
    const std::string config = "# personal hosts\n"
                               "User nobody-before-any-host\n"
                               "Include ~/.ssh/config.d/*\n"
                               "\n"
                               "Host db-prod\n"
                               "    HostName 10.0.0.7\n"
                               "    User deploy\n"
                               "    Port 2200\n"
                               "    IdentityFile ~/.ssh/prod_key\n"
                               "\n"
                               "Host bastion\n"
                               "Host *\n"
                               "    User everyone\n"
                               "Host web-?\n"
                               "Host app web-*\n"
                               "\tHOSTNAME app.internal\n"
                               "Match host app exec \"true\"\n"
                               "\tport 2022\n"
                               "Host bastion\n"
                               "  hostname=\"jump.example.com\"\n"
                               "  IdentityFile \"/keys/with space\"\n";
    // Without a HostName the alias stands in for it, and the port falls back to 22. The two
    // bastion blocks stay separate entries: nothing is merged by alias.
    const std::vector<Suggestion> expected = {
        {"db-prod", "10.0.0.7", "deploy", 2200, home() + "/.ssh/prod_key"},
        {"bastion", "bastion", "", 22, std::nullopt},
        {"app", "app.internal", "", 2022, std::nullopt}, // a Match line does not end the block
        {"bastion", "jump.example.com", "", 22, "/keys/with space"},
    };
    EXPECT_EQ(Service::parseSSHConfig(config), expected);
    // The id follows the alias, not the host name jump.example.com.
    EXPECT_EQ(Service::parseSSHConfig(config)[3].id(), "bastion");
}

TEST(SSHConfigHosts, LineSyntax)
{
    struct Case {
        std::string text;
        std::vector<Suggestion> expected;
    };
    // The long case ends its lines with CRLF, CR, vertical tab, form feed, then U+0085, U+2028 and
    // U+2029 as UTF-8 bytes. Each must break the line, or the hosts after it would be lost. An
    // empty quoted alias opens no block, so the User below it is dropped.
    const std::vector<Case> cases = {
        {"Host a\nPort=2222\n", {{"a", "a", "", 2222, std::nullopt}}},
        {"Host a\nPort = 2222\n", {{"a", "a", "", 2222, std::nullopt}}},
        {"Host=a\n", {{"a", "a", "", 22, std::nullopt}}},
        {"host \"quoted\"\n", {{"quoted", "quoted", "", 22, std::nullopt}}},
        {"Host a\tb\n", {{"a", "a", "", 22, std::nullopt}}},
        {"Host a\nPort 2200\nPort many\n", {{"a", "a", "", 2200, std::nullopt}}}, // not a number: kept
        {"Host a\nPort\nUser\n", {{"a", "a", "", 22, std::nullopt}}},             // nothing follows: skipped
        {"Host a\nUser=\n", {{"a", "a", "", 22, std::nullopt}}},
        {"Host a\nUser \"\"\n", {{"a", "a", "", 22, std::nullopt}}},
        {"  # Host commented\nHost a\n", {{"a", "a", "", 22, std::nullopt}}},
        {"Host a\r\nUser crlf\r\nHost b\rUser cr\vHost c\fHost d\xC2\x85Host e\xE2\x80\xA8Host f\xE2\x80\xA9",
         {{"a", "a", "crlf", 22, std::nullopt},
          {"b", "b", "cr", 22, std::nullopt},
          {"c", "c", "", 22, std::nullopt},
          {"d", "d", "", 22, std::nullopt},
          {"e", "e", "", 22, std::nullopt},
          {"f", "f", "", 22, std::nullopt}}},
        {"Host\xC2\xA0"
         "nbsp\n",
         {{"nbsp", "nbsp", "", 22, std::nullopt}}}, // any white space separates
        {"Host \"\"\nUser lost\n", {}},
        {"Host *\nHost ?\nHost *.example.com\n", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Service::parseSSHConfig(c.text), c.expected) << ::testing::PrintToString(c.text);
    }
}

TEST(SSHConfigHosts, ReadsTheUsersConfigurationFile)
{
    const std::filesystem::path file = vorn::XdgPaths::home() / ".ssh" / "config";
    // This must run before the write below, and it fails if an earlier run left a config in the
    // same home.
    EXPECT_TRUE(Service().loadLocalSSHConfigHosts().empty());

    std::filesystem::create_directories(file.parent_path());
    vorn::test::writeFile(file, "Host db\n  User me\n");
    EXPECT_EQ(Service().loadLocalSSHConfigHosts(), std::vector<Suggestion>({{"db", "db", "me", 22, std::nullopt}}));

    // A lone E9 byte before a newline is not valid UTF-8, and the whole file then counts as having
    // no hosts.
    vorn::test::writeFile(file, "Host caf\xE9\n");
    EXPECT_TRUE(Service().loadLocalSSHConfigHosts().empty());
}
