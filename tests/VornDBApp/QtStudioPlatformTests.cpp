// The desktop's file panels as the view model gets them: opened window-modal with open(), never exec(),
// and answered through the callback once the user is done.
#include "VornDB/App/QtStudioPlatform.h"
#include "VornDBApp/GuiApplication.h"
#include "VornKit/Localization/VornLanguage.h"
#include "support/TestSupport.h"

#include <QFileDialog>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace vorndb::test {
namespace {

namespace fs = std::filesystem;

TEST(QtStudioPlatform, APanelOpensWindowModalAndAnswersThroughItsCallback)
{
    ensureGuiApplication();
    vorn::test::TempDir dir;
    const fs::path file = dir.path() / "shop.sqlite";
    // The panel is later told to choose this path, so there has to be a file behind it; its
    // contents play no part.
    vorn::test::writeFile(file, "");
    QWidget window;
    window.show();
    QtStudioPlatform platform([&window] { return &window; });

    // The outer optional says whether the callback ran, the inner one what it was given. A
    // cancelled panel therefore leaves an outer value holding nullopt, which differs from no
    // answer yet.
    std::optional<std::optional<fs::path>> chosen;
    platform.openPanel({.title = "Open", .allowedExtensions = {"sqlite"}},
                       [&](std::optional<fs::path> answer) { chosen = std::move(answer); });
    EXPECT_FALSE(chosen.has_value()) << "the call waited for the answer";
    // The QPointer turns null when the dialog is destroyed, which is what the last wait on this
    // panel looks for.
    QPointer<QFileDialog> panel = window.findChild<QFileDialog *>("studioFilePanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->nameFilters(), QStringList{"SQLite databases (*.sqlite *.SQLITE)"});
    panel->selectFile(QString::fromStdString(file.string()));
    // QFileDialog makes accept() protected while QDialog has it public, hence the cast. The call
    // is virtual and still runs the file dialog's own handling.
    static_cast<QDialog *>(panel.data())->accept(); // as the Open button does
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.has_value(); }));
    EXPECT_EQ(*chosen, file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isNull(); })); // one answer, then it goes

    // Without the reset the first answer would satisfy the checks on the second panel.
    chosen.reset();
    fs::create_directory(dir.path() / "exports");
    platform.savePanel({.title = "Save",
                        .suggestedFileName = "database.sqlite",
                        .allowedExtensions = {"sqlite"},
                        .folder = dir.path() / "exports"},
                       [&](std::optional<fs::path> answer) { chosen = std::move(answer); });
    EXPECT_FALSE(chosen.has_value());
    // Both panels carry the same object name, so the lookup depends on the first one being gone by
    // now.
    panel = window.findChild<QFileDialog *>("studioFilePanel");
    ASSERT_NE(panel, nullptr);
    // It opens in the folder asked for, not where the last panel went, with the suggested name there.
    EXPECT_EQ(fs::path(panel->directory().absolutePath().toStdString()), dir.path() / "exports");
    // The suggested name is joined to the folder even though no such file exists there yet.
    EXPECT_EQ(panel->selectedFiles(),
              QStringList{QString::fromStdString((dir.path() / "exports" / "database.sqlite").string())});
    panel->reject(); // Cancel
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.has_value(); }));
    EXPECT_EQ(*chosen, std::nullopt);
}

// Each extension appears in lower and upper case, and the label follows the whole list: "sqlite"
// alone gives "SQLite databases", "duckdb" alone "Databases", and the mix with "sql" gives
// "Databases and SQL files". An empty list gives an empty filter.
TEST(QtStudioPlatform, TheNameFilterNamesWhatThePanelOffers)
{
    struct Case {
        std::vector<std::string> extensions;
        vorn::VornLanguage language;
        const char *filter;
    };
    const Case cases[] = {
        {{"sqlite"}, vorn::VornLanguage::en, "SQLite databases (*.sqlite *.SQLITE)"},
        {{"sqlite"}, vorn::VornLanguage::tr, "SQLite veritabanları (*.sqlite *.SQLITE)"},
        {{"sqlite", "sqlite3", "db", "duckdb", "sql"},
         vorn::VornLanguage::en,
         "Databases and SQL files (*.sqlite *.SQLITE *.sqlite3 *.SQLITE3 *.db *.DB *.duckdb *.DUCKDB *.sql *.SQL)"},
        {{"duckdb"}, vorn::VornLanguage::en, "Databases (*.duckdb *.DUCKDB)"},
        {{"sql"}, vorn::VornLanguage::tr, "SQL dosyaları (*.sql *.SQL)"},
        {{"csv"}, vorn::VornLanguage::en, "CSV files (*.csv *.CSV)"},
        {{"json"}, vorn::VornLanguage::tr, "JSON dosyaları (*.json *.JSON)"},
        {{}, vorn::VornLanguage::en, ""},
    };
    // The current language is shared by the whole process, so it is put back at the end for the
    // tests that run after this one.
    const vorn::VornLanguage before = vorn::VornLanguage::current();
    for (const auto &c : cases) {
        vorn::VornLanguage::setCurrent(c.language);
        EXPECT_EQ(QtStudioPlatform::nameFilter(c.extensions).toStdString(), c.filter);
    }
    vorn::VornLanguage::setCurrent(before);
}

} // namespace
} // namespace vorndb::test
