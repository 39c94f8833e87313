// Views take their measures from the kit's metrics and text styles: a literal gap, margin, font size or
// fade in a view's source is a look that no token change would reach.
//
// A named number is such a literal too. A view declares no `constexpr`/`const` of type int, qreal,
// double, float or auto whose initializer is only numbers (a shade, radius, point size, inset or width
// must name a role of the kit's tokens, `VornGlassRoles`). Byte and character limits are typed
// `std::size_t` or `qsizetype` and stay in the view that applies them; the few int limits that are
// behaviour rather than look are listed below, each with its reason. Nor does any file of the views or
// the program's window, tray and menus spell a colour in numbers or give a style sheet a radius: both
// come from the kit's tokens, tones and roles.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ViewSource {
    std::string name;
    std::string text;
};

std::vector<ViewSource> viewSources()
{
    const std::filesystem::path views = std::filesystem::path(VORN_TEST_FIXTURES) / ".." / ".." / "VornDB" / "Views";
    std::vector<ViewSource> sources;
    if (!std::filesystem::is_directory(views)) {
        ADD_FAILURE() << views;
        return sources;
    }
    for (const auto &entry : std::filesystem::directory_iterator(views)) {
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") {
            continue;
        }
        std::ifstream in(entry.path());
        sources.push_back({entry.path().filename().string(), {std::istreambuf_iterator<char>(in), {}}});
    }
    EXPECT_GT(sources.size(), 0U);
    return sources;
}

// Every source of the views and of the program around them, in every folder below.
std::vector<ViewSource> lookSources()
{
    const std::filesystem::path root = std::filesystem::path(VORN_TEST_FIXTURES) / ".." / "..";
    std::vector<ViewSource> sources;
    for (const char *folder : {"VornDB/Views", "VornDB/App"}) {
        if (!std::filesystem::is_directory(root / folder)) {
            ADD_FAILURE() << root / folder;
            continue;
        }
        for (const auto &entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") {
                continue;
            }
            std::ifstream in(entry.path());
            sources.push_back(
                {std::filesystem::relative(entry.path(), root).string(), {std::istreambuf_iterator<char>(in), {}}});
        }
    }
    EXPECT_GT(sources.size(), 0U);
    return sources;
}

int lineOf(const std::string &text, std::ptrdiff_t offset)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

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

// Sizes, radii, insets and gaps given where a shape is made or placed come from the kit too; 0, 1 and 2
// are arithmetic (halves, hairlines, both sides) rather than a look.
class LookNumbers {
public:
    // Each place in `text` that gives such a number, with its line.
    std::vector<std::pair<int, std::string>> in(const std::string &text) const
    {
        // Comments say numbers freely; dropping them keeps every line where it was.
        const std::string code = std::regex_replace(text, comment_, "");
        std::vector<std::pair<int, std::string>> found;
        for (std::sregex_iterator it(code.begin(), code.end(), place_), end; it != end; ++it) {
            const bool isCall = (*it)[2].matched;
            if (!isCall || std::regex_search((*it)[2].str(), number_)) {
                found.emplace_back(lineOf(code, it->position()), it->str());
            }
        }
        return found;
    }

private:
    std::regex comment_{R"(//[^\n]*)"};
    std::regex place_{
        R"(\b(adjusted|VornGlassCard|VornBrandMark|VornActivitySpinner|VornSurface|VornSymbolLabel|)"
        R"(paintVornGlassShape|paintBackground|addRoundedRect|drawRoundedRect|drawEllipse|)"
        R"(setFixed(?:Width|Height|Size)|set(?:Minimum|Maximum)(?:Width|Height|Size)|vornGlassInputField|)"
        R"(vornSymbolPixmap|setContentsMargins|setSpacing)\s*)"
        R"(\(((?:[^;()]|\((?:[^;()]|\((?:[^;()]|\([^;()]*\))*\))*\))*)\)|)"
        R"(\b(?:horizontalInset|verticalInset|symbolSide|spacing|padding|radius)\s*=\s*)"
        R"((?:[3-9]|[1-9][0-9]+)(?:\.[0-9]*)?[fFuU]?(?![\w.]))"};
    std::regex number_{R"((^|[^\w.])([3-9]|[1-9][0-9]+)(\.[0-9]*)?[fFuU]?(?![\w.]))"};
};

