/*
 * Exercises the GUI test helpers against real widgets, a real SQLite file and the process's own
 * clock and memory figures. The widget and image tests build a small window or picture and compare
 * what the helpers report with what Qt itself holds. The fixture tests write profiles and a shop
 * database into a temporary folder, then read them back through ConnectionStore and plain sqlite3
 * calls. The stall test runs timers on the GUI thread and puts bounds on the times and the
 * resident peak, with slack in each bound.
 */
#include "support/TestSupport.h"
#include "support/gui/GuiStallProbe.h"
#include "support/gui/GuiTestApplication.h"
#include "support/gui/GuiTestHelpers.h"
#include "support/gui/StudioFixtures.h"

#include "VornDBCore/Store/ConnectionStore.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using vorn::test::TempDir;

namespace {

// Records the paths dropped on it. Qt offers a widget the later drag moves and the drop only after
// it has accepted the drag enter, so the three handlers work as a chain.
class DropTarget : public QLabel {
public:
    QStringList dropped;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) {
            event->acceptProposedAction();
        }
    }
    void dragMoveEvent(QDragMoveEvent *event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent *event) override
    {
        for (const auto &url : event->mimeData()->urls()) {
            // toLocalFile() undoes the URL encoding, so a path with a space comes back as it was
            // given.
            dropped.append(url.toLocalFile());
        }
        event->acceptProposedAction();
    }
};

// Reads the first column of the first row, so the query must yield a row, as an aggregate does
// even over an empty table. It returns a value, which rules out ASSERT: after a failed prepare it
// runs on with a null statement, and the step is then reported too.
std::int64_t count(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW) << sql;
    const auto value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

} // namespace

TEST(GuiTestHelpers, FindClickTypeAndDropFiles)
{
    // Qt needs its application object before the first widget is constructed.
    vorn::test::guiApplication();
    QWidget window;
    // Adding the widgets to this layout makes them children of the window, which deletes them; the
    // plain pointers below own nothing.
    auto *layout = new QVBoxLayout(&window);
    // The ampersand marks the keyboard mnemonic and stays in the button's text, yet the lookup by
    // "Open" below has to match.
    auto *button = new QPushButton(QStringLiteral("&Open"));
    button->setObjectName(QStringLiteral("openButton"));
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("nameField"));
    auto *target = new DropTarget;
    target->setAcceptDrops(true);
    layout->addWidget(button);
    layout->addWidget(edit);
    layout->addWidget(target);
    ASSERT_TRUE(vorn::test::showAndWait(window));

    EXPECT_EQ(vorn::test::findWidget<QPushButton>(&window, QStringLiteral("openButton")), button);
    // Name and type must both fit: this name exists, but on a button, so asking for a line edit
    // gives null.
    EXPECT_EQ(vorn::test::findWidget<QLineEdit>(&window, QStringLiteral("openButton")), nullptr);
    EXPECT_EQ(vorn::test::findButton(&window, QStringLiteral("Open")), button);

    QSignalSpy clicks(button, &QPushButton::clicked);
    vorn::test::click(button);
    EXPECT_EQ(clicks.count(), 1);

    vorn::test::type(edit, QStringLiteral("shop İ"));
    EXPECT_EQ(edit->text(), QStringLiteral("shop İ"));
    EXPECT_EQ(vorn::test::findByText(&window, QStringLiteral("shop İ")), edit);

    EXPECT_TRUE(vorn::test::dropFiles(target, {QStringLiteral("/tmp/a b.sqlite"), QStringLiteral("/tmp/c.sql")}));
    EXPECT_EQ(target->dropped, (QStringList{QStringLiteral("/tmp/a b.sqlite"), QStringLiteral("/tmp/c.sql")}));
    // The button never turned on accepting drops, so the helper has to report the refusal.
    EXPECT_FALSE(vorn::test::dropFiles(button, {QStringLiteral("/tmp/c.sql")}));
}

TEST(GuiTestHelpers, ImageProblemNamesBlankImages)
{
    QImage plain(8, 8, QImage::Format_ARGB32);
    plain.fill(Qt::blue);
    EXPECT_EQ(vorn::test::imageProblem(QImage()), "null image");
    EXPECT_EQ(vorn::test::imageProblem(plain), "one colour");
    // Qt::blue is (0, 0, 255). One step in one channel of the very last pixel must count as a
    // second colour, so neither sampling nor a tolerance would pass.
    plain.setPixel(7, 7, qRgb(0, 0, 254));
    EXPECT_EQ(vorn::test::imageProblem(plain), "");
}

