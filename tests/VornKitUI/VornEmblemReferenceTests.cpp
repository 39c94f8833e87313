// Every emblem against a reviewed picture of it. VORN_UPDATE_EMBLEM_REFERENCES=1 rewrites the
// pictures; a failing comparison leaves the drawn image and a difference image beside the test log.
#include "VornKit/UI/Emblems/VornEmblemRenderer.h"
#include "support/gui/GuiTestApplication.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using vorn::VornAppIdentity;
using vorn::VornEmblemRenderer;
using vorn::VornEmblemTone;

namespace {

const std::filesystem::path referenceFolder = std::filesystem::path(VORN_TEST_FIXTURES) / "emblems";

// Only the exact value 1 switches to rewriting; an unset variable, an empty one or any other text
// compares as usual.
bool updatingReferences()
{
    const char *update = std::getenv("VORN_UPDATE_EMBLEM_REFERENCES");
    return update != nullptr && std::string(update) == "1";
}

// Creates the folder as a side effect, so it is called only once a comparison has failed. Without
// VORN_BUILD_DIR the images go below the working directory.
std::filesystem::path failureFolder()
{
    const char *build = std::getenv("VORN_BUILD_DIR");
    auto folder = build != nullptr ? std::filesystem::path(build) / "Testing" / "Temporary" / "emblems"
                                   : std::filesystem::current_path() / "emblem-failures";
    std::filesystem::create_directories(folder);
    return folder;
}

// The largest of the four channel differences, not their sum: a pixel off by 8 in each channel
// still counts as 8.
int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// Empty when the drawing matches its reference: at most 0.5 % of the pixels may differ by more
// than 8 in any channel.
std::string compareWithReference(const QImage &drawn, const std::string &name)
{
    const auto path = referenceFolder / (name + ".png");
    const QImage actual = drawn.convertToFormat(QImage::Format_ARGB32);
    // Update mode returns before any comparison, so such a run passes whenever the picture could
    // be written.
    if (updatingReferences()) {
        std::filesystem::create_directories(referenceFolder);
        return actual.save(QString::fromStdString(path.string()), "PNG") ? "" : "cannot write " + path.string();
    }
    // A file that is absent or can't be decoded gives a null image, which stays null through the
    // conversion and is caught by the next check.
    const QImage reference = QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_ARGB32);
    if (reference.isNull()) {
        return "no reference " + path.string();
    }
    // Has to come before the loop, which reads both images at the same coordinates.
    if (reference.size() != actual.size()) {
        return name + ": size differs from the reference";
    }
    QImage difference(actual.size(), QImage::Format_ARGB32);
    qsizetype differing = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const int delta = channelDifference(actual.pixel(x, y), reference.pixel(x, y));
            differing += delta > 8 ? 1 : 0;
            // Differences are drawn four times as strong, capped at 255 from a delta of 64 on.
            // Tolerated ones come out grey (a delta of 8 gives shade 32), those that count come
            // out red.
            const int shade = std::min(255, delta * 4);
            difference.setPixel(x, y, qRgb(shade, delta > 8 ? 0 : shade, delta > 8 ? 0 : shade));
        }
    }
    // The 0.5 % limit in whole numbers: of the 16384 pixels at 128 x 128, 81 may differ (16200),
    // while 82 (16400) fail.
    if (differing * 200 <= actual.width() * actual.height()) {
        return {};
    }
    const auto folder = failureFolder();
    actual.save(QString::fromStdString((folder / (name + "-actual.png")).string()), "PNG");
    difference.save(QString::fromStdString((folder / (name + "-difference.png")).string()), "PNG");
    return name + ": " + std::to_string(differing) + " pixels differ; see " + folder.string();
}

} // namespace

TEST(VornEmblemReferences, EveryEmblemInWhiteGlassAt128Pixels)
{
    vorn::test::guiApplication();
    for (const auto identity : VornAppIdentity::allCases()) {
        const QImage drawn = VornEmblemRenderer::drawnImage(identity, 128, VornEmblemTone::whiteGlass());
        // The identity's raw value is the reference's file name. A mismatch is reported without
        // ending the loop, so one run lists all the emblems that differ.
        const auto problem = compareWithReference(drawn, std::string(identity.rawValue()));
        EXPECT_TRUE(problem.empty()) << problem;
    }
}

TEST(VornEmblemReferences, ASheetOfEveryEmblemInAFlatToneAt64Pixels)
{
    vorn::test::guiApplication();
    const auto tone = VornEmblemTone::flatLight(QColor(36, 52, 122), QColor(232, 120, 48));
    constexpr int columns = 10;
    constexpr int cell = 64;
    // Rounds up, so a partly filled last row still gets its height: 21 emblems would need 3 rows.
    const int rows = (static_cast<int>(VornAppIdentity::caseCount) + columns - 1) / columns;
    QImage sheet(columns * cell, rows * cell, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill the unused cells of the last row would
    // differ from run to run.
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    int index = 0;
    for (const auto identity : VornAppIdentity::allCases()) {
        // Fills row by row in the order of allCases(): index 13 lands in column 3 of row 1, at
        // (192, 64). Reordering the identities therefore changes the picture.
        painter.drawImage(QPoint(index % columns * cell, index / columns * cell),
                          VornEmblemRenderer::drawnImage(identity, cell, tone));
        ++index;
    }
    // Painting has to be finished before the sheet is converted and compared.
    painter.end();
    const auto problem = compareWithReference(sheet, "flat-sheet");
    EXPECT_TRUE(problem.empty()) << problem;
}
