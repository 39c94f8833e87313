// The Structure & ER workspace over a real view model and a real SQLite file: the table's description,
// the DDL copy, the ER diagram's zoom, canvas, Mermaid text and the hand-off to the diagram program.
#include "VornDB/StudioTestSupport.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/ERCanvasView.h"
#include "VornDB/Views/TableStructureAndERView.h"
#include "VornDBApp/GuiApplication.h"
#include "VornDBApp/TableBrowserFixture.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vorndb::test {
namespace {

using vorn::test::findWidget;
namespace fs = std::filesystem;

// Drives the structure and diagram pages by clicking named widgets, then compares label texts,
// clipboard, toasts and canvas size with the model's own schema and graph. A table test normally
// calls open(), which connects the database, selects a table and only then builds the view;
// showDiagram() follows when the test needs the diagram page. Files, environment and language have
// to be set before open(). The ERGeometry tests at the end need no window and check the drawing's
// arithmetic on hand-made boxes.
class StructureView : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = fixture.dir / "orders.sqlite";
        makeDatabase(file, ordersSQLiteScript);
        // No diagram program unless a test installs one.
        fs::create_directories(fixture.dir / "data" / "applications");
        fs::create_directories(fixture.dir / "dirs");
        // Desktop entries are looked up under these two paths, so a diagram program installed on
        // the host cannot change a result. XDG_DATA_DIRS names a real but empty directory because
        // an empty value would fall back to the system defaults.
        dataHome.emplace("XDG_DATA_HOME", (fixture.dir / "data").string());
        dataDirs.emplace("XDG_DATA_DIRS", (fixture.dir / "dirs").string());
    }
    // The view was built on the fixture's context and browser, so it has to go while the model
    // still exists.
    void TearDown() override { view.reset(); }

    // Reports failure as a bool because gtest's ASSERT macros work only in functions returning
    // void; callers wrap the call in ASSERT_TRUE. It adds a connection profile each time, so a
    // test that only wants another table selects it directly.
    bool open(const std::string &table)
    {
        // The connection comes first, and a failure there skips the selection. runToCompletion
        // hands selectTable its completion callback, so the view below starts from a finished
        // selection.
        if (!fixture.addAndConnect(sqliteProfile("Orders", file)) ||
            !runToCompletion([&](auto done) { model().browser().selectTable(table, std::move(done)); })) {
            return false;
        }
        view = makeView();
        view->resize(1100, 700);
        view->show();
        QCoreApplication::processEvents();
        return view->isVisible();
    }
    DBStudioViewModel &model() { return *fixture.model; }
    // Built as the window builds it, copying for the diagram program through the view model.
    std::unique_ptr<TableStructureAndERView> makeView()
    {
        // The lambda looks up the model when the copy button is clicked and captures the test
        // object, so the view must not outlive the test.
        return std::make_unique<TableStructureAndERView>(
            model().context(), model().browser(), [this] { model().copyERMermaidForVornCanvas(); },
            DBVisualStyle::accent());
    }
    QAbstractButton *button(const char *name) const { return findWidget<QAbstractButton>(view.get(), name); }
    // The named label has to exist, since its text is read without a null check; textsIn below
    // tolerates a missing row.
    QString label(const char *name) const { return findWidget<QLabel>(view.get(), name)->text(); }
    // Collects label texts at any depth below the named widget. A missing widget gives an empty
    // list, so a contains() check on it fails as an ordinary expectation.
    QStringList textsIn(const QString &rowName) const
    {
        QStringList texts;
        if (QWidget *row = findWidget(view.get(), rowName)) {
            for (const auto *text : row->findChildren<QLabel *>()) {
                texts << text->text();
            }
        }
        return texts;
    }
    void showDiagram()
    {
        // The spy is connected before the click, but wait() counts only signals that arrive while
        // it runs, so the lookup has to finish after the click handler has returned. Waiting here
        // lets tests read the erOpenCanvas button once the lookup is settled.
        QSignalSpy looked(view.get(), &TableStructureAndERView::canvasLookupFinished);
        vorn::test::click(button("erModeButton"));
        ASSERT_TRUE(looked.wait(10000));
    }

    // Members are built in this order and destroyed in reverse: guiFirst precedes the fixture, and
    // the view depends on what stands above it.
    GuiFirst guiFirst;
    StudioFixture fixture;
    // Empty until SetUp, because the values are paths inside fixture.dir.
    std::optional<vorn::test::ScopedEnv> dataHome, dataDirs;
    // The database open() connects to; a test may point it elsewhere before calling open().
    fs::path file;
    std::unique_ptr<TableStructureAndERView> view;
};

