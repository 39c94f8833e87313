/*
 * Renders the registered screen states and checks the pictures: each must be a proper image of its
 * declared size, chosen states may not have texts that overlap or are cut, and the vorn_screens
 * program must write the same bytes twice. State names tie the parameterised suites together: they
 * come from the registry or from lists written by hand, and a test looks its state up again by
 * name. The text checks run in the callback given to renderScreen, which receives the window
 * itself, and two plain tests try the text finders on hand-built widgets. Tests that draw in this
 * process call guiApplication() first, while the shard tests start the program as a child process.
 */
#include "ScreenRegistry.h"

#include "VornKit/Foundation/VornProcessRunner.h"
#include "support/TestSupport.h"

#include "support/gui/GuiTestApplication.h"
#include "support/gui/GuiTestHelpers.h"

#include "VornKit/UI/Panels/VornUnifiedHeaderBar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Copies the names in registry order. The shards further down split this list by index, so each of
// them has to see the same order.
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
    // Stops here for an unknown name, before the end iterator would be dereferenced.
    ASSERT_NE(state, states.end());
    const QImage image = vorn::screens::renderScreen(*state);
    // imageProblem() gives an empty string for a good picture; comparing with "" puts the
    // problem's text into the failure message.
    EXPECT_EQ(vorn::test::imageProblem(image), "");
    EXPECT_EQ(image.size(), state->size);
}

