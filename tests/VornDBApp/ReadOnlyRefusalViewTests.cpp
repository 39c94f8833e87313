// The screens of a read-only profile after a refusal: the workbench's badge says REFUSED and why before the
// text runs, and the table browser marks a refused filter and says the rows below are not filtered by it.
#include "TableBrowserFixture.h"

#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/SQLQueryWorkbenchView.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"

#include <QPlainTextEdit>

namespace vorndb::test {
namespace {

using vorn::test::findWidget;

TEST(ReadOnlyRefusalView, TheBadgeSaysRefusedAndWhy)
{
    ensureGuiApplication();
    StudioFixture studio;
    MainDBStudioView view(*studio.model, DBVisualStyle::accent());
    view.resize(1360, 860);
    view.show();
    const auto file = studio.dir / "bench.sqlite";
    makeDatabase(file, "CREATE TABLE t (id INTEGER PRIMARY KEY, x INTEGER);");
    // The last argument makes the profile read-only, which the refusal below depends on.
    ASSERT_TRUE(studio.addAndConnect(sqliteProfile("bench", file, EnvironmentTag::local, true)));
    studio.model->context().setWorkspaceMode(WorkspaceMode::sql);
    auto *bench = findWidget<SQLQueryWorkbenchView>(&view, "sqlWorkbench");
    ASSERT_NE(bench, nullptr);
    auto *badge = findWidget<vorn::VornCapsuleLabel>(&view, "safetyBadge");
    // Typing adds to what the editor holds, so the old text is selected and deleted first.
    // Otherwise the badge would rate two statements run together instead of the new one.
    const auto type = [&](const QString &sql) {
        bench->editor()->selectAll();
        QTest::keyClick(bench->editor(), Qt::Key_Delete);
        vorn::test::type(bench->editor(), sql);
    };

    type("SELECT x FROM t");
    EXPECT_TRUE(waitUntil([&] { return badge->text() == "SAFE"; })) << badge->text().toStdString();
    // The empty tooltip is the baseline: a reason appears with the refusal and not before it.
    EXPECT_TRUE(badge->toolTip().isEmpty());
    type("DELETE FROM t");
    // Nothing is executed here; the badge changes from the typed text alone, and the tooltip
    // quotes the statement that was refused.
    EXPECT_TRUE(waitUntil([&] { return badge->text() == "REFUSED"; })) << badge->text().toStdString();
    EXPECT_EQ(badge->look().textColor, vorn::VornGlassTokens::danger());
    EXPECT_EQ(badge->toolTip(), "This connection is set to Read-Only mode. Refused as not known to change nothing: "
                                "DELETE FROM t");
    // The text is not typed again, so the badge has to re-label a verdict it already shows.
    studio.model->context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_TRUE(waitUntil([&] { return badge->text() == "REDDEDİLİR"; })) << badge->text().toStdString();
    EXPECT_TRUE(badge->toolTip().endsWith("reddedildi: DELETE FROM t")) << badge->toolTip().toStdString();
}

// Joins the browser fixture to gtest. The view is dropped in TearDown, while the model inherited
// with the fixture still exists, because the view reads from that model.
class RefusedFilterView : public ::testing::Test, public TableBrowserFixture {
protected:
    void SetUp() override { ensureGuiApplication(); }
    void TearDown() override { view.reset(); }
    // Replaces the filter as a user would and lets Return apply it. It comes back once no table
    // load is running and does not say whether the filter was accepted, so each caller checks the
    // bar and the row count.
    void filterBy(const QString &text)
    {
        auto *field = vorn::test::findWidget<QLineEdit>(view.get(), "tableWhereFilter");
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        vorn::test::type(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        waitUntil([&] { return !model().browser().isLoadingTableData(); });
    }
    QString refusal() const { return vorn::test::findWidget<QLabel>(view.get(), "tableFilterRefusal")->text(); }
};

TEST_F(RefusedFilterView, ARefusedFilterIsMarkedAndTheRowsAreSaidToBeUnfiltered)
{
    const auto file = fixture.dir / "orders.sqlite";
    makeDatabase(file, ordersSQLiteScript);
    ASSERT_TRUE(openBrowser(sqliteProfile("Orders", file, EnvironmentTag::local, true), "customers"));
    // Opening a read-only table shows no mark; the bar belongs to a refused filter.
    EXPECT_FALSE(find("tableFilterRefusedBar")->isVisible());

    filterBy("load_extension('evil') IS NULL");
    // This filter calls a function instead of comparing columns, and a read-only profile refuses
    // it.
    ASSERT_TRUE(waitUntil([&] { return find("tableFilterRefusedBar")->isVisible(); }));
    EXPECT_TRUE(refusal().startsWith("Filter refused: load_extension('evil') IS NULL. ")) << refusal().toStdString();
    EXPECT_TRUE(refusal().endsWith(" The rows below are unfiltered.")) << refusal().toStdString();
    EXPECT_EQ(grid().model()->rowCount(), 3); // every customer, as the bar says

    fixture.model->context().setLanguage(vorn::VornLanguage::tr);
    // Read with no wait in between, so the bar has to re-label itself during the language change.
    EXPECT_TRUE(refusal().startsWith("Filtre reddedildi: load_extension('evil') IS NULL. ")) << refusal().toStdString();
    EXPECT_TRUE(refusal().endsWith(" Aşağıdaki satırlar filtrelenmemiş.")) << refusal().toStdString();

    // A filter that reads takes the mark away.
    filterBy("id > 1");
    EXPECT_TRUE(waitUntil([&] { return !find("tableFilterRefusedBar")->isVisible(); }));
    // Two of the three customers pass, which shows that the filter now reaches the query and that
    // the bar did not merely disappear.
    EXPECT_EQ(grid().model()->rowCount(), 2);
}

} // namespace
} // namespace vorndb::test
