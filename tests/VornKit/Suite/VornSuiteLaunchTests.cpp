// Desktop entries started as argument vectors: quoting undone, field codes dropped, no shell.
#include "VornKit/Suite/VornSuiteLaunch.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace vorn {
namespace {

using Arguments = std::vector<std::string>;

TEST(VornSuiteLaunch, ExecValuesBecomeArgumentVectors)
{
    // Only double quotes group words, and a backslash inside them escapes the next character. A
    // field code standing alone removes its argument, while "--title=%c" keeps "--title=", and
    // "%%" is a plain percent sign. Single quotes, backticks, "|" and "$(" are ordinary
    // characters, so "'$(rm -rf ~)'" simply splits at its blanks into three arguments.
    const struct {
        const char *exec;
        Arguments arguments;
    } cases[] = {
        {"/usr/bin/vorncanvas", {"/usr/bin/vorncanvas"}},
        {"vorncanvas %U", {"vorncanvas"}},
        {"vorncanvas --open %f --title=%c", {"vorncanvas", "--open", "--title="}},
        {"vorncanvas  \"two words\"   last", {"vorncanvas", "two words", "last"}},
        {R"(run "a \"quoted\" \$HOME \\ \`x\`")", {"run", R"(a "quoted" $HOME \ `x`)"}},
        {"run 100%%", {"run", "100%"}},
        {"run ';' '$(rm -rf ~)' `id` | cat", {"run", "';'", "'$(rm", "-rf", "~)'", "`id`", "|", "cat"}},
        {"", {}},
        {"%F", {}},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(desktopEntryExecArguments(entry.exec), entry.arguments) << entry.exec;
    }
}

TEST(VornSuiteLaunch, TheMainGroupsExecIsReadWithItsStringEscapes)
{
    test::TempDir dir;
    const auto entry = dir / "app.desktop";
    // Two decoys must be passed over: the Exec of another group and a key that merely begins with
    // Exec. Blanks around the equals sign are allowed.
    test::writeFile(entry, "[Desktop Action New]\nExec=other\n[Desktop Entry]\nName=App\nExecLater=no\n"
                           "Exec = \"/opt/my app/bin/app\" --flag\\sspaced %u\n");
    // The string escapes come first: "\s" is a blank that then parts two arguments.
    EXPECT_EQ(desktopEntryArguments(entry), (Arguments{"/opt/my app/bin/app", "--flag", "spaced"}));
    // Without an Exec line there is no argument list, which differs from an empty one, and
    // starting reports failure.
    test::writeFile(entry, "[Desktop Entry]\nName=App\n");
    EXPECT_EQ(desktopEntryArguments(entry), std::nullopt);
    EXPECT_FALSE(startDesktopEntryProgram(entry));
}

TEST(VornSuiteLaunch, AnEntrysProgramStartsWithItsArgumentsAndAMissingOneIsReported)
{
    test::TempDir dir;
    const auto script = dir / "standin.sh";
    const auto marker = dir / "marker; not a command";
    // Written aside and moved in place, so the marker is never seen half written.
    test::writeFile(script, "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > \"$3.part\" && mv \"$3.part\" \"$3\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const auto entry = dir / "app.desktop";
    // The script receives "$(id)" unexpanded, 'two' with its quotes, and the marker path in one
    // piece despite its blanks and semicolon.
    test::writeFile(entry,
                    "[Desktop Entry]\nExec=" + script.string() + " \"$(id)\" 'two' \"" + marker.string() + "\" %F\n");
    ASSERT_TRUE(startDesktopEntryProgram(entry));
    // The script runs as a process of its own, so its result is awaited here, for ten seconds at
    // most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(test::readFile(marker), "$(id)|'two'");

    // The entry itself is well formed, so the failure reported here is that of starting a program
    // that does not exist.
    test::writeFile(entry, "[Desktop Entry]\nExec=" + (dir / "missing").string() + "\n");
    EXPECT_FALSE(startDesktopEntryProgram(entry));
}

} // namespace
} // namespace vorn
