// A followed link that would save and connect a new server profile waits in a sheet for the user.
#include "VornDB/App/DBStudioWindowController.h"
#include "VornDB/App/VornDBAppDelegate.h"
#include "VornDB/StudioTestSupport.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/LinkConnectionSheet.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/StudioSheetPresenter.h"
#include "VornDBApp/GuiApplication.h"
#include "support/gui/GuiTestHelpers.h"

#include <QDialog>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vorndb::test {
namespace {

using vorn::test::findWidget;

// Follows one connect link from parsing to the sheet and on through three answers: Return leaves
// it pending, Escape drops it, and the Connect button saves the profile and starts connecting. The
// link goes to the model marked as coming from a link, and the sheet is then found through the
// window's sheet presenter. The model's pending link and its list of saved connections tell after
// each step how far things have gone.
TEST(LinkConnectionSheet, ShowsWhereTheLinkWouldConnectAndOnlyConnectGoesOn)
{
    ensureGuiApplication();
    const vorn::test::TempDir dir;
    // Set before the delegate is built so that it starts from empty folders. Locals are destroyed
    // in reverse order, so the delegate also goes before the variables are restored and the folder
    // is removed.
    const vorn::test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    const vorn::test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    VornDBAppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    auto &model = delegate.viewModel();
    StudioSheetPresenter &sheets = delegate.windowController()->view()->sheets();
    // The values are percent-encoded: `Shop%20PG` has to come out as "Shop PG", and the user as
    // "<b>eve</b>".
    const auto parsed = DBURLCommand::parse("vorndb://"
                                            "connect?name=Shop%20PG&engine=postgresql&host=db.example.invalid&port=1&"
                                            "database=app&user=%3Cb%3Eeve%3C%2Fb%3E");
    ASSERT_TRUE(parsed.has_value());
    const DBURLCommand link = *parsed;

    model.handleURLCommand(link, DBStudioViewModel::URLCommandOrigin::link);
    // The sheet is expected as soon as the call returns, so there is no wait here.
    ASSERT_EQ(sheets.currentName(), "linkConnectionSheet");
    QDialog *dialog = sheets.currentSheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // The profile's name and its engine read as text, not as a badge alone.
    EXPECT_EQ(findWidget<QLabel>(dialog, "linkConnectionName")->text(), "Shop PG");
    EXPECT_EQ(findWidget<QLabel>(dialog, "linkConnectionEngine")->text(), "PostgreSQL");
    EXPECT_EQ(findWidget<QLabel>(dialog, "linkConnectionHost")->text(), "db.example.invalid");
    EXPECT_EQ(findWidget<QLabel>(dialog, "linkConnectionPort")->text(), "1");
    EXPECT_EQ(findWidget<QLabel>(dialog, "linkConnectionDatabase")->text(), "app");
    EXPECT_EQ(findWidget<QLabel>(dialog, "linkConnectionUser")->text(), "<b>eve</b>"); // shown as text
    // text() returns the same string whether or not a label renders markup; the format is what
    // proves that the tags are displayed literally.
    EXPECT_EQ(findWidget<QLabel>(dialog, "linkConnectionUser")->textFormat(), Qt::PlainText);

    // Return connects nothing; Escape drops the link and saves nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The key went to whichever widget had the focus when the sheet opened, so this fails if
    // Return there counts as consent.
    EXPECT_TRUE(model.pendingLinkConnection().has_value());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(model.pendingLinkConnection().has_value());
    EXPECT_TRUE(model.connections().connections().empty());
    EXPECT_EQ(sheets.currentSheet(), nullptr);

    // The same link is sent again, which shows that dropping it once does not keep it from being
    // offered later.
    model.handleURLCommand(link, DBStudioViewModel::URLCommandOrigin::link);
    ASSERT_NE(sheets.currentSheet(), nullptr);
    vorn::test::click(findWidget<QWidget>(sheets.currentSheet(), "linkConnectionConnect"));
    EXPECT_FALSE(model.pendingLinkConnection().has_value());
    // The profile is saved at once, before the outcome of connecting is known.
    ASSERT_EQ(model.connections().connections().size(), 1U);
    EXPECT_EQ(model.connections().connections().front().host, "db.example.invalid");
    // Waits for the attempt to end, with success or not, so that the delegate is not destroyed
    // while it is still running. The host is under a reserved domain that does not resolve.
    ASSERT_TRUE(waitUntil([&] { return !model.connections().isConnecting(); }, std::chrono::seconds(30)));
}

} // namespace
} // namespace vorndb::test
