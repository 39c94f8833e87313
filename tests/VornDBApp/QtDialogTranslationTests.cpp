// Qt's own dialog texts follow the interface language where the system has Qt's translations.
#include "VornDB/App/QtDialogTranslation.h"
#include "VornDB/StudioTestSupport.h"
#include "VornDBApp/GuiApplication.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vorndb::test {
namespace {

// A fresh box on each call takes its text from the translators installed at that moment. The
// ampersand that marks the mnemonic is removed, so "&Cancel" compares as "Cancel".
QString cancelText()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
}

TEST(QtDialogTranslation, DialogButtonsFollowTheLanguageAndEnglishRemovesTheTranslation)
{
    ensureGuiApplication();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Both files are asked for before the first case, because the table needs the Turkish and the
    // German texts.
    VORN_REQUIRE_SERVICE(QFile::exists(folder + "/qtbase_tr.qm") && QFile::exists(folder + "/qtbase_de.qm"),
                         "Qt's translations (qt6-translations-l10n)");
    QtDialogTranslation translation;
    // English expects no installed translation at all, since its texts are Qt's built-in ones.
    // Turkish comes again at the end to show that a translation can return after English removed
    // it.
    const struct {
        vorn::VornLanguage language;
        std::optional<vorn::VornLanguage> installed;
        const char *cancel;
    } cases[] = {
        {vorn::VornLanguage::tr, vorn::VornLanguage::tr, "İptal"},
        {vorn::VornLanguage::de, vorn::VornLanguage::de, "Abbrechen"},
        {vorn::VornLanguage::en, std::nullopt, "Cancel"},
        {vorn::VornLanguage::tr, vorn::VornLanguage::tr, "İptal"},
    };
    for (const auto &entry : cases) {
        translation.follow(entry.language);
        // The button is read after this wait, as a box built before the switch has landed would
        // still speak the previous language.
        EXPECT_TRUE(waitUntil([&] { return translation.installedLanguage() == entry.installed; }))
            << entry.language.rawValue();
        EXPECT_EQ(cancelText(), QString::fromUtf8(entry.cancel)) << entry.language.rawValue();
    }
}

} // namespace
} // namespace vorndb::test