TEST_F(StructureView, ShowsKeysNullsDefaultsForeignKeysIndexesAndTheDDL)
{
    ASSERT_TRUE(open("orders"));
    EXPECT_EQ(label("structureColumnsTitle"), "orders · Columns (7)");
    EXPECT_NE(findWidget(findWidget(view.get(), "structureColumn_id"), "structureKeySymbol"), nullptr);
    EXPECT_EQ(findWidget(findWidget(view.get(), "structureColumn_status"), "structureKeySymbol"), nullptr);
    EXPECT_TRUE(textsIn("structureColumn_customer_id").contains("NOT NULL"));
    EXPECT_TRUE(textsIn("structureColumn_note").contains("NULLABLE"));
    EXPECT_TRUE(textsIn("structureColumn_status").contains("DEFAULT 'new'"));
    EXPECT_TRUE(textsIn("structureColumn_note").contains("—"));
    EXPECT_EQ(label("structureForeignKeysTitle"), "Foreign Keys (1)");
    const QStringList keys = textsIn("structureForeignKeysCard");
    EXPECT_TRUE(keys.contains("customer_id"));
    EXPECT_TRUE(keys.contains("customers.id"));
    EXPECT_TRUE(keys.contains("ON DELETE CASCADE"));
    EXPECT_NE(findWidget(view.get(), "structureUniqueBadge"), nullptr);
    EXPECT_TRUE(textsIn("structureIndexesCard").contains("(reference)"));
    const QString ddl = label("structureDDL");
    EXPECT_TRUE(ddl.contains("CREATE TABLE orders")) << ddl.toStdString();

    vorn::test::click(button("copyDDLButton"));
    // Stops the test here on an empty clipboard, since back() on an empty container is undefined.
    ASSERT_FALSE(fixture.platform->clipboard.empty());
    EXPECT_EQ(fixture.platform->clipboard.back(), model().browser().selectedTableSchema()->ddl);
    EXPECT_EQ(model().context().toastMessage(), "DDL copied");
    // The zoom button exists on the structure page too, but stays hidden until the diagram is
    // shown.
    EXPECT_FALSE(findWidget(view.get(), "erZoomIn")->isVisible());

    // A table without foreign keys or indexes: the cards say so.
    view.reset();
    // Reuses the open connection: only the selection changes, and a new view is then built on it.
    ASSERT_TRUE(runToCompletion([&](auto done) { model().browser().selectTable("audit_log", std::move(done)); }));
    view = makeView();
    view->show();
    EXPECT_TRUE(textsIn("structureForeignKeysCard").contains("No foreign key constraints on this table."));
    EXPECT_TRUE(textsIn("structureIndexesCard").contains("No secondary indexes defined."));
}

// Table, column and default texts come from the database: each label shows them as written, never as markup.
TEST_F(StructureView, NamesThatLookLikeMarkupShowAsWritten)
{
    // Replaces the orders database from SetUp; this has to happen before open() reads the path.
    file = fixture.dir / "markup.sqlite";
    makeDatabase(file,
                 R"(CREATE TABLE "<b>t</b>" ("a<b" INTEGER PRIMARY KEY, "<img src=x>" TEXT DEFAULT '<i>n</i>');)");
    ASSERT_TRUE(open("<b>t</b>"));
    const auto labels = view->findChildren<QLabel *>();
    for (const QString text : {"<b>t</b> · Columns (2)", "a<b", "<img src=x>", "DEFAULT '<i>n</i>'"}) {
        const auto found = std::find_if(labels.begin(), labels.end(), [&](QLabel *l) { return l->text() == text; });
        ASSERT_NE(found, labels.end()) << text.toStdString();
        // Matching the text is not enough: QLabel::text() returns the raw string even when the
        // label renders it as rich text. The default AutoText format would guess from the content,
        // so the explicit plain format is what proves the point.
        EXPECT_EQ((*found)->textFormat(), Qt::PlainText) << text.toStdString();
    }
}

