#include "ScreenRegistry.h"

#include "VornKit/Foundation/VornProcessRunner.h"
#include "support/TestSupport.h"

#include "support/gui/GuiTestApplication.h"
#include "support/gui/GuiTestHelpers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> stateNames()
{
    std::vector<std::string> names;
    for (const auto &state : vorn::screens::screenStates()) {
        names.push_back(state.name);
    }
    return names;
}

class ScreenState : public ::testing::TestWithParam<std::string> {};

TEST_P(ScreenState, RendersAnImageOfMoreThanOneColour)
{
    vorn::test::guiApplication();
    const auto &states = vorn::screens::screenStates();
    const auto state = std::find_if(states.begin(), states.end(), [](const auto &s) { return s.name == GetParam(); });
    ASSERT_NE(state, states.end());
    const QImage image = vorn::screens::renderScreen(*state);
    EXPECT_EQ(vorn::test::imageProblem(image), "");
    EXPECT_EQ(image.size(), state->size);
}

INSTANTIATE_TEST_SUITE_P(Registered, ScreenState, ::testing::ValuesIn(stateNames()),
                         [](const ::testing::TestParamInfo<std::string> &param) {
                             std::string name = param.param;
                             for (auto &c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(ScreenRegistry, HoldsTheKitGallery)
{
    const auto names = stateNames();
    for (const char *expected : {"kit-glass-buttons", "kit-primary-buttons", "kit-toast", "kit-toast-error", "kit-card",
                                 "kit-flow-layout", "kit-input-field"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
}

// What scripts/screens runs: a second run must give the same bytes, or the pictures in the
// repository would change on every run.
TEST(ScreensProgram, TwoRunsWriteByteIdenticalImages)
{
    vorn::test::TempDir folder;
    for (const char *run : {"first", "second"}) {
        const auto result = vorn::VornProcessRunner::run(VORN_SCREENS_PROGRAM, {(folder.path() / run).string()},
                                                         {.environment = {{{"QT_QPA_PLATFORM", "offscreen"}}}});
        ASSERT_EQ(result.exitCode, 0) << result.stderrString();
    }
    const auto names = stateNames();
    for (const auto &name : names) {
        const auto first = vorn::test::readFile(folder.path() / "first" / (name + ".png"));
        EXPECT_FALSE(first.empty()) << name;
        EXPECT_TRUE(first == vorn::test::readFile(folder.path() / "second" / (name + ".png"))) << name;
    }
    EXPECT_EQ(static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder.path() / "first"),
                                                     std::filesystem::directory_iterator())),
              names.size());
}

} // namespace
