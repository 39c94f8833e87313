/*
 * Tests the two language controls, a combo box picker and a menu button, together with the helpers
 * that set direction and locale on a widget tree. Both controls read and write one stored
 * preference, which holds either "system" or a language code, and hand the resolved language to a
 * callback given by their owner. Each test creates the application object first; those that depend
 * on the system language then set up a scoped environment before building any control. User
 * choices are imitated by emitting the Qt signals or triggering the menu actions.
 */
#include "OffscreenApp.h"

#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/UI/Language/VornLanguageEnvironment.h"
#include "VornKit/UI/Language/VornLanguageMenuButton.h"
#include "VornKit/UI/Language/VornLanguagePicker.h"

#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <vector>

using vorn::UserDefaults;
using vorn::VornLanguage;
using vorn::VornLanguageMenuButton;
using vorn::VornLanguagePicker;
using vorn::test::OffscreenApp;
using vorn::test::ScopedLanguageEnvironment;

namespace {

// The placeholder keeps an unset preference apart from one stored as an empty string.
std::string storedPreference()
{
    return UserDefaults::standard().string(VornLanguage::defaultsKey).value_or("<none>");
}

// Collects every checked action and does not stop at the first, so a stale second check mark is
// noticed by the size checks.
std::vector<QAction *> checkedEntries(QMenu *menu)
{
    std::vector<QAction *> checked;
    for (QAction *action : menu->actions()) {
        if (action->isChecked()) {
            checked.push_back(action);
        }
    }
    return checked;
}

// Emitting aboutToShow runs whatever the button does before its menu opens, without putting a
// pop-up on screen.
QMenu *openedMenu(VornLanguageMenuButton &button)
{
    QMenu *menu = button.menu();
    emit menu->aboutToShow();
    return menu;
}

// Entries are found by object name, which carries the preference value ("system" or a code), so
// the lookup does not depend on the displayed language.
QAction *entry(QMenu *menu, const QString &id)
{
    for (QAction *action : menu->actions()) {
        if (action->objectName() == id) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

TEST(VornLanguagePicker, StoredPreferenceDecidesWhetherTheSystemEntryIsSelected)
{
    OffscreenApp app;
    struct Case {
        std::optional<std::string> stored;
        bool followsSystem;
    };
    // No value, "system" in any case and a blank string all mean following the system. Only "tr"
    // is a choice of its own, even though the system language is Turkish too.
    for (const Case &c :
         std::vector<Case>{{std::nullopt, true}, {"system", true}, {"SyStEm", true}, {" \n", true}, {"tr", false}}) {
        // Made anew in each pass: the first case stores nothing and relies on starting without a
        // preference.
        ScopedLanguageEnvironment env("tr");
        if (c.stored) {
            UserDefaults::standard().set(VornLanguage::defaultsKey, *c.stored);
        }
        // The language passed in is Turkish in each case, so a difference in the selected entry
        // can come only from the stored value.
        VornLanguagePicker picker(VornLanguage::tr, nullptr);
        SCOPED_TRACE(c.stored.value_or("<none>"));
        EXPECT_EQ(picker.isFollowingSystem(), c.followsSystem);
        EXPECT_EQ(picker.currentData().toString(), c.followsSystem ? "system" : "tr");
        VornLanguageMenuButton button(VornLanguage::tr, nullptr);
        const auto checked = checkedEntries(openedMenu(button));
        // Has to stop the test, as front() on an empty vector is undefined.
        ASSERT_EQ(checked.size(), 1U);
        EXPECT_EQ(checked.front()->objectName(), c.followsSystem ? "system" : "tr");
    }
}

TEST(VornLanguagePicker, EntriesNameTheSystemLanguageThenEveryLanguageByEnglishName)
{
    OffscreenApp app;
    ScopedLanguageEnvironment env("tr");
    VornLanguagePicker english(VornLanguage::en, nullptr);
    VornLanguagePicker turkish(VornLanguage::tr, nullptr);
    // The label follows the picker's language, while the name in brackets is the system language
    // in its own spelling.
    EXPECT_EQ(english.itemText(0), "System Language (Türkçe)");
    EXPECT_EQ(turkish.itemText(0), "Sistem Dili (Türkçe)");
    EXPECT_EQ(english.title(), "Language");
    EXPECT_EQ(turkish.title(), "Dil");
    // Two rows come before the 37 languages, so the first language sits at index 2.
    ASSERT_EQ(english.count(), 2 + 37);
    EXPECT_EQ(english.itemText(2), "العربية (Arabic)");
    // The order goes by the English name: the fifth language is filed under Chinese (Simplified),
    // whatever its own script would sort as.
    EXPECT_EQ(english.itemText(2 + 4), "简体中文 (Chinese (Simplified))");
    // English has no bracketed name, since its own name and its English name are the same.
    EXPECT_EQ(english.itemText(2 + 10), "English");
    EXPECT_EQ(english.itemText(2 + 34), "Türkçe (Turkish)");
    EXPECT_EQ(english.itemText(2 + 36), "Tiếng Việt (Vietnamese)");

    // A language change must relabel the existing control, including the name read out by
    // assistive tools.
    english.setLanguage(VornLanguage::tr);
    EXPECT_EQ(english.itemText(0), "Sistem Dili (Türkçe)");
    EXPECT_EQ(english.accessibleName(), "Dil");
}

TEST(VornLanguagePicker, AnUnmatchedSystemLanguageReadsAndHandsOverEnglish)
{
    OffscreenApp app;
    ScopedLanguageEnvironment env("xx:yy");
    // LANG is overridden as well, otherwise the locale of the machine running the test could
    // supply a match.
    vorn::test::ScopedEnv lang("LANG", "xx_XX.UTF-8");
    // Starting from German shows that the "system" found at the end was written by the choice.
    UserDefaults::standard().set(VornLanguage::defaultsKey, "de");
    std::vector<VornLanguage> handed;
    VornLanguagePicker picker(VornLanguage::en, [&](VornLanguage language) { handed.push_back(language); });
    EXPECT_EQ(picker.itemText(0), "System Language (English)");
    // setCurrentIndex() does not emit activated(), which Qt keeps for user choices, so the test
    // does both steps.
    picker.setCurrentIndex(0);
    emit picker.activated(0);
    // The owner is given a usable language, here the English fallback, and never the notion of
    // "system".
    EXPECT_EQ(handed, std::vector<VornLanguage>{VornLanguage::en});
    EXPECT_EQ(storedPreference(), "system");
}

TEST(VornLanguagePicker, ChoosingTheSystemKeepsSystemStoredWhileTheOwnerStoresALanguage)
{
    OffscreenApp app;
    ScopedLanguageEnvironment env("tr");
    UserDefaults::standard().set(VornLanguage::defaultsKey, "de");
    std::vector<VornLanguage> handed;
    // This owner overwrites the shared preference with "tr" during the callback. The control must
    // still end with "system" stored, so writing it only before the callback would not be enough.
    const auto owner = [&](VornLanguage language) {
        handed.push_back(language);
        VornLanguage::setCurrent(language); // what an owner that persists its own setting does
    };

    VornLanguagePicker picker(VornLanguage::de, owner);
    EXPECT_FALSE(picker.isFollowingSystem());
    // Only the signal is sent and the current index is left alone, so the check on currentData()
    // below shows that the picker selects the system entry itself.
    emit picker.activated(0);
    EXPECT_EQ(storedPreference(), "system");
    EXPECT_TRUE(picker.isFollowingSystem());
    EXPECT_EQ(picker.currentData().toString(), "system");

    // The picker left "system" behind; going back to German gives the menu button a change to
    // make.
    UserDefaults::standard().set(VornLanguage::defaultsKey, "de");
    VornLanguageMenuButton button(VornLanguage::de, owner);
    openedMenu(button);
    entry(button.menu(), "system")->trigger();
    EXPECT_EQ(storedPreference(), "system");
    EXPECT_TRUE(button.isFollowingSystem());
    // Each control called the owner once, with the system's Turkish and not the German it was
    // built with.
    EXPECT_EQ(handed, (std::vector<VornLanguage>{VornLanguage::tr, VornLanguage::tr}));
}

TEST(VornLanguagePicker, ChoosingALanguageStoresItThenTellsTheOwner)
{
    OffscreenApp app;
    ScopedLanguageEnvironment env("tr");
    std::vector<std::string> storedWhenTold;
    VornLanguagePicker picker(VornLanguage::tr, [&](VornLanguage) { storedWhenTold.push_back(storedPreference()); });
    ASSERT_TRUE(picker.isFollowingSystem());
    const int german = picker.findData(QStringLiteral("de"));
    picker.setCurrentIndex(german);
    emit picker.activated(german);
    EXPECT_EQ(storedWhenTold, std::vector<std::string>{"de"});
    EXPECT_FALSE(picker.isFollowingSystem());

    VornLanguageMenuButton button(VornLanguage::de,
                                  [&](VornLanguage) { storedWhenTold.push_back(storedPreference()); });
    openedMenu(button);
    entry(button.menu(), "pt-PT")->trigger();
    EXPECT_EQ(storedWhenTold.back(), "pt-PT");
    // The callback here does not update the button, so the test passes the new language back as an
    // owner would.
    button.setLanguage(VornLanguage::ptPT);
    EXPECT_EQ(button.text(), "PT-PT");
    // The menu is not opened again before this, so the check mark must already have moved.
    const auto checked = checkedEntries(button.menu());
    ASSERT_EQ(checked.size(), 1U);
    EXPECT_EQ(checked.front()->objectName(), "pt-PT");
}

TEST(VornLanguagePicker, APreferenceChangedElsewhereShowsOnTheNextOpening)
{
    OffscreenApp app;
    ScopedLanguageEnvironment env("tr");
    VornLanguagePicker picker(VornLanguage::tr, nullptr);
    VornLanguageMenuButton button(VornLanguage::tr, nullptr);
    ASSERT_TRUE(picker.isFollowingSystem());
    // Stores Turkish behind the backs of both controls. The system language is Turkish as well, so
    // only the source of the choice changes, not the language.
    VornLanguage::setCurrent(VornLanguage::tr);

    picker.show();
    // Opening the list is what makes the picker read the preference again; the menu button does
    // the same on aboutToShow below.
    picker.showPopup();
    EXPECT_FALSE(picker.isFollowingSystem());
    EXPECT_EQ(picker.currentData().toString(), "tr");
    picker.hidePopup();

    const auto checked = checkedEntries(openedMenu(button));
    ASSERT_EQ(checked.size(), 1U);
    EXPECT_EQ(checked.front()->objectName(), "tr");
}

TEST(VornLanguagePicker, WithoutItsTitleThePickerKeepsBetween190And260Wide)
{
    OffscreenApp app;
    ScopedLanguageEnvironment env("tr");
    // The final false leaves the title out of the layout; the custom text is still kept and
    // returned by title().
    VornLanguagePicker bare(VornLanguage::en, nullptr, std::string("Interface Language"), false);
    EXPECT_EQ(bare.minimumWidth(), 190);
    EXPECT_EQ(bare.maximumWidth(), 260);
    EXPECT_EQ(bare.title(), "Interface Language");
    // The limits above are only settings; showing the picker gives it a real width to check
    // against them.
    bare.show();
    EXPECT_GE(bare.width(), 190);
    EXPECT_LE(bare.width(), 260);
}

TEST(VornLanguageMenuButton, ShowsTheShortCodeAndLanguageTooltipInItsLanguage)
{
    OffscreenApp app;
    ScopedLanguageEnvironment env("tr");
    struct Case {
        VornLanguage language;
        const char *code;
        const char *tooltip;
    };
    // The short code is not simply the language part: Brazilian Portuguese shortens to PT, while
    // Traditional Chinese becomes ZH-TW. Of these four, only Turkish has a translated tooltip.
    for (const Case &c :
         {Case{VornLanguage::en, "EN", "Language"}, Case{VornLanguage::tr, "TR", "Dil"},
          Case{VornLanguage::ptBR, "PT", "Language"}, Case{VornLanguage::zhHant, "ZH-TW", "Language"}}) {
        VornLanguageMenuButton button(c.language, nullptr);
        EXPECT_EQ(button.text(), c.code);
        EXPECT_EQ(button.toolTip(), c.tooltip);
        EXPECT_EQ(button.menu()->actions().size(), 2 + 37);
    }
}

// The test application has no icon theme, like a desktop without one: the globe still draws.
TEST(VornLanguageMenuButton, TheGlobeDrawsWithoutAnIconTheme)
{
    OffscreenApp app;
    VornLanguageMenuButton button(VornLanguage::en, nullptr);
    // With a themed icon available, the checks below could pass without the built-in globe ever
    // being drawn.
    ASSERT_FALSE(QIcon::hasThemeIcon(QStringLiteral("preferences-desktop-locale")));
    ASSERT_FALSE(button.icon().isNull());
    const QImage icon = button.icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            drawn += qAlpha(icon.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    // More than 32 of the 256 pixels must carry some ink, which an empty or nearly empty pixmap
    // would miss.
    EXPECT_GT(drawn, 16 * 16 / 8);

    // Drawn on black: the globe lights the part of the capsule before the code.
    button.resize(button.sizeHint());
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    button.render(&image, {}, {}, QWidget::DrawChildren);
    const int globeLeft = 8;
    // The globe is taken to be as high as the font's ascent, so the strip searched grows with the
    // font.
    const int globeSide = QFontMetrics(button.font()).ascent();
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = globeLeft; x < globeLeft + globeSide; ++x) {
            // A grey above 160 counts as the bright stroke; the faint fill of the capsule on black
            // stays below it.
            lit += qGray(image.pixel(x, y)) > 160 ? 1 : 0;
        }
    }
    // For an ascent of 12 the strip needs more than 24 bright pixels, too many for a stray edge.
    EXPECT_GT(lit, globeSide * 2);
}

TEST(VornLanguageEnvironment, DirectionAndLocaleReachTheWholeSubtree)
{
    OffscreenApp app;
    for (const VornLanguage language : VornLanguage::allCases()) {
        // Arabic, Persian and Hebrew are the only right-to-left languages in the list; a new one
        // must be added here too.
        const bool rtl = language == VornLanguage::ar || language == VornLanguage::fa || language == VornLanguage::he;
        EXPECT_EQ(vorn::vornLayoutDirection(language), rtl ? Qt::RightToLeft : Qt::LeftToRight) << language.rawValue();
    }

    QWidget root;
    auto *child = new QLabel(&root);
    (new QVBoxLayout(&root))->addWidget(child);
    // Both settings go on the root alone and are read from the label, which inherits them because
    // it sets neither itself. Persian direction with a Chinese locale shows that one does not
    // disturb the other.
    vorn::vornApplyLayoutDirection(&root, VornLanguage::fa);
    vorn::vornApplyLocale(&root, VornLanguage::zhHans);
    EXPECT_EQ(child->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(child->locale().language(), QLocale::Chinese);
    // The language alone would not tell Simplified from Traditional Chinese, so the script is
    // checked as well.
    EXPECT_EQ(child->locale().script(), QLocale::SimplifiedHanScript);
    vorn::vornApplyLocale(&root, VornLanguage::ptBR);
    EXPECT_EQ(child->locale().territory(), QLocale::Brazil);
    // Going back to a left-to-right language must undo the earlier direction, not merely leave it
    // in place.
    vorn::vornApplyLayoutDirection(&root, VornLanguage::tr);
    EXPECT_EQ(child->layoutDirection(), Qt::LeftToRight);
}
