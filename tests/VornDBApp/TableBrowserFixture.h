#pragma once

// The orders fixture (230 orders with a receipt blob and a key to customers, a view, a keyless table) and
// the steps that drive the Data workspace over it, for SQLite files and the test servers alike.
#include "VornDB/StudioTestSupport.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/StudioSheetPresenter.h"
#include "VornDB/Views/TableBrowserGrid.h"
#include "VornDB/Views/TableDataBrowserView.h"
#include "VornDBApp/GuiApplication.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vorndb::test {

inline constexpr const char *ordersSQLiteScript = R"(
CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT NOT NULL);
INSERT INTO customers VALUES (1, 'Ada'), (2, 'Bora'), (3, 'Cem');
CREATE TABLE orders(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  customer_id INTEGER NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  reference TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'new',
  total_cents INTEGER NOT NULL,
  note TEXT,
  receipt BLOB
);
CREATE UNIQUE INDEX orders_reference ON orders(reference);
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 230)
INSERT INTO orders(id, customer_id, reference, status, total_cents, note, receipt)
SELECT x, 1 + x % 3, printf('R-%04d', x), 'new', x * 100, NULL, CASE WHEN x % 2 = 0 THEN X'00FF10' END FROM n;
CREATE VIEW big_orders AS SELECT id, total_cents FROM orders WHERE total_cents > 20000;
CREATE TABLE audit_log(at TEXT, message TEXT);
INSERT INTO audit_log VALUES ('2026-01-01', 'opened'), ('2026-01-02', 'closed');
)";

// One value of the first row of `sql`, read with the SQLite library itself; "<none>" without a row.
inline std::string sqliteText(const std::filesystem::path &file, const std::string &sql)
{
    sqlite3 *raw = nullptr;
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        return "<unreadable>";
    }
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, sqlite3_close);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return std::string("<error> ") + sqlite3_errmsg(raw);
    }
    std::string value = "<none>";
    if (sqlite3_step(statement) == SQLITE_ROW) {
        const auto *text = sqlite3_column_text(statement, 0);
        value = text != nullptr ? reinterpret_cast<const char *>(text) : "NULL";
    }
    sqlite3_finalize(statement);
    return value;
}

// The widgets' application, made before a view model makes a core one: the first member of a fixture.
struct GuiFirst {
    GuiFirst() { ensureGuiApplication(); }
};

struct TableBrowserFixture {
    GuiFirst guiFirst;

    DBStudioViewModel &model() { return *fixture.model; }

    // Shows the browser once the table's first page is in.
    bool showBrowser(const std::string &table)
    {
        if (!runToCompletion([&](auto done) { model().browser().selectTable(table, std::move(done)); },
                             std::chrono::seconds(30))) {
            ADD_FAILURE() << "the table did not load";
            return false;
        }
        makeView();
        view->resize(1200, 700);
        host.resize(1200, 700);
        // Driven by events sent to the widgets, so nothing here waits for the platform to expose the window.
        view->show(); // a child made after its host showed stays hidden until shown
        host.show();
        QCoreApplication::processEvents();
        return model().browser().tableDataResult().has_value();
    }
    bool openBrowser(const DatabaseConnectionProfile &profile, const std::string &table)
    {
        return fixture.addAndConnect(profile) && showBrowser(table);
    }

    // The view in the host whose window its sheets show over, as the shell's centre is.
    void makeView()
    {
        view = std::make_unique<TableDataBrowserView>(
            model().context(), model().connections(), model().browser(), model().stagedEdits(),
            [this](auto result, auto format, auto &table) { model().exportResult(std::move(result), format, table); },
            sheets, DBVisualStyle::accent(), &host);
    }

    TableBrowserGrid &grid() const { return view->grid(); }
    QWidget *find(const char *name) const { return vorn::test::findWidget(view.get(), name); }
    QAbstractButton *button(const char *name) const
    {
        return vorn::test::findWidget<QAbstractButton>(view.get(), name);
    }
    QString pageLabel() const { return vorn::test::findWidget<QLabel>(view.get(), "tablePageLabel")->text(); }
    bool waitForLabel(const QString &text)
    {
        return waitUntil([&] { return pageLabel() == text && !model().browser().isLoadingTableData(); },
                         std::chrono::seconds(30));
    }
    QString summary() const { return vorn::test::findWidget<QLabel>(view.get(), "stagedChangesSummary")->text(); }

