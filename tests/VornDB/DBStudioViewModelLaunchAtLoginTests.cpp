// Starting at login, as the view model's action: the desktop's autostart entry written and read on a
// worker, its state handed back, a refusal shown as an error toast.
#include "StudioTestSupport.h"

#include "VornKit/Desktop/VornLaunchAtLogin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <thread>

namespace vorndb::test {
namespace {

namespace fs = std::filesystem;

// The action's answer, once it lands on the GUI thread.
std::optional<bool> answer(const std::function<void(std::function<void(bool)>)> &action)
{
    // Shared with the callback instead of captured by reference: after a timeout this function
    // returns, and a late answer must still have somewhere to write. The optional keeps "no answer
    // yet" apart from the answer false.
    auto landed = std::make_shared<std::optional<bool>>();
    const auto caller = std::this_thread::get_id();
    auto onGui = std::make_shared<bool>(false);
    action([landed, onGui, caller](bool enabled) {
        *landed = enabled;
        *onGui = std::this_thread::get_id() == caller;
    });
    // Checked before anything waits, so an action that answers inside its own call fails here.
    EXPECT_FALSE(landed->has_value()) << "answered before the worker ran";
    if (!waitUntil([&] { return landed->has_value(); })) {
        // An empty result equals neither true nor false, so a timeout also fails the caller's
        // comparison.
        return std::nullopt;
    }
    EXPECT_TRUE(*onGui);
    return *landed;
}

TEST(DBStudioViewModelLaunchAtLogin, TheEntryIsWrittenAndRemovedAndItsStateComesBack)
{
    StudioFixture studio;
    vorn::test::TempDir config;
    // Sends the autostart entry into a temporary folder, leaving the real one of whoever runs the
    // tests alone. The assertion on the entry's folder stops the test before the first write if
    // that did not work.
    const vorn::test::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
    auto &model = *studio.model;
    const fs::path entry = vorn::VornLaunchAtLogin::entryFile();
    ASSERT_EQ(entry.parent_path(), config.path() / "autostart");

    EXPECT_EQ(answer([&](auto done) { model.readLaunchAtLogin(done); }), false);
    EXPECT_EQ(answer([&](auto done) { model.setLaunchAtLogin(true, done); }), true);
    EXPECT_TRUE(fs::exists(entry));
    EXPECT_EQ(answer([&](auto done) { model.readLaunchAtLogin(done); }), true);
    EXPECT_EQ(answer([&](auto done) { model.setLaunchAtLogin(false, done); }), false);
    EXPECT_FALSE(fs::exists(entry));
    // Success is silent; only a refusal raises a toast.
    EXPECT_EQ(model.context().toastMessage(), std::nullopt);
}

TEST(DBStudioViewModelLaunchAtLogin, ARefusedEntryLeavesItOffWithAnErrorToastInTheLanguage)
{
    StudioFixture studio;
    vorn::test::TempDir config;
    const vorn::test::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
    // With a regular file named "autostart" in the way, the folder for the entry cannot be made.
    // The temporary stream closes at the end of this statement, so the file is in place before the
    // action runs.
    std::ofstream(config.path() / "autostart") << "a file where the folder belongs";
    auto &model = *studio.model;
    const std::pair<vorn::VornLanguage, const char *> cases[] = {
        {vorn::VornLanguage::en, "Could not change starting at login"},
        {vorn::VornLanguage::tr, "Oturum açılışında başlatma değiştirilemedi"},
    };
    // The same refusal twice in one studio: the toast must follow the language set just before the
    // action.
    for (const auto &[language, toast] : cases) {
        model.context().setLanguage(language);
        EXPECT_EQ(answer([&](auto done) { model.setLaunchAtLogin(true, done); }), false);
        EXPECT_EQ(model.context().toastMessage(), toast);
        EXPECT_TRUE(model.context().toastIsError());
    }
}

} // namespace
} // namespace vorndb::test