TEST_F(StructureView, ZoomStepsStopAtTheirEnds)
{
    ASSERT_TRUE(open("orders"));
    showDiagram();
    EXPECT_EQ(button("erModeButton")->text(), "ER Diagram (3)");
    EXPECT_EQ(label("erZoomLabel"), "100%");
    QStringList seen;
    // Steps are 15 points and the last one is cut short: 190 + 15 would be 205, so the seventh
    // click lands on 200 and the eighth changes nothing.
    for (int click = 0; click < 8; ++click) {
        vorn::test::click(button("erZoomIn"));
        seen << label("erZoomLabel");
    }
    EXPECT_EQ(seen.join(" "), "115% 130% 145% 160% 175% 190% 200% 200%");
    EXPECT_DOUBLE_EQ(view->canvas().zoom(), 2.0);

    // Zoom belongs to the view and not to the model: the new view starts at 100% again, which the
    // first 85% below confirms.
    view = makeView();
    view->show();
    showDiagram();
    seen.clear();
    // Downwards the cut comes at the fourth click: 55 - 15 would be 40, so it stops at 50 and the
    // fifth click stays there.
    for (int click = 0; click < 5; ++click) {
        vorn::test::click(button("erZoomOut"));
        seen << label("erZoomLabel");
    }
    EXPECT_EQ(seen.join(" "), "85% 70% 55% 50% 50%");
    // Back to the structure and again: the zoom and the Mermaid toggle stay.
    vorn::test::click(button("structureModeButton"));
    vorn::test::click(button("erModeButton"));
    EXPECT_EQ(label("erZoomLabel"), "50%");
}