TEST(StudioFixtures, SevenProfilesCoverEveryEngineAndEnvironmentAndSurviveTheStore)
{
    const auto profiles = vorn::test::studioFixtureProfiles();
    ASSERT_EQ(profiles.size(), 7U);
    std::set<vorndb::DatabaseEngine> engines;
    std::set<vorndb::EnvironmentTag> environments;
    std::set<vorndb::UUID> ids;
    for (const auto &profile : profiles) {
        engines.insert(profile.engine);
        environments.insert(profile.environment);
        ids.insert(profile.id);
    }
    // Sets drop duplicates, so equal sizes mean that every engine and every environment occurs at
    // least once. An enum value added without a fixture for it fails here.
    EXPECT_EQ(engines.size(), vorndb::allDatabaseEngines().size());
    EXPECT_EQ(environments.size(), vorndb::allEnvironmentTags().size());
    EXPECT_EQ(ids.size(), profiles.size());
    EXPECT_EQ(vorn::test::studioFixtureProfiles(), profiles); // fixed, not random

    TempDir folder;
    vorn::test::writeStudioFixtureProfiles(folder.path() / "store");
    vorndb::ConnectionStore store(folder.path() / "store");
    EXPECT_EQ(store.loadConnections(), profiles);
}

TEST(StudioFixtures, ShopDatabaseHoldsRelatedRowsJsonAndBlobs)
{
    TempDir folder;
    const auto file = folder.path() / "shop.sqlite";
    vorn::test::createShopDatabase(file);
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    // Declared after the folder, so the database is closed before the folder object is destroyed.
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, sqlite3_close);
    const auto rows = count(db.get(), "SELECT (SELECT count(*) FROM customers) + (SELECT count(*) FROM products) + "
                                      "(SELECT count(*) FROM orders) + (SELECT count(*) FROM order_items)");
    EXPECT_GE(rows, 35);
    EXPECT_LE(rows, 50);
    // Without a declared foreign key the violation check on the next line would find nothing and
    // prove nothing.
    EXPECT_GT(count(db.get(), "SELECT count(*) FROM pragma_foreign_key_list('orders')"), 0);
    EXPECT_EQ(count(db.get(), "SELECT count(*) FROM pragma_foreign_key_check"), 0);
    EXPECT_EQ(count(db.get(), "SELECT count(*) FROM orders WHERE details IS NOT NULL AND NOT json_valid(details)"), 0);
    // Guards the line above, which would also pass if all details were NULL.
    EXPECT_GT(count(db.get(), "SELECT count(*) FROM orders WHERE json_type(details) = 'object'"), 0);
    EXPECT_GT(count(db.get(), "SELECT count(*) FROM products WHERE typeof(thumbnail) = 'blob'"), 0);
}

// A handler that blocks shows as the stall it is; a quiet loop shows none; a peak held once is seen
// until reset.
TEST(GuiStallProbe, SeesABlockedGuiThreadAndThePeakOfOneAction)
{
    vorn::test::guiApplication();
    using namespace std::chrono_literals;
    vorn::test::GuiStallProbe probe;
    bool done = false;
    const auto blocked = probe.measure(
        [&] {
            // The timer makes the block happen inside the event loop, after the starting action
            // has returned.
            QTimer::singleShot(20, [&] {
                std::this_thread::sleep_for(300ms);
                done = true;
            });
        },
        [&] { return done; });
    // The bound sits 20 ms under the 300 ms sleep to leave room for timer granularity.
    EXPECT_GE(blocked, 280ms);
    // Work on the thread counts in full however busy the machine is: 300 ms of this thread's own time.
    done = false;
    const auto busy = probe.measure(
        [&] {
            QTimer::singleShot(20, [&] {
                // CPU time of this thread stands still while other processes hold the processor,
                // so the loop lasts at least 300 ms of real time.
                const auto used = [] {
                    timespec now{};
                    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
                    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
                };
                const auto from = used();
                while (used() - from < 300ms) {
                }
                done = true;
            });
        },
        [&] { return done; });
    EXPECT_GE(busy, 280ms);
    // The predicate reads this flag by reference; left true, it would report the action as
    // finished from the start.
    done = false;
    // Waits as long as the blocked case did, but with the loop idle: waiting alone must not count
    // as a stall.
    const auto quiet = probe.measure([&] { QTimer::singleShot(300, [&] { done = true; }); }, [&] { return done; });
    EXPECT_LT(quiet, 200ms);

    vorn::test::resetPeakResident();
    const long before = vorn::test::peakResidentKiB();
    {
        std::vector<char> held(64 << 20, 'x'); // touched, so resident
        // The peak is in KiB: 60 << 10 is 60 MiB, 4 MiB less than the 64 MiB held.
        EXPECT_GE(vorn::test::peakResidentKiB(), before + (60 << 10));
    }
    // Has to come after the scope has freed the buffer, or the new peak would start with it
    // included.
    vorn::test::resetPeakResident();
    EXPECT_LT(vorn::test::peakResidentKiB(), before + (60 << 10));
}