// GoogleTest evaluates the generator in InitGoogleTest, after static initialisation, so the states
// added by namespace-scope registrars in other source files are already in the list.
INSTANTIATE_TEST_SUITE_P(Registered, ScreenState, ::testing::ValuesIn(stateNames()),
                         [](const ::testing::TestParamInfo<std::string> &param) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "kit-toast-error" becomes "kit_toast_error". Names must stay
                             // distinct after this change, since duplicate test names are refused.
                             std::string name = param.param;
                             for (auto &c : name) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can have; hence the cast.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// Throws for an unknown name, so a misspelt entry in the lists below fails its own test with that
// name in the message.
const vorn::screens::ScreenState &registered(const std::string &name)
{
    const auto &states = vorn::screens::screenStates();
    const auto state = std::find_if(states.begin(), states.end(), [&](const auto &s) { return s.name == name; });
    if (state == states.end()) {
        throw std::runtime_error("no screen state " + name);
    }
    return *state;
}

// Replaces hyphens only, which is enough for the names listed by hand below: they hold nothing but
// letters and hyphens. A name with a dot, for example, would need the fuller replacement used for
// the Registered suite.
std::string caseName(const ::testing::TestParamInfo<std::string> &param)
{
    std::string name = param.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// Where the window holds the most text at once, no text may be drawn over another.
class WindowTexts : public ::testing::TestWithParam<std::string> {};

// The findings are gathered while the window is up and reported after the render, one failure for
// each, so a single run shows every overlap and every cut text of the state.
TEST_P(WindowTexts, NoLabelOrButtonTextIsDrawnOverAnotherOrCut)
{
    vorn::test::guiApplication();
    std::vector<std::string> overlaps;
    std::vector<std::string> clipped;
    // Proves that the callback ran. Without it, a render that never called back would leave both
    // lists empty and the test would pass with nothing inspected.
    bool inspected = false;
    const QImage image = vorn::screens::renderScreen(registered(GetParam()), [&](QWidget &window) {
        inspected = true;
        const auto found = vorn::screens::overlappingTexts(window);
        overlaps.insert(overlaps.end(), found.begin(), found.end());
        const auto cut = vorn::screens::clippedTexts(window);
        clipped.insert(clipped.end(), cut.begin(), cut.end());
    });
    ASSERT_EQ(vorn::test::imageProblem(image), "");
    EXPECT_TRUE(inspected);
    for (const auto &overlap : overlaps) {
        ADD_FAILURE() << "over another: " << overlap;
    }
    for (const auto &cut : clipped) {
        ADD_FAILURE() << "cut: " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Studio, WindowTexts,
                         ::testing::Values("studio-welcome", "studio-welcome-tr", "studio-drop-highlight",
                                           "studio-workbench-hint-tr", "studio-feedback-not-configured-tr"),
                         caseName);

INSTANTIATE_TEST_SUITE_P(Redis, WindowTexts,
                         ::testing::Values("redis-browser-string", "redis-browser-console-tr", "redis-browser-list-tr",
                                           "redis-new-key-sheet-tr", "redis-browser-large-string-tr",
                                           "redis-browser-large-set-tr"),
                         caseName);

// A sheet over the window: its texts and the window's behind it are each their own.
INSTANTIATE_TEST_SUITE_P(Sheets, WindowTexts,
                         ::testing::Values("studio-editor-tr", "studio-settings-sheet-tr", "studio-discovery-env",
                                           "studio-settings-ai-card-tr", "studio-settings-ai-card-key-and-advanced",
                                           "studio-settings-ai-card-key-and-advanced-tr"),
                         caseName);

TEST(OverlappingTexts, FindsLabelsAndButtonTextsOverEachOtherInTheWindowsCoordinates)
{
    vorn::test::guiApplication();
    // The window owns the widgets created with it as parent, directly or through a panel or
    // button, and deletes them when it goes out of scope.
    QWidget window;
    window.resize(400, 200);
    auto *title = new QLabel("Welcome", &window);
    title->setObjectName("title");
    title->setGeometry(10, 10, 200, 30);
    auto *panel = new QWidget(&window);
    panel->setGeometry(100, 30, 300, 100);
    auto *hint = new QLabel("Drop files", panel); // at 110,35 in the window: over the title
    hint->setObjectName("hint");
    hint->setGeometry(10, 5, 100, 20);
    auto *button = new QPushButton("Open", &window);
    button->setObjectName("open");
    button->setGeometry(10, 150, 100, 30);
    auto *inside = new QLabel("Open", button); // a button's own label is part of it
    inside->setGeometry(5, 5, 60, 20);
    auto *emptyLabel = new QLabel(&window); // draws no text
    emptyLabel->setGeometry(0, 0, 400, 200);
    auto *hidden = new QLabel("Hidden", &window);
    hidden->setGeometry(10, 140, 100, 30);
    hidden->hide();
    // Qt reports children as visible only once their window is shown, so this has to come before
    // the search.
    window.show();

    const auto overlaps = vorn::screens::overlappingTexts(window);
    ASSERT_EQ(overlaps.size(), 1U) << ::testing::PrintToString(overlaps);
    // The title covers y 10 to 40 and the hint y 35 to 55, so they share a strip five pixels high.
    // The button's inner label, the empty label and the hidden one must not add a pair.
    EXPECT_EQ(overlaps.front(), "title \"Welcome\" at 10,10 200x30 / hint \"Drop files\" at 110,35 100x20");

    hint->move(10, 40); // 110,70: clear of the title
    button->setText("");
    hidden->show(); // over the button, which draws no text now; its label is inside the button
    // The inner label sits at 10+5, 150+5 = 15,155 in the window, within the area of the label
    // just shown. Neither has an object name, so the class name stands in its place.
    EXPECT_EQ(vorn::screens::overlappingTexts(window),
              std::vector<std::string>{"QLabel \"Open\" at 15,155 60x20 / QLabel \"Hidden\" at 10,140 100x30"});
}

TEST(ClippedTexts, FindsTextsCutByTheirOwnSizeOrByWhatHoldsThem)
{
    vorn::test::guiApplication();
    QWidget window;
    window.resize(400, 300);
    // Box heights are derived from the font's line height, so the cases hold whatever font the
    // machine provides.
    const int line = window.fontMetrics().height();
    auto *whole = new QLabel("Whole", &window);
    whole->setObjectName("whole");
    whole->setGeometry(10, 10, 200, line + 4);
    auto *wrapped = new QLabel("Complete sign-in in your browser and come back here when it is done", &window);
    wrapped->setObjectName("wrapped");
    wrapped->setWordWrap(true);
    wrapped->setGeometry(10, 40, 90, line); // wraps to several lines, given one
    auto *narrow = new QLabel("A line longer than its box", &window);
    narrow->setObjectName("narrow");
    narrow->setGeometry(10, 120, 30, line + 4);
    auto *row = new QWidget(&window);
    row->setGeometry(10, 160, 300, line);
    auto *spilling = new QLabel("Spills", row); // below the row that holds it
    spilling->setObjectName("spilling");
    // Starts half a line down and is taller than a line. With a line of 16 it ends at 8 + 20 = 28,
    // while the row is 16 high.
    spilling->setGeometry(0, line / 2, 100, line + 4);
    auto *scroll = new QScrollArea(&window);
    scroll->setGeometry(10, 200, 200, 40);
    auto *page = new QWidget;
    page->resize(200, 200);
    auto *below = new QLabel("Scrolled to", page); // out of view, but a scroll away
    below->setGeometry(0, 150, 150, line + 4);
    // The scroll area takes ownership of the page, which was created without a parent.
    scroll->setWidget(page);
    window.show();

    // Reduces each finding to its first word, the object name, and sorts, so the comparison
    // depends neither on geometry nor on the order of the search.
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto &cut : vorn::screens::clippedTexts(window)) {
            found.push_back(cut.substr(0, cut.find(' ')));
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"narrow", "spilling", "wrapped"}));
    // Each of the three faults is removed by its own means: height for the wrapped text, width for
    // the narrow one, and a taller holder for the spilling one. With a line of 16 the row becomes
    // 40 high, past the label's end at 28.
    wrapped->setGeometry(10, 40, 90, wrapped->heightForWidth(90));
    narrow->resize(narrow->sizeHint().width(), line + 4);
    row->resize(300, 2 * line + 8);
    EXPECT_EQ(names(), std::vector<std::string>{});
}

