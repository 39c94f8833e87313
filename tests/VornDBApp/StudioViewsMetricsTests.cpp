// Views take their measures from the kit's metrics and text styles: a literal gap, margin, font size or
// fade in a view's source is a look that no token change would reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

TEST(StudioViews, TakeSpacingMarginsFontSizesAndFadesFromTheKit)
{
    const std::filesystem::path views = std::filesystem::path(VORN_TEST_FIXTURES) / ".." / ".." / "VornDB" / "Views";
    ASSERT_TRUE(std::filesystem::is_directory(views)) << views;
    const std::regex literal(
        R"((setSpacing|setHorizontalSpacing|setVerticalSpacing|setContentsMargins|setPointSizeF?|setPixelSize|)"
        R"(setDocumentMargin|vornSystemFont|vornMonospacedFont)\(\s*[0-9.]|setAlphaF\(\s*[0-9.]|)"
        R"(vornOpacity\([^;]*,\s*[0-9.]+\s*\)|setOpacity\([^;]*\b0\.[0-9]+|fromRgbF\([^;]*,\s*0\.[0-9]+F?\))");
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(views)) {
        if (entry.path().extension() != ".cpp") {
            continue;
        }
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            EXPECT_FALSE(std::regex_search(line, literal))
                << entry.path().filename().string() << ":" << number << ": " << line;
        }
    }
    EXPECT_GT(files, 0);
}

} // namespace