TEST(StudioViews, ShapeAndPlaceWithNoNumberOfTheirOwn)
{
    const LookNumbers lookNumbers;
    const struct {
        const char *code;
        bool isLookNumber;
    } cases[] = {
        {"card->setFixedWidth(520);", true},
        {"rect.adjusted(8, 6, -8, -6)", true},
        {"paintVornGlassShape(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12.0f, fill, edge);", true},
        {"new vorn::VornGlassCard(f(g(h(1))), 14, content, this)", true},
        {"label->setFixedSize (24u, 24u);", true},
        {"look.radius = 12;", true},
        {"look.symbolSide = 11;", true},
        {"row.adjusted(0.5, 0.5, -0.5, -0.5)", false},
        {"look.padding = 0.5;", false},
        {"setFixedWidth(Roles::formLabelWidth + 2 * Metrics::spacing2xl)", false},
        {"layout->setContentsMargins(Metrics::spacingS, 0, 0, 1); // 16 on a sheet", false},
        {"setSpacing(Metrics::spacing3xs)", false},
    };
    for (const auto &example : cases) {
        EXPECT_EQ(!lookNumbers.in(example.code).empty(), example.isLookNumber) << example.code;
    }

    for (const ViewSource &source : viewSources()) {
        for (const auto &[line, place] : lookNumbers.in(source.text)) {
            ADD_FAILURE() << source.name << ":" << line << ": " << place;
        }
    }
}

TEST(StudioViews, NameNoLookNumberOfTheirOwn)
{
    // Numbers that are behaviour, not look: the name alone, or the file it is declared in and the name.
    const std::vector<std::regex> allowed{
        // Sheets and the settings window open at a fixed size the presenter holds them to.
        std::regex(R"(\w*[sS]heet(Width|Height))"),
        std::regex(R"(DBSettingsView\.h:(minimum|ideal)(Width|Height))"),
        // The range and step of the page size setting.
        std::regex(R"(DBSettingsGeneralSection\.h:pageSize(Minimum|Maximum|Step))"),
        // The range and step of the diagram's zoom, in percent.
        std::regex(R"(TableStructureAndERView\.h:(minimumZoomPercent|maximumZoomPercent|zoomStepPercent))"),
        // A duration: how long the toast takes to slide in.
        std::regex(R"(MainDBStudioView\.cpp:toastMilliseconds)"),
        // The state a text block carries when it continues the line before it.
        std::regex(R"(FullValueViewer\.cpp:continuedLine)"),
        // How many lines an inspector preview keeps.
        std::regex(R"(RowInspectorPaneView\.cpp:maximumLines)"),
        // How many characters wide a wrapped text asks to be, and allows itself at least.
        std::regex(R"(WrappedPlainText\.cpp:(hintCharacters|minimumCharacters))"),
        // How many characters of its values name a staged insert in the cell menu.
        std::regex(R"(TableDataBrowserRevert\.cpp:summaryCharacters)"),
        // Stays below the longest section a Qt header holds.
        std::regex(R"(UniformRowTable\.cpp:bandPoints)"),
    };
    const std::regex declaration(
        R"(((?:static|inline)\s+)*(?:constexpr|const)\s+(?:int|qreal|double|float|auto)\s+(\w+)\s*)"
        R"((?:=\s*([-+*/()\s0-9.xXa-fA-FuUlL']*[0-9][-+*/()\s0-9.xXa-fA-FuUlL']*)\s*;|\{\s*[-0-9.]+[fFuU]?\s*\}))");
    for (const auto &source : viewSources()) {
        for (std::sregex_iterator it(source.text.begin(), source.text.end(), declaration), end; it != end; ++it) {
            const std::string name = (*it)[2].str();
            const std::string qualified = source.name + ":" + name;
            const bool isAllowed = std::any_of(allowed.begin(), allowed.end(), [&](const std::regex &entry) {
                return std::regex_match(name, entry) || std::regex_match(qualified, entry);
            });
            EXPECT_TRUE(isAllowed) << source.name << ":" << lineOf(source.text, it->position()) << ": " << it->str();
        }
    }
}