TEST_F(StructureView, TheCanvasDrawsAtItsFrameSizesAndTheMermaidPanelCarriesTheSource)
{
    ASSERT_TRUE(open("orders"));
    showDiagram();
    const ERDiagramGraph &graph = model().browser().erGraph();
    ASSERT_EQ(graph.nodes.size(), 3U);
    ERCanvasView &canvas = view->canvas();
    // Clicks add up across the rows because the same view is used: the second row starts at 100%
    // and needs seven clicks to reach 200%.
    const struct {
        int clicks;
        double zoom;
    } zooms[] = {{0, 1.0}, {7, 2.0}};
    for (const auto &step : zooms) {
        for (int click = 0; click < step.clicks; ++click) {
            vorn::test::click(button("erZoomIn"));
        }
        // The scaled diagram is widened to at least 760 by 480 and then rounded up to whole
        // pixels. A 640 wide graph would give 760 at zoom 1 and 1280 at zoom 2.
        const QSize expected(static_cast<int>(std::ceil(std::max(graph.canvasWidth * step.zoom, 760.0))),
                             static_cast<int>(std::ceil(std::max(graph.canvasHeight * step.zoom, 480.0))));
        EXPECT_EQ(canvas.size(), expected) << step.zoom;
        const QImage image = canvas.grab().toImage();
        // Holds at a device pixel ratio of 1; a grab on a scaled screen has more pixels than the
        // widget's size.
        EXPECT_EQ(image.size(), expected);
        EXPECT_EQ(vorn::test::imageProblem(image), "") << step.zoom;
        const fs::path png = fixture.dir / ("canvas-" + std::to_string(step.clicks) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
        EXPECT_GT(fs::file_size(png), 0U);
    }

    vorn::test::click(button("erMermaidToggle"));
    auto *source = findWidget<QPlainTextEdit>(view.get(), "erMermaidSource");
    ASSERT_TRUE(source->isVisible());
    EXPECT_EQ(source->toPlainText().toStdString(), graph.mermaidSource);
    EXPECT_FALSE(canvas.isVisible());
    // The click runs the callback given in makeView(), which has the view model fill the clipboard
    // and set the toast checked below.
    vorn::test::click(button("erCopyForCanvas"));
    ASSERT_FALSE(fixture.platform->clipboard.empty());
    EXPECT_EQ(fixture.platform->clipboard.back(), graph.mermaidSource);
    EXPECT_EQ(model().context().toastMessage(), "Mermaid ER diagram copied for VornCanvas");
    // Without the diagram program, the copy is the header's last item.
    EXPECT_FALSE(button("erOpenCanvas")->isVisible());
}

TEST_F(StructureView, TheDiagramProgramsButtonShowsOnlyWhenItsEntryIsInstalledAndStartsIt)
{
    const fs::path script = fixture.dir / "canvas-standin.sh";
    const fs::path marker = fixture.dir / "canvas started";
    vorn::test::writeFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"$2\"\n");
    // The entry's Exec line runs the script directly, so it needs the execute bit.
    fs::permissions(script, fs::perms::owner_all);
    // Both quoted arguments contain spaces and must each arrive as one. The entry has to be in
    // place before showDiagram(), whose lookup decides whether the button appears.
    vorn::test::writeFile(fixture.dir / "data" / "applications" / "com.halvanon.vorncanvas.desktop",
                          "[Desktop Entry]\nType=Application\nName=VornCanvas\nExec=" + script.string() +
                              " \"from the studio\" \"" + marker.string() + "\" %U\n");
    ASSERT_TRUE(open("orders"));
    showDiagram();
    ASSERT_TRUE(button("erOpenCanvas")->isVisible());
    QSignalSpy launched(view.get(), &TableStructureAndERView::canvasLaunchFinished);
    vorn::test::click(button("erOpenCanvas"));
    // The copy and its toast come first, then the program starts.
    EXPECT_EQ(fixture.platform->clipboard.back(), model().browser().erGraph().mermaidSource);
    ASSERT_TRUE(launched.wait(10000));
    EXPECT_TRUE(launched.at(0).at(0).toBool());
    // A successful launch does not mean the script is done, and the shell creates the marker
    // before printf fills it. Polling for the content covers both gaps.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(marker) && vorn::test::readFile(marker) == "from the studio"; }));
}

TEST_F(StructureView, EverythingReadsInTurkish)
{
    // Set before open() so that the view is built in Turkish from the start; table names such as
    // orders stay as the database has them.
    model().context().setLanguage(vorn::VornLanguage::tr);
    ASSERT_TRUE(open("orders"));
    EXPECT_EQ(button("structureModeButton")->text(), "Tablo Yapısı & DDL");
    EXPECT_EQ(label("structureColumnsTitle"), "orders · Sütunlar (7)");
    EXPECT_EQ(label("structureForeignKeysTitle"), "Yabancı Anahtarlar (1)");
    EXPECT_EQ(label("structureIndexesTitle"), "İndeksler (1)");
    EXPECT_EQ(button("copyDDLButton")->text(), "DDL Kopyala");
    vorn::test::click(button("copyDDLButton"));
    EXPECT_EQ(model().context().toastMessage(), "DDL kopyalandı");
    showDiagram();
    EXPECT_EQ(button("erModeButton")->text(), "ER Diyagramı (3)");
    EXPECT_EQ(button("erCopyForCanvas")->text(), "VornCanvas İçin Kopyala");
    EXPECT_EQ(button("erMermaidToggle")->text(), "Mermaid");
}