    int columnOf(const std::string &name)
    {
        const auto &columns = model().browser().tableDataResult()->columns;
        for (std::size_t index = 0; index < columns.size(); ++index) {
            if (columns[index].name == name) {
                return static_cast<int>(index);
            }
        }
        return -1;
    }
    QModelIndex cell(int row, const std::string &column)
    {
        return grid().model()->index(row, grid().pageModel().gridColumn(columnOf(column)));
    }
    QString cellText(int row, const std::string &column) { return cell(row, column).data().toString(); }
    void clickHeader(int section) const
    {
        QHeaderView *header = grid().horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    }

    // The open editor of the current cell; a closed one may linger until its deferred deletion, so a
    // search by name could find that one instead.
    QLineEdit *editor() const { return qobject_cast<QLineEdit *>(grid().indexWidget(grid().currentIndex())); }
    // Return on the cell opens its editor; the editor's opening text, or "<closed>".
    QString openEditor(int row, const std::string &column)
    {
        grid().setCurrentIndex(cell(row, column));
        QTest::keyClick(&grid(), Qt::Key_Return);
        QLineEdit *field = grid().isEditing() ? editor() : nullptr;
        return field != nullptr ? field->text() : QStringLiteral("<closed>");
    }
    bool editCell(int row, const std::string &column, const QString &text)
    {
        if (openEditor(row, column) == "<closed>") {
            return false;
        }
        QLineEdit *field = editor();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        return waitUntil([&] { return !grid().isEditing() && cellText(row, column) == text; });
    }
    bool doubleClickOpensNothing(int row, const std::string &column)
    {
        const QModelIndex index = cell(row, column);
        grid().scrollTo(index);
        QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, grid().visualRect(index).center());
        return !grid().isEditing();
    }

    // Return on a binary cell opens no editor but its bytes in the full-value sheet, closed again.
    bool returnShowsBytes(int row, const std::string &column)
    {
        grid().setFocus();
        grid().setCurrentIndex(cell(row, column));
        QTest::keyClick(&grid(), Qt::Key_Return);
        QDialog *sheet = shownDialog("fullValueSheet");
        if (grid().isEditing() || sheet == nullptr) {
            return false;
        }
        vorn::test::click(vorn::test::findWidget(sheet, "closeFullValue"));
        return waitUntil([&] { return sheetGone("fullValueSheet"); });
    }

    // Return on a binary cell: its full-value sheet once the digits are laid out, or null.
    QDialog *openBytes(int row, const std::string &column)
    {
        grid().setFocus();
        grid().setCurrentIndex(cell(row, column));
        QTest::keyClick(&grid(), Qt::Key_Return);
        QDialog *sheet = grid().isEditing() ? nullptr : shownDialog("fullValueSheet");
        if (sheet == nullptr ||
            !waitUntil([&] { return vorn::test::findWidget(sheet, "fullValueText")->isVisible(); })) {
            return nullptr;
        }
        return sheet;
    }
    // Stages `digits` as the bytes of a binary cell from its sheet; false when the sheet did not take them.
    bool stageBytes(int row, const std::string &column, const QString &digits)
    {
        QDialog *sheet = openBytes(row, column);
        if (sheet == nullptr ||
            !waitUntil([&] { return vorn::test::findWidget(sheet, "stageFullValue")->isEnabled(); })) {
            return false;
        }
        vorn::test::findWidget<QPlainTextEdit>(sheet, "fullValueText")->setPlainText(digits);
        vorn::test::click(vorn::test::findWidget(sheet, "stageFullValue"));
        return waitUntil([&] { return sheetGone("fullValueSheet"); });
    }
    bool stageNullBytes(int row, const std::string &column)
    {
        QDialog *sheet = openBytes(row, column);
        if (sheet == nullptr) {
            return false;
        }
        vorn::test::click(vorn::test::findWidget(sheet, "setNullFullValue"));
        return waitUntil([&] { return sheetGone("fullValueSheet"); });
    }

    QDialog *shownDialog(const char *name) const
    {
        QDialog *shown = nullptr;
        waitUntil([&] {
            for (auto *dialog : view->window()->findChildren<QDialog *>(name)) {
                shown = dialog->isVisible() ? dialog : shown;
            }
            return shown != nullptr;
        });
        return shown;
    }
    bool sheetGone(const char *name) const
    {
        for (auto *dialog : view->window()->findChildren<QDialog *>(name)) {
            if (dialog->isVisible()) {
                return false;
            }
        }
        return true;
    }

    StudioFixture fixture;
    QWidget host;
    StudioSheetPresenter sheets{host};
    std::unique_ptr<TableDataBrowserView> view;
};

} // namespace vorndb::test
