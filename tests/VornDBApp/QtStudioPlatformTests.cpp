// The file panels' name filter: its label names the kind of files the panel offers, in the language.
#include "VornDB/App/QtStudioPlatform.h"
#include "VornKit/Localization/VornLanguage.h"

#include <gtest/gtest.h>

namespace vorndb::test {
namespace {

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
    const vorn::VornLanguage before = vorn::VornLanguage::current();
    for (const auto &c : cases) {
        vorn::VornLanguage::setCurrent(c.language);
        EXPECT_EQ(QtStudioPlatform::nameFilter(c.extensions).toStdString(), c.filter);
    }
    vorn::VornLanguage::setCurrent(before);
}

} // namespace
} // namespace vorndb::test