TEST_F(StructureView, WithoutATableOnlyTheHintShows)
{
    const fs::path bare = fixture.dir / "bare.sqlite";
    // SQLite writes nothing to a new file until something is stored, so setting the version yields
    // a valid database without any table.
    makeDatabase(bare, "PRAGMA user_version = 1;");
    // open() is bypassed because there is no table to select.
    ASSERT_TRUE(fixture.addAndConnect(sqliteProfile("Bare", bare)));
    view = makeView();
    view->show();
    EXPECT_EQ(label("structureNoTable"), "Select a table from the sidebar to view structure & DDL.");
    EXPECT_TRUE(findWidget(view.get(), "structureNoTable")->isVisible());
    EXPECT_EQ(button("erModeButton")->text(), "ER Diagram (0)");
}

// ---- the drawing's geometry ----

ERNode box(double x, double y, double width = 200, double height = 120)
{
    // x and y are the top left corner; the columns stay empty, which the edge and column tests
    // rely on.
    ERNode node;
    node.x = x;
    node.y = y;
    node.width = width;
    node.height = height;
    return node;
}

TEST(ERGeometry, EdgesLeaveTheSideFacingTheReferencedBox)
{
    using erGeometry::EdgePath;
    // An edge starts and ends 42 below each box's top and bends halfway between its ends: from x
    // 200 to x 300 it turns at 250. Only a referenced box further right is reached from the right
    // side. With equal x the edge leaves on the left and enters on the right, so a self reference
    // runs straight across its own box, from 40 to 240.
    const struct {
        const char *name;
        ERNode from;
        ERNode to;
        EdgePath path;
    } cases[] = {
        {"referenced on the right", box(0, 0), box(300, 100), {{200, 42}, {250, 42}, {250, 142}, {300, 142}}},
        {"referenced on the left", box(300, 100), box(0, 0), {{300, 142}, {250, 142}, {250, 42}, {200, 42}}},
        {"stacked: left side out, right side in", box(0, 200), box(0, 0), {{0, 242}, {100, 242}, {100, 42}, {200, 42}}},
        {"itself", box(40, 10), box(40, 10), {{40, 52}, {140, 52}, {140, 52}, {240, 52}}},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(erGeometry::edgePath(entry.from, entry.to), entry.path) << entry.name;
    }
}

TEST(ERGeometry, ABoxListsAtMostTwelveColumns)
{
    const struct {
        std::size_t columns;
        std::size_t lines;
    } cases[] = {{0, 0}, {1, 1}, {12, 12}, {13, 12}, {40, 12}};
    for (const auto &entry : cases) {
        ERNode node = box(10, 100);
        node.columns.resize(entry.columns);
        const auto lines = erGeometry::columnLines(node);
        ASSERT_EQ(lines.size(), entry.lines) << entry.columns;
        for (std::size_t index = 0; index < lines.size(); ++index) {
            // Each line points into the node's own column list, so the node must outlive the lines
            // and its columns must not be resized meanwhile.
            EXPECT_EQ(lines[index].column, &node.columns[index]);
            // With the box at y 100, the first line is centred at 146 and the twelfth at 146 + 11
            // * 21 = 377.
            EXPECT_DOUBLE_EQ(lines[index].centreY, 100 + 46 + 21 * static_cast<double>(index));
        }
    }
}

TEST(ERGeometry, TheFrameNeverShrinksBelowItsMinimum)
{
    // The minimum applies after zooming: 640 x 400 at 1.15 is 736 x 460, still below 760 x 480,
    // while 2000 x 1000 at 0.5 keeps its scaled 1000 x 500.
    const struct {
        double width, height, zoom;
        QSizeF frame;
    } cases[] = {
        {640, 400, 1.0, {760, 480}},    {640, 400, 1.15, {760, 480}},    {800, 500, 1.0, {800, 500}},
        {2000, 1000, 0.5, {1000, 500}}, {2000, 1000, 2.0, {4000, 2000}},
    };
    for (const auto &entry : cases) {
        ERDiagramGraph graph;
        graph.canvasWidth = entry.width;
        graph.canvasHeight = entry.height;
        EXPECT_EQ(erGeometry::frameSize(graph, entry.zoom), entry.frame) << entry.width << " x " << entry.zoom;
    }
}

} // namespace
} // namespace vorndb::test
