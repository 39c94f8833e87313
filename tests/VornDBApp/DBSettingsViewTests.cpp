// The settings sheet over a real view model and a store in a temporary folder: its frame, tabs, the
// General & Safety controls writing the settings file, the login item, and the sheet inside the studio.
#include "VornDB/StudioTestSupport.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBSettingsView.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/StudioSheetPresenter.h"
#include "VornDBApp/GuiApplication.h"
#include "VornKit/Desktop/VornLaunchAtLogin.h"
#include "VornKit/Foundation/VornKeychainStore.h"
#include "VornKit/UI/Emblems/VornBrandMark.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Language/VornLanguagePicker.h"
#include "VornKitUI/AISettingsFakes.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <fstream>

namespace vorndb::test {
namespace {

using vorn::test::findWidget;

// Expected texts hold letters outside ASCII, such as the "·" and "ı" of the titles, so they are
// decoded explicitly as UTF-8 before they are compared with the QString a widget shows.
QString qs(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The widgets' application, made before a fixture's view model would make a plain one.
struct GuiFirst {
    GuiFirst() { ensureGuiApplication(); }
};

// One sheet alone, shown at its ideal size over a fixture's view model.
class SettingsSheet : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The sheet was built over the fixture's model, and the members are destroyed only after
        // TearDown returns, so the sheet goes first while the model is still there.
        view.reset();
        // A tab's discarded content goes later; it goes before the stores it shows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A test may call this more than once. The new sheet is built before the assignment destroys
    // the earlier one, and widget pointers taken from the earlier sheet dangle from then on.
    // Leaving out onClose gives a sheet without a close button.
    DBSettingsView &open(std::function<void()> onClose = {})
    {
        model().ai().useAccountStores(aiFakes.credits, aiFakes.catalog); // the AI tab refreshes them when shown
        view = std::make_unique<DBSettingsView>(model(), std::move(onClose), DBVisualStyle::accent());
        view->resize(view->sizeHint());
        view->show();
        // Showing and resizing post events; delivering them here lets the tests read visibility
        // and geometry straight after open().
        QCoreApplication::processEvents();
        return *view;
    }
    DBStudioViewModel &model() { return *fixture.model; }
    // Searches the sheet that is open now, so open() has to come first. A name that is absent
    // gives nullptr, which the tests use to prove that something is not there.
    template <typename Widget = QWidget> Widget *find(const char *name) const
    {
        return findWidget<Widget>(view.get(), name);
    }
    QAbstractButton *toggle(const char *name) const { return find<QAbstractButton>(name); }
    // Gathers every active pill instead of asking for one, so comparing the result with a
    // one-element list fails for no active pill and for two as well as for the wrong one.
    std::vector<DBSettingsTab> activeTabs() const
    {
        std::vector<DBSettingsTab> active;
        for (const DBSettingsTab tab : allSettingsTabs()) {
            if (view->tabButton(tab)->isActive()) {
                active.push_back(tab);
            }
        }
        return active;
    }
    // The settings as a new store reads them from the file.
    VornDBSettings savedSettings()
    {
        // Saving finishes after the change that asked for it, so the file is read only once the
        // pending saves are done. The fresh store shares nothing with the live model but the
        // folder, so a change that stayed in memory cannot pass for a saved one.
        EXPECT_TRUE(waitForSaves(model()));
        return ConnectionStore(fixture.store->baseDirectory()).loadSettings();
    }

    // The order of these members matters. They are built from the top, so the application exists
    // before the fixture makes its model, and destroyed from the bottom, so the model goes before
    // the fake stores and the application goes last.
    GuiFirst gui;
    vorn::test::AISettingsFakes aiFakes; // outlives the view model that points at its stores
    StudioFixture fixture;
    std::unique_ptr<DBSettingsView> view;
};

// The autostart folder of one test, so the desktop's login items stay untouched.
struct ScratchConfig {
    // The folder comes first because the initialiser of config reads its path; on the way out the
    // variable's guard goes before the folder does.
    vorn::test::TempDir dir;
    vorn::test::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().string()};
};

TEST(DBSettingsTab, RawValuesAreTheCaseNamesInPillOrder)
{
    // Copied into a vector so that one comparison checks the number of tabs as well as their
    // order.
    const std::vector<DBSettingsTab> order(allSettingsTabs().begin(), allSettingsTabs().end());
    EXPECT_EQ(order, (std::vector<DBSettingsTab>{DBSettingsTab::general, DBSettingsTab::localAI, DBSettingsTab::drivers,
                                                 DBSettingsTab::logs}));
    for (const DBSettingsTab tab : allSettingsTabs()) {
        EXPECT_EQ(settingsTabFromRawValue(rawValue(tab)), tab) << rawValue(tab);
    }
    EXPECT_EQ(rawValue(DBSettingsTab::localAI), "localAI");
    // Near misses: nothing at all, another case, a missing letter and a leading space. The match
    // has to be exact, and a failed one gives no tab instead of falling back to the first.
    for (const char *other : {"", "General", "localai", "log", " logs"}) {
        EXPECT_EQ(settingsTabFromRawValue(other), std::nullopt) << '"' << other << '"';
    }
}

TEST_F(SettingsSheet, TheTitleRowHasTheMarkAndTitleAndACloseButtonOnlyWithOnClose)
{
    open();
    EXPECT_EQ(view->closeButton(), nullptr);
    EXPECT_EQ(find("settingsCloseButton"), nullptr);
    EXPECT_EQ(find<QLabel>("settingsTitle")->text(), qs("VornDB · Settings"));
    EXPECT_EQ(view->brandMark()->markSize(), 22);
    EXPECT_EQ(view->brandMark()->shownIdentity(), vorn::VornAppIdentity::vornDB);
    EXPECT_EQ(view->minimumSize(), QSize(720, 560));
    EXPECT_EQ(view->sizeHint(), QSize(780, 640));

    // The second opening passes a callback, and the counter tells both ways of closing apart: the
    // button takes it to 1, Escape to 2.
    int closes = 0;
    open([&closes] { ++closes; });
    ASSERT_NE(view->closeButton(), nullptr);
    EXPECT_TRUE(view->closeButton()->isVisible());
    EXPECT_EQ(view->closeButton()->accessibleName(), "Close");
    vorn::test::click(view->closeButton());
    EXPECT_EQ(closes, 1);
    // Escape from anywhere in the sheet closes it too.
    ASSERT_TRUE(vorn::test::showAndWait(*view));
    // Keyboard focus needs an active window, so the test waits for activation before it focuses a
    // pill. The key then goes to that pill and not to the sheet, which shows that Escape works
    // from a child.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->tabButton(DBSettingsTab::drivers)->setFocus();
    QTest::keyClick(view->tabButton(DBSettingsTab::drivers), Qt::Key_Escape);
    EXPECT_EQ(closes, 2);
}

TEST_F(SettingsSheet, ATabReplacesOnlyTheContentAndOnePillIsActive)
{
    open();
    EXPECT_EQ(view->uiState().selectedTab(), DBSettingsTab::general);
    EXPECT_EQ(activeTabs(), std::vector<DBSettingsTab>{DBSettingsTab::general});
    EXPECT_NE(find("generalSection"), nullptr);
    QWidget *title = find("settingsTitle");
    // Taken before any switch. In the loop the same pointer shows that the title was not rebuilt,
    // and the same rectangles show that content of another size pushed neither the title nor the
    // pills.
    const QRect titleAt = title->geometry();
    const QRect pillAt = view->tabButton(DBSettingsTab::logs)->geometry();

    const struct {
        DBSettingsTab tab;
        const char *content;
    } tabs[] = {{DBSettingsTab::logs, "versionAndLogsView"},
                {DBSettingsTab::drivers, "driversSection"},
                {DBSettingsTab::localAI, "aiUnifiedSettingsCard"},
                {DBSettingsTab::general, "generalSection"}};
    // The walk leaves general first and comes back to it last, so each click really changes the
    // tab and the return to the first content is checked too.
    for (const auto &step : tabs) {
        vorn::test::click(view->tabButton(step.tab));
        // The new content is laid out through posted events; they have to run before visibility
        // and geometry are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(view->uiState().selectedTab(), step.tab);
        EXPECT_EQ(activeTabs(), std::vector<DBSettingsTab>{step.tab});
        ASSERT_NE(find(step.content), nullptr) << step.content;
        EXPECT_TRUE(find(step.content)->isVisible()) << step.content;
        EXPECT_EQ(find("settingsTitle"), title);
        EXPECT_TRUE(title->isVisible());
        EXPECT_EQ(title->geometry(), titleAt);
        EXPECT_EQ(view->tabButton(DBSettingsTab::logs)->geometry(), pillAt);
    }
}

TEST_F(SettingsSheet, TurkishTitleAndPillsKeepTheProductName)
{
    // Set before opening, so this covers a sheet built in Turkish. Relabelling a sheet that is
    // already open has its own test below.
    model().context().setLanguage(vorn::VornLanguage::tr);
    open([] {});
    EXPECT_EQ(find<QLabel>("settingsTitle")->text(), qs("VornDB · Ayarlar"));
    const QStringList pills{qs("Genel & Güvenlik"), qs("AI & Kredi"), qs("Sürücüler"), qs("Sürüm & Loglar")};
    for (const DBSettingsTab tab : allSettingsTabs()) {
        // The enum value is the index into the list, so the texts must stand in the order of the
        // enum, and a new tab needs an entry here or the index runs past the end.
        EXPECT_EQ(view->tabButton(tab)->text(), pills[static_cast<int>(tab)]);
        // The "&" is text: no Alt shortcut hides behind it.
        EXPECT_TRUE(view->tabButton(tab)->shortcut().isEmpty());
    }
    EXPECT_EQ(view->closeButton()->accessibleName(), "Kapat");
    EXPECT_EQ(find<QLabel>("safetyCardTitle")->text(), qs("Güvenlik Kalkanı & Veri Tablosu"));
    EXPECT_EQ(toggle("launchAtLoginToggle")->accessibleName(), qs("Oturum açılışında VornDB'yi başlat"));
}

TEST_F(SettingsSheet, TheFirstCardTitleTakesTheAccentAndTheSecondIsWhite)
{
    open();
    // WindowText is the palette role a QLabel draws its text with, so the colour can be checked
    // without painting the sheet.
    EXPECT_EQ(find<QLabel>("safetyCardTitle")->palette().color(QPalette::WindowText), DBVisualStyle::accent());
    EXPECT_EQ(find<QLabel>("behaviourCardTitle")->palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST_F(SettingsSheet, TheSafetyAndTrayTogglesWriteTheSettingsAndSaveThem)
{
    std::vector<bool> dockCalls;
    // Each call is recorded with its value, so a missed call, a repeated one and a wrong value all
    // show in the comparisons. Only the last of the four toggles may add an entry.
    model().onHideDockIconChanged = [&dockCalls](bool hide) { dockCalls.push_back(hide); };
    open();
    // The starting values matter: the two confirmations are on and the other two are off, so one
    // click on each toggle must give false, false, true, true below.
    EXPECT_TRUE(toggle("alwaysConfirmProdToggle")->isChecked());
    EXPECT_TRUE(toggle("confirmDestructiveOnLocalToggle")->isChecked());
    EXPECT_FALSE(toggle("startInMenuBarOnlyToggle")->isChecked());
    EXPECT_FALSE(toggle("hideDockIconToggle")->isChecked());
    EXPECT_EQ(toggle("alwaysConfirmProdToggle")->accessibleName(),
              "Always confirm writes & DDL on Production connections");

    for (const char *name : {"alwaysConfirmProdToggle", "confirmDestructiveOnLocalToggle", "startInMenuBarOnlyToggle",
                             "hideDockIconToggle"}) {
        vorn::test::click(toggle(name));
    }
    // The live settings are read with no wait, since a click changes them at once; the file is
    // checked separately through savedSettings(), which waits.
    const VornDBSettings &live = model().context().settings();
    EXPECT_FALSE(live.alwaysConfirmProd);
    EXPECT_FALSE(live.confirmDestructiveOnLocal);
    EXPECT_TRUE(live.startInMenuBarOnly);
    EXPECT_TRUE(live.hideDockIcon);
    EXPECT_EQ(dockCalls, std::vector<bool>{true});
    const VornDBSettings saved = savedSettings();
    EXPECT_FALSE(saved.alwaysConfirmProd);
    EXPECT_FALSE(saved.confirmDestructiveOnLocal);
    EXPECT_TRUE(saved.startInMenuBarOnly);
    EXPECT_TRUE(saved.hideDockIcon);

    // Space on a focused toggle is a click as well; the dock handler hears the way back.
    toggle("hideDockIconToggle")->setFocus();
    QTest::keyClick(toggle("hideDockIconToggle"), Qt::Key_Space);
    EXPECT_FALSE(model().context().settings().hideDockIcon);
    EXPECT_EQ(dockCalls, (std::vector<bool>{true, false}));

    // A change made elsewhere shows without being written back.
    VornDBSettings elsewhere = model().context().settings();
    elsewhere.alwaysConfirmProd = true;
    // The whole structure is replaced, so the edit starts from a copy of the live settings and
    // changes one field; the choices made by the earlier clicks stay. The first toggle was clicked
    // off above, so showing it on again proves that it follows the model.
    model().context().setSettings(elsewhere);
    EXPECT_TRUE(toggle("alwaysConfirmProdToggle")->isChecked());
}

TEST_F(SettingsSheet, RowsPerPageStepBy25Within25To1000AndSetThePageLength)
{
    open();
    auto *field = find<QSpinBox>("defaultPageSizeField");
    auto *down = find<QAbstractButton>("defaultPageSizeDown");
    auto *up = find<QAbstractButton>("defaultPageSizeUp");
    EXPECT_EQ(field->text(), "100");
    vorn::test::click(up);
    // The stored default and the browser's page length are two values, and one step must move
    // both: 100 + 25 = 125.
    EXPECT_EQ(model().context().settings().defaultPageSize, 125);
    EXPECT_EQ(model().browser().tablePageSize(), 125);
    vorn::test::click(down);
    // Two steps down from 125 end at 75, below the starting 100, so this does more than undo the
    // step up.
    vorn::test::click(down);
    EXPECT_EQ(field->text(), "75");
    EXPECT_EQ(model().browser().tablePageSize(), 75);
    EXPECT_EQ(savedSettings().defaultPageSize, 75);

    // Here the change comes from the browser and the field has to follow. One step from 50 then
    // reaches the lower limit of 25.
    model().browser().setTablePageSize(50);
    EXPECT_EQ(field->value(), 50);
    vorn::test::click(down);
    EXPECT_EQ(model().browser().tablePageSize(), 25);
    EXPECT_FALSE(down->isEnabled());
    // The disabled button cannot show what a further step does, so the field is stepped directly;
    // it stays at 25 instead of going to 0.
    field->stepDown();
    EXPECT_EQ(model().browser().tablePageSize(), 25);

    // One step short of the upper limit: 975 + 25 = 1000. The next step, asked of the field
    // itself, must leave it there.
    model().browser().setTablePageSize(975);
    vorn::test::click(up);
    EXPECT_EQ(field->text(), "1000");
    EXPECT_FALSE(up->isEnabled());
    field->stepUp();
    EXPECT_EQ(model().browser().tablePageSize(), 1000);
    EXPECT_EQ(savedSettings().defaultPageSize, 1000);

    // Typed values count on Return; one between steps goes back to the value before.
    const auto typeValue = [field](const char *text) {
        // Selecting everything first makes the typed digits replace the old text; without it "250"
        // would be added to the "1000" already in the field.
        field->setFocus();
        field->selectAll();
        vorn::test::type(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    typeValue("250");
    EXPECT_EQ(model().browser().tablePageSize(), 250);
    // 130 lies within the range but between the steps 125 and 150, so the page length keeps 250.
    // Giving up the focus ends the edit, after which the text must read 250 again as well.
    typeValue("130");
    field->clearFocus();
    EXPECT_EQ(model().browser().tablePageSize(), 250);
    EXPECT_EQ(field->text(), "250");
}

// Scrolling the page with the wheel over the field or the language list changes neither.
TEST_F(SettingsSheet, AWheelPassingOverTheFieldsScrollsThePageOnly)
{
    open();
    // Sends one wheel notch towards the user, an angle of -120, straight to the widget at its
    // centre. No real pointer is needed, and the widget does not get the focus by it.
    const auto wheel = [](QWidget *widget) {
        const QPointF at = QRectF(widget->rect()).center();
        QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
    };
    auto *field = find<QSpinBox>("defaultPageSizeField");
    auto *picker = find<vorn::VornLanguagePicker>("settingsLanguagePicker");
    wheel(field);
    wheel(picker);
    // Both still hold their starting values; a field that took the notch would stand at 75.
    EXPECT_EQ(model().browser().tablePageSize(), 100);
    EXPECT_EQ(model().context().language(), vorn::VornLanguage::en);

    // The counterpart of the check above: with the focus, the same notch steps 100 down to 75. It
    // also proves that the events arrive, so the unchanged values before were not due to a wheel
    // that did nothing.
    field->setFocus();
    wheel(field);
    EXPECT_EQ(model().browser().tablePageSize(), 75);
}

TEST_F(SettingsSheet, ThePickedLanguageRelabelsTheSheetAndIsSaved)
{
    open([] {});
    auto *picker = find<vorn::VornLanguagePicker>("settingsLanguagePicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->showTitle());
    // The entry is found by its language tag, so the test does not depend on the order of the
    // list. A missing tag gives -1, which the next line stops on.
    const int turkish = picker->findData(QStringLiteral("tr"));
    ASSERT_GE(turkish, 0);
    // A combo box sends this signal for a user's choice but not when code sets the index. Emitting
    // it does not move the index either, so the later check of currentIndex shows that the picker
    // follows the new language.
    emit picker->activated(turkish); // as a pick from its list

    // One pick has to reach the context, its settings and the process-wide current language; the
    // relabelled texts and the saved file are checked after them.
    EXPECT_EQ(model().context().language(), vorn::VornLanguage::tr);
    EXPECT_EQ(model().context().settings().language, vorn::VornLanguage::tr);
    EXPECT_EQ(vorn::VornLanguage::current(), vorn::VornLanguage::tr);
    EXPECT_EQ(find<QLabel>("settingsTitle")->text(), qs("VornDB · Ayarlar"));
    EXPECT_EQ(view->tabButton(DBSettingsTab::general)->text(), qs("Genel & Güvenlik"));
    EXPECT_EQ(find<QLabel>("interfaceLanguageCaption")->text(), qs("Arayüz Dili"));
    EXPECT_EQ(find<QLabel>("defaultPageSizeCaption")->text(), qs("Varsayılan Sayfa Satır Sayısı"));
    EXPECT_EQ(toggle("hideDockIconToggle")->accessibleName(), qs("Görev çubuğundan gizle (sistem tepsisi modu)"));
    EXPECT_EQ(picker->currentIndex(), turkish);
    EXPECT_EQ(savedSettings().language, vorn::VornLanguage::tr);
}

// Only English and Turkish carry their texts in the program: the note under the list says so, and says what
// choosing another language does, promising nothing the user could not do.
TEST_F(SettingsSheet, TheNoteUnderTheLanguageListSaysWhichLanguagesShip)
{
    open([] {});
    auto *picker = find<vorn::VornLanguagePicker>("settingsLanguagePicker");
    // The picks alternate between languages without texts and languages with them. French after
    // Turkish shows that the note goes back to English, and the name in it changes from Deutsch to
    // Français.
    const struct {
        const char *tag;
        const char *note;
    } cases[] = {
        {"de", "VornDB ships only in English and Turkish: with Deutsch chosen, its texts show in English."},
        {"tr", "VornDB İngilizce ve Türkçe olarak gelir."},
        {"fr", "VornDB ships only in English and Turkish: with Français chosen, its texts show in English."},
        {"en", "VornDB ships in English and Turkish."},
    };
    for (const auto &entry : cases) {
        const int index = picker->findData(QString::fromUtf8(entry.tag));
        ASSERT_GE(index, 0) << entry.tag;
        emit picker->activated(index);
        auto *note = find<QLabel>("interfaceLanguageNote");
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->text(), QString::fromUtf8(entry.note)) << entry.tag;
    }
}

TEST_F(SettingsSheet, TheLoginToggleShowsTheDesktopsStateAndARefusalIsAnErrorToast)
{
    // Made before the entry's path is asked for and before the sheet opens, so both use the
    // scratch folder from the start.
    ScratchConfig config;
    const auto entry = vorn::VornLaunchAtLogin::entryFile();
    // Stops the test before any click if the path lies elsewhere; the clicks below create and
    // delete this file.
    ASSERT_EQ(entry.parent_path(), config.dir.path() / "autostart");
    // The lambda runs at once and gives the toggle of the sheet just opened. The variable itself
    // is not const because a later opening replaces the sheet and the toggle with it.
    auto *login = [&] {
        open();
        return toggle("launchAtLoginToggle");
    }();
    // The entry is read and written on a worker; the toggle waits for the answer.
    const auto settled = [&](bool checked) {
        // The checked state alone could match before the worker has answered, so the toggle must
        // be enabled again too. login is captured by reference, so after the reopening below this
        // watches the new toggle.
        return QTest::qWaitFor([&] { return login->isEnabled() && login->isChecked() == checked; }, 10000);
    };
    ASSERT_TRUE(settled(false));

    vorn::test::click(login);
    EXPECT_FALSE(login->isEnabled()) << "the toggle waits while the entry is written";
    ASSERT_TRUE(settled(true));
    EXPECT_TRUE(std::filesystem::exists(entry));
    // The same state is asked three ways: the file on disk, the helper that reads the desktop, and
    // the sheet's own state. A toggle that only changed its looks would fail the first two.
    EXPECT_TRUE(vorn::VornLaunchAtLogin::isEnabled());
    EXPECT_TRUE(view->uiState().launchAtLogin());
    vorn::test::click(login);
    ASSERT_TRUE(settled(false));
    EXPECT_FALSE(std::filesystem::exists(entry));
    // Switching on and then off both succeeded, so no toast may have appeared; this also gives the
    // refusals below a clean start.
    EXPECT_EQ(model().context().toastMessage(), std::nullopt);

    // A file where the autostart folder belongs: the entry cannot be written.
    std::filesystem::remove_all(config.dir.path() / "autostart");
    {
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // the next click. A plain file in place of the folder blocks the write even for an
        // administrator, which tightened permissions would not.
        std::ofstream(config.dir.path() / "autostart") << "in the way";
    }
    // The two texts differ, so the wait in the second round cannot be met by the toast the first
    // round left behind.
    for (const auto &[language, toast] :
         {std::pair(vorn::VornLanguage::en, "Could not change starting at login"),
          std::pair(vorn::VornLanguage::tr, "Oturum açılışında başlatma değiştirilemedi")}) {
        model().context().setLanguage(language);
        vorn::test::click(login);
        const std::string expected = toast; // a lambda may not name a structured binding in C++20
        ASSERT_TRUE(QTest::qWaitFor([&] { return model().context().toastMessage() == expected; }, 10000));
        EXPECT_TRUE(model().context().toastIsError());
        // A refusal must leave the toggle off and enabled again; the second round could not click
        // it otherwise.
        ASSERT_TRUE(settled(false));
        EXPECT_FALSE(view->uiState().launchAtLogin());
    }

    // Switched on outside the studio while the sheet was closed: the next opening shows it.
    std::filesystem::remove(config.dir.path() / "autostart");
    // Written past the sheet, with the blocking file gone, so the open sheet is not the one making
    // the change.
    ASSERT_TRUE(vorn::VornLaunchAtLogin::setEnabled(true));
    // This destroys the sheet that login pointed into, so the pointer is replaced before settled()
    // uses it again.
    login = [&] {
        open();
        return toggle("launchAtLoginToggle");
    }();
    ASSERT_TRUE(settled(true));
    // And shown again later, the same sheet reads the desktop afresh.
    view->hide();
    // Changed while the sheet is hidden, so the toggle can only turn off if showing the sheet
    // reads the state again.
    ASSERT_TRUE(vorn::VornLaunchAtLogin::setEnabled(false));
    view->show();
    ASSERT_TRUE(settled(false));
}

TEST_F(SettingsSheet, OnlyAKeyThatIsNotBlankCountsAsSaved)
{
    // Held from before the first write until after the key is removed at the end, so other tests
    // sharing the lock do not change the item in between.
    const vorn::test::ExclusiveTestLock sharedKey("ai-api-key"); // the one keyring item other tests write too
    const std::string service(ConnectionStore::keychainService);
    const std::string account(ConnectionStore::aiKeyAccount);
    VORN_REQUIRE_SERVICE(vorn::test::secretServiceReachable(), "a Secret Service (scripts/services session)");

    // A real key stands between two blank ones: the first change shows that a key is noticed, the
    // second that a blank one written over it counts as none again.
    const struct {
        const char *stored;
        bool saved;
    } cases[] = {{" \n\t", false}, {"sk-settings", true}, {"\n", false}};
    for (const auto &key : cases) {
        vorn::VornKeychainStore::save(key.stored, service, account);
        open();
        // The sheet's read runs on the keyring's worker; a read asked after it answers after it.
        std::optional<bool> after;
        // The optional tells an answer of false from no answer yet; with a plain bool the wait
        // could not tell them apart for the blank keys.
        model().ai().checkSavedAIAPIKey([&after](bool saved) { after = saved; });
        EXPECT_TRUE(waitUntil([&after] { return after.has_value(); })); // on, so the key is removed below
        EXPECT_EQ(view->uiState().hasSavedAIAPIKey(), key.saved) << '"' << key.stored << '"';
    }
    vorn::VornKeychainStore::remove(service, account);
}

TEST_F(SettingsSheet, DriversShowWhatWasFoundAndRecheckLooksAgain)
{
    vorn::test::TempDir bin;
    // Kept in an optional so that the test can end one setting of PATH and begin another halfway
    // through.
    std::optional<vorn::test::ScopedEnv> path;
    // The folder "empty" is never created, so this search path offers no programs at all.
    path.emplace("PATH", (bin.path() / "empty").string());
    // The statuses are looked up again and awaited before the sheet opens; otherwise it could show
    // what was found on the earlier search path.
    ASSERT_TRUE(runToCompletion([this](auto done) { model().discovery().recheckInstalledDrivers(std::move(done)); }));
    open();
    vorn::test::click(view->tabButton(DBSettingsTab::drivers));
    // The row is looked up by name at each call and not kept, so the helpers built on it still
    // work if Recheck replaces the rows. It is nullptr while no such row exists.
    const auto row = [this](DatabaseEngine engine) {
        return find(("driverRow-" + std::string(rawValue(engine))).c_str());
    };
    const auto symbolOf = [&row](DatabaseEngine engine) {
        return findWidget(row(engine), "driverStatusIcon")->property("symbol").toString();
    };
    const auto detailOf = [&row](DatabaseEngine engine) { return findWidget<QLabel>(row(engine), "driverDetail"); };
    // Looks for the pill by its C++ type among all descendants of the row, and gives nullptr when
    // there is none, which the loop below checks before using it.
    const auto pillOf = [&row](DatabaseEngine engine) -> const DBEnginePill * {
        for (QWidget *child : row(engine)->findChildren<QWidget *>()) {
            if (auto *pill = dynamic_cast<DBEnginePill *>(child)) {
                return pill;
            }
        }
        return nullptr;
    };
    // The count is fixed first, because the loop after it would pass without checking anything on
    // an empty list.
    ASSERT_EQ(model().discovery().driverStatuses().size(), 5U);
    for (const auto &status : model().discovery().driverStatuses()) {
        ASSERT_NE(row(status.engine), nullptr) << status.id();
        // The expected icon and text come from the model's own status, so the loop holds whatever
        // this machine has installed: a path for what was found, the install hint for what was
        // not.
        EXPECT_EQ(symbolOf(status.engine),
                  status.isAvailable() ? "checkmark.circle.fill" : "exclamationmark.triangle.fill");
        EXPECT_EQ(detailOf(status.engine)->text().toStdString(), status.resolvedPath.value_or(status.installHint));
        EXPECT_EQ(findWidget<QLabel>(row(status.engine), "driverName")->text().toStdString(), status.binaryName);
        ASSERT_NE(pillOf(status.engine), nullptr) << status.id();
        EXPECT_EQ(pillOf(status.engine)->engine(), status.engine);
    }
    // Built in, so found whatever is installed.
    EXPECT_EQ(symbolOf(DatabaseEngine::sqlite), "checkmark.circle.fill");
    EXPECT_EQ(symbolOf(DatabaseEngine::redis), "checkmark.circle.fill");
    EXPECT_EQ(pillOf(DatabaseEngine::duckdb)->text(), "DUCKDB");

    // The last status is taken as duckdb's, so this depends on the order of the list. An empty
    // search path is not enough when the program is found in a system folder.
    if (model().discovery().driverStatuses().back().isAvailable()) {
        GTEST_SKIP() << "a duckdb program is installed in a system folder; the missing client cannot be shown";
    }
    // QFontInfo describes the font really in use, not the one asked for, so a fallback to a
    // proportional font would be noticed.
    EXPECT_TRUE(QFontInfo(detailOf(DatabaseEngine::duckdb)->font()).fixedPitch());
    // The client appears on the search path; Recheck finds it.
    const auto program = bin.path() / "duckdb";
    {
        // A script that ends with success stands in for the client. The unnamed stream closes with
        // the statement, so the file is written in full before it is looked for.
        std::ofstream(program) << "#!/bin/sh\nexit 0\n";
    }
    // A file made through a stream is not executable, and a search for programs would pass over
    // it.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    path.reset();
    path.emplace("PATH", bin.path().string());
    vorn::test::click(find<QAbstractButton>("recheckDriversButton"));
    // Recheck answers later, so the result is polled. The row is tested before its icon, since
    // symbolOf searches inside the row.
    ASSERT_TRUE(waitUntil([&] {
        return row(DatabaseEngine::duckdb) != nullptr && symbolOf(DatabaseEngine::duckdb) == "checkmark.circle.fill";
    }));
    EXPECT_EQ(detailOf(DatabaseEngine::duckdb)->text().toStdString(), program.string());
}

// The language list over the sheet's dark ground: its pop-up is dark too, its names readable (it once
// showed white names on the desktop's light grey).
TEST_F(SettingsSheet, TheLanguageListPopsUpReadable)
{
    open();
    auto *picker = find<vorn::VornLanguagePicker>("settingsLanguagePicker");
    ASSERT_NE(picker, nullptr);
    picker->showPopup();
    // The list opens in a window of its own; it has to be on screen before its picture is taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker->view()->window()));
    const QImage list = vorn::test::grabImage(picker->view()->viewport());
    // The most frequent colour is the ground. Contrast runs from 1 for equal colours to 21 for
    // black and white, so less than 2 against black means nearly black. The next check asks for at
    // least 4.5 between the names and that ground.
    EXPECT_LT(vorn::test::contrastRatio(vorn::test::dominantColor(list), Qt::black), 2.0);
    EXPECT_GE(vorn::test::textContrast(list), 4.5);
    picker->hidePopup();
}

TEST_F(SettingsSheet, DriversTitleAndRecheckInTurkish)
{
    model().context().setLanguage(vorn::VornLanguage::tr);
    open();
    vorn::test::click(view->tabButton(DBSettingsTab::drivers));
    EXPECT_EQ(find<QLabel>("driversTitle")->text(), qs("Kurulu Motor Sürücüleri"));
    EXPECT_EQ(find<QAbstractButton>("recheckDriversButton")->text(), qs("Yeniden Kontrol Et"));
    // SQLite is built in and so is found on any machine, which is why this test needs no search
    // path of its own to expect the available icon.
    EXPECT_EQ(findWidget(find("driverRow-sqlite"), "driverStatusIcon")->accessibleName(), qs("Kullanılabilir"));
}

// The hints of what is missing read in the language; commands and paths stay as they are.
TEST_F(SettingsSheet, DriverHintsInTurkish)
{
    vorn::test::TempDir bin;
    // Set before the recheck and kept to the end of the test, so the duckdb client stays missing
    // and its hint stays on show.
    const vorn::test::ScopedEnv path("PATH", (bin.path() / "empty").string());
    ASSERT_TRUE(runToCompletion([this](auto done) { model().discovery().recheckInstalledDrivers(std::move(done)); }));
    if (model().discovery().driverStatuses().back().isAvailable()) {
        GTEST_SKIP() << "a duckdb program is installed in a system folder; its hint is not shown";
    }
    model().context().setLanguage(vorn::VornLanguage::tr);
    open();
    vorn::test::click(view->tabButton(DBSettingsTab::drivers));
    // Finds the label anew at each call, so the same helper reads the hint before and after the
    // change of language.
    const auto detail = [this](const char *engine) {
        return findWidget<QLabel>(find((std::string("driverRow-") + engine).c_str()), "driverDetail")->text();
    };
    EXPECT_EQ(detail("duckdb"), qs("duckdb komut satırı programını kendi sürüm sayfasından indirin"));
    model().context().setLanguage(vorn::VornLanguage::en);
    // The sheet stays open while the language changes back, and the English hint may come later,
    // so it is polled for up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail("duckdb").startsWith("download the duckdb"); }, 5000));
}

// The sheet as the studio window presents it.
class StudioSettingsSheet : public ::testing::Test {
protected:
    // The window is made larger than the sheet's 780 by 640, so the sheet can have its ideal size
    // over it.
    void SetUp() override
    {
        view = std::make_unique<MainDBStudioView>(model(), DBVisualStyle::accent());
        view->resize(1360, 860);
        view->show();
        QCoreApplication::processEvents();
    }
    // The window works on the fixture's model, so it goes before the members are destroyed.
    void TearDown() override { view.reset(); }
    DBStudioViewModel &model() { return *fixture.model; }
    // Asks for the current dialog at each call, so it stays right when a sheet is closed and
    // another opened. It gives nullptr when no dialog is up or when the dialog holds no settings
    // view.
    DBSettingsView *sheet() const
    {
        QDialog *dialog = view->sheets().currentSheet();
        return dialog != nullptr ? dialog->findChild<DBSettingsView *>() : nullptr;
    }

    GuiFirst gui;
    StudioFixture fixture;
    std::unique_ptr<MainDBStudioView> view;
};

TEST_F(StudioSettingsSheet, TheFlagPresentsItAndEachOpeningStartsOnGeneral)
{
    // The way in through the window: the click raises the model's flag, and the sheet is there at
    // once, with no wait.
    vorn::test::click(findWidget<QAbstractButton>(view.get(), "settingsButton"));
    ASSERT_TRUE(model().showSettingsSheet());
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(view->sheets().currentName(), "settingsSheet");
    // Window modality blocks the studio window behind the sheet but not the application's other
    // windows.
    EXPECT_EQ(view->sheets().currentSheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(view->sheets().currentSheet()->size(), QSize(780, 640));
    EXPECT_EQ(view->sheets().currentSheet()->minimumSize(), QSize(720, 560));

    // The sheet is left on another tab before it closes; without this, finding general after the
    // next opening would prove nothing.
    vorn::test::click(sheet()->tabButton(DBSettingsTab::drivers));
    EXPECT_EQ(sheet()->uiState().selectedTab(), DBSettingsTab::drivers);
    vorn::test::click(sheet()->closeButton());
    EXPECT_FALSE(model().showSettingsSheet());
    EXPECT_EQ(view->sheets().currentSheet(), nullptr);

    // The second opening goes through the flag alone, which shows that the presenter follows the
    // model and not the button.
    model().setShowSettingsSheet(true);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->uiState().selectedTab(), DBSettingsTab::general);
    EXPECT_TRUE(sheet()->tabButton(DBSettingsTab::general)->isActive());
    EXPECT_FALSE(sheet()->tabButton(DBSettingsTab::drivers)->isActive());

    // Turkish from the sheet's picker reaches the window behind it as well.
    auto *picker = findWidget<vorn::VornLanguagePicker>(sheet(), "settingsLanguagePicker");
    emit picker->activated(picker->findData(QStringLiteral("tr")));
    EXPECT_EQ(findWidget<QAbstractButton>(view.get(), "settingsButton")->toolTip(), "Ayarlar (Ctrl+,)");
    EXPECT_EQ(findWidget<QLabel>(sheet(), "settingsTitle")->text(), qs("VornDB · Ayarlar"));

    // Closing the dialog itself lowers the flag as well.
    view->sheets().currentSheet()->reject();
    EXPECT_FALSE(model().showSettingsSheet());
    EXPECT_EQ(view->sheets().currentSheet(), nullptr);
}

TEST_F(StudioSettingsSheet, TheHeaderWelcomeAndSettingsTitleHoldTheStudioMark)
{
    // The header and the welcome page show the same mark at different sizes; the 22 of the
    // settings title is checked further down, once its sheet is open.
    const struct {
        const char *name;
        double size;
    } marks[] = {{"brandMark", 24}, {"welcomeBrandMark", 56}};
    for (const auto &mark : marks) {
        auto *shown = findWidget<vorn::VornBrandMark>(view.get(), mark.name);
        ASSERT_NE(shown, nullptr) << mark.name;
        EXPECT_EQ(shown->markSize(), mark.size) << mark.name;
        EXPECT_EQ(shown->shownIdentity(), vorn::VornAppIdentity::vornDB) << mark.name;
        EXPECT_TRUE(shown->isVisible()) << mark.name;
    }
    auto *header = findWidget<vorn::VornBrandMark>(view.get(), "brandMark");
    // A widget can be visible and still paint nothing, so the header's mark is grabbed and its
    // picture examined; an empty text means no problem was found.
    EXPECT_EQ(vorn::test::imageProblem(vorn::test::grabImage(header)), "");

    model().setShowSettingsSheet(true);
    ASSERT_NE(sheet(), nullptr);
    vorn::VornBrandMark *mark = sheet()->brandMark();
    // The accessor and the search by name must lead to the same widget, not to two marks.
    EXPECT_EQ(mark, findWidget<vorn::VornBrandMark>(sheet(), "settingsBrandMark"));
    EXPECT_EQ(mark->markSize(), 22);
    EXPECT_EQ(mark->shownIdentity(), vorn::VornAppIdentity::vornDB);
    EXPECT_TRUE(mark->isVisible());
    // In the title row: beside the title, above the tab pills.
    const QRect markAt(mark->mapTo(sheet(), QPoint()), mark->size());
    QLabel *title = findWidget<QLabel>(sheet(), "settingsTitle");
    const QRect titleAt(title->mapTo(sheet(), QPoint()), title->size());
    const QWidget *pill = sheet()->tabButton(DBSettingsTab::general);
    EXPECT_LT(markAt.right(), titleAt.left());
    EXPECT_LT(markAt.bottom(), pill->mapTo(sheet(), QPoint()).y());
    // The middles may differ by up to two pixels, because QRect rounds a centre down: a mark 22
    // high starting at 0 has its centre at 10, and the title's height need not round the same way.
    EXPECT_NEAR(markAt.center().y(), titleAt.center().y(), 2);
}

} // namespace
} // namespace vorndb::test