// A colour as numbers: a QColor, an aggregate of three or four numbers, a from... of numbers, or an rgb() or
// rgba() of a style sheet.
const std::regex &colourInNumbers()
{
    static const std::regex colour(R"(QColor(\s+\w+)?\s*[({]\s*(QStringLiteral\(\s*)?("#|[0-9])|)"
                                   R"(\bfrom(Rgb|Rgba|Hsv|Hsl|Cmyk)(F|64)?\(\s*[0-9.]|\bvornColor\(\s*[0-9]|)"
                                   R"(QColor\s+\w+\s*\([^)]*\)\s*(const\s*)?\{\s*return\s*[({]\s*[0-9]|)"
                                   R"(\{\s*[0-9]+\s*,\s*[0-9]+\s*,\s*[0-9]+\s*(,\s*[0-9]+\s*)?\}|)"
                                   R"(\brgba?\(\s*[0-9])");
    return colour;
}

// A corner radius written into a style sheet.
const std::regex &styleSheetRadius()
{
    static const std::regex radius(R"(-radius\s*:\s*[0-9])"); // border-radius and its corners
    return radius;
}

// Every match of `refused` in the sources, as a failure naming its place.
void expectNoneIn(const std::vector<ViewSource> &sources, const std::regex &refused)
{
    for (const auto &source : sources) {
        for (std::sregex_iterator it(source.text.begin(), source.text.end(), refused), end; it != end; ++it) {
            ADD_FAILURE() << source.name << ":" << lineOf(source.text, it->position()) << ": " << it->str();
        }
    }
}

TEST(StudioViews, SpellNoColourInNumbers)
{
    const struct {
        const char *code;
        bool refused;
    } cases[] = {
        {"case DatabaseEngine::sqlite: return {124, 164, 255};", true},
        {"return {0, 0, 0, 150};", true},
        {"painter.fillPath(outer, QColor(236, 236, 236));", true},
        {"static const QColor tint = QColor::fromRgbF(0.49F, 0.64F, 1.0F);", true},
        {"\"QPlainTextEdit { background: rgba(0, 0, 0, %1); }\"", true},
        {"\"QLabel { color: rgb(255,255,255); }\"", true},
        {"case DatabaseEngine::sqlite: return Tones::periwinkle();", false},
        {"return state == TrayState::idle ? QColor(Qt::white) : Tones::panelInk();", false},
        {"\"QPlainTextEdit { background: %1; }\"", false},
        {"layout->setContentsMargins(Metrics::spacingS, 0, 0, 1);", false},
        {"QSize side{size, size};", false},
        {"for (const int size : {16, 22, 24, 32, 48, 64})", false},
    };
    for (const auto &example : cases) {
        EXPECT_EQ(std::regex_search(std::string(example.code), colourInNumbers()), example.refused) << example.code;
    }
    const auto sources = lookSources();
    const auto has = [&](const char *name) {
        return std::any_of(sources.begin(), sources.end(),
                           [&](const ViewSource &source) { return source.name == name; });
    };
    EXPECT_TRUE(has("VornDB/App/TrayIcons.cpp") && has("VornDB/Views/DBVisualStyle.cpp"));
    expectNoneIn(sources, colourInNumbers());
}

TEST(StudioViews, GiveStyleSheetsNoRadiusOfTheirOwn)
{
    const struct {
        const char *code;
        bool refused;
    } cases[] = {
        {"\"border: 1px solid %2; border-radius: 10px; }\"", true},
        {"\"QFrame { border-top-left-radius:4px; }\"", true},
        {"\"QPlainTextEdit { background: %1; border-radius: %3px; }\"", false},
        {"look.radius = Roles::formCardRadius;", false},
        {"const qreal corner = rounded ? radius : 0;", false},
    };
    for (const auto &example : cases) {
        EXPECT_EQ(std::regex_search(std::string(example.code), styleSheetRadius()), example.refused) << example.code;
    }
    expectNoneIn(lookSources(), styleSheetRadius());
}

} // namespace