// The studio's pictures are its real window: the menu bar on top, the header right under it and its
// content where the window puts it, not where a header before any measurement would.
TEST(StudioWindowScreen, ShowsTheMenuBarAndTheHeaderWhereTheWindowHasThem)
{
    vorn::test::guiApplication();
    const QImage image = vorn::screens::renderScreen(registered("studio-welcome"), [](QWidget &window) {
        auto *main = qobject_cast<QMainWindow *>(&window);
        // An ASSERT in the lambda leaves only the lambda, so the image check after the render
        // still runs.
        ASSERT_NE(main, nullptr);
        const QMenuBar *menuBar = main->menuBar();
        ASSERT_TRUE(menuBar->isVisible());
        EXPECT_EQ(menuBar->geometry().topLeft(), QPoint(0, 0));
        EXPECT_GT(menuBar->height(), 0);
        EXPECT_EQ(menuBar->actions().size(), 4);
        const auto *header = window.findChild<vorn::VornUnifiedHeaderBar *>();
        ASSERT_NE(header, nullptr);
        // The header's top left corner, in window coordinates, must be exactly one menu bar height
        // down: no gap and no overlap.
        EXPECT_EQ(header->mapTo(&window, QPoint(0, 0)), QPoint(0, menuBar->height()));
        EXPECT_EQ(header->contentLayout()->contentsMargins().left(), 16); // the measured clearance, not 93
    });
    EXPECT_EQ(vorn::test::imageProblem(image), "");
}

// The suites built from stateNames() simply shrink when a state is no longer registered. Naming
// the gallery's states here turns such a loss into a failure.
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
std::uint16_t freeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The braces leave the port at zero, which asks the kernel to pick an unused one on bind;
    // getsockname then writes the chosen port back into this structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr *>(&address), length);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// The states in four shards, each a test of its own, so that no one test holds every state's two renders.
constexpr std::size_t screenShards = 4;

class ScreensProgramShard : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ScreensProgramShard, TwoRunsWriteByteIdenticalImages)
{
    const auto all = stateNames();
    std::vector<std::string> names;
    // Steps through the list by the shard count: shard 1 of 4 takes indexes 1, 5, 9 and so on.
    // Each state falls into exactly one shard.
    for (std::size_t i = GetParam(); i < all.size(); i += screenShards) {
        names.push_back(all[i]);
    }
    vorn::test::TempDir folder;
    // Both runs put their Redis stand-in on one port, which the sidebar shows, whatever else listens.
    const std::string redisPort = std::to_string(freeLoopbackPort());
    for (const char *run : {"first", "second"}) {
        // The folder comes first, then the names. The list must not be empty, because the program
        // takes a call without names as a request for all states.
        std::vector<std::string> arguments{(folder.path() / run).string()};
        arguments.insert(arguments.end(), names.begin(), names.end());
        const auto result = vorn::VornProcessRunner::run(
            VORN_SCREENS_PROGRAM, arguments,
            {.environment = {{{"QT_QPA_PLATFORM", "offscreen"}, {"VORN_SCREENS_REDIS_PORT", redisPort}}}});
        ASSERT_EQ(result.exitCode, 0) << result.stderrString();
    }
    for (const auto &name : names) {
        const auto first = vorn::test::readFile(folder.path() / "first" / (name + ".png"));
        // Two empty results would compare equal below, so the first picture must hold something.
        EXPECT_FALSE(first.empty()) << name;
        // Compared inside EXPECT_TRUE, which keeps the raw image bytes out of the failure message.
        EXPECT_TRUE(first == vorn::test::readFile(folder.path() / "second" / (name + ".png"))) << name;
    }
    // The folder must hold as many entries as names were asked for, so a run that wrote extra
    // files fails too.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder.path() / "first"),
                                                     std::filesystem::directory_iterator())),
              names.size());
}

// The end of Range is exclusive, giving shards 0 to 3. It uses the same constant as the step
// above, so changing the count keeps all states covered.
INSTANTIATE_TEST_SUITE_P(Shards, ScreensProgramShard, ::testing::Range<std::size_t>(0, screenShards));

} // namespace
