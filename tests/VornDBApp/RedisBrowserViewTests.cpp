// The Redis workspace over the real view model, against the Redis server of scripts/services.
#include "VornDB/StudioTestSupport.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/ByteFaithfulDocument.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/RedisBrowserLists.h"
#include "VornDB/Views/RedisBrowserView.h"
#include "VornDB/Views/SafetyConfirmationSheet.h"
#include "VornDB/Views/StudioSheetPresenter.h"
#include "VornDBApp/GuiApplication.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "support/gui/GuiStallProbe.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;
using vorn::test::findWidget;

// The fallback stands in for an unset variable. One that is set to an empty string is returned as
// it is.
std::string envOr(const char *name, const std::string &fallback = {})
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

// The studio window's root view connected to a database of the test server that no other test uses,
// emptied before and after.
class RedisBrowserTest : public ::testing::Test {
protected:
    // Connects twice to the same database: `direct` prepares and checks data behind the browser's
    // back, and the view is what the test drives. A skip or a failed assertion in here leaves only
    // this function, so each test wraps the call in ASSERT_NO_FATAL_FAILURE and then asks
    // IsSkipped().
    void start(std::int64_t database, bool readOnly = false, EnvironmentTag environment = EnvironmentTag::local)
    {
        ensureGuiApplication();
        // Checked before any client or view is made, so a skipped test reaches TearDown with both
        // pointers still null.
        if (std::getenv("REDIS_PORT") == nullptr) {
            GTEST_SKIP() << "no Redis test server (scripts/services)";
        }
        profile.id = UUID::random();
        profile.name = "Cache";
        profile.engine = DatabaseEngine::redis;
        profile.host = envOr("REDIS_HOST", "127.0.0.1");
        profile.port = std::stoll(envOr("REDIS_PORT"));
        profile.redisDBIndex = database;
        profile.readOnly = readOnly;
        profile.environment = environment;
        direct = std::make_unique<RedisClient>(profile.host, profile.port, false, 10);
        direct->connect();
        direct->auth(std::nullopt, envOr("REDIS_PASSWORD"));
        direct->select(database);
        // FLUSHDB empties the selected database and no other. This is why each test passes a
        // database number of its own; sharing one would let two tests running at once delete each
        // other's keys.
        direct->sendCommand({"FLUSHDB"});

        view = std::make_unique<MainDBStudioView>(model(), DBVisualStyle::accent());
        view->resize(1360, 860);
        view->show();
        // Key presses and focus checks need a window that is shown and active, so both states are
        // awaited before a test starts to type.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        // The profile is stored with its password first, because connect() below hands over the
        // profile alone.
        ASSERT_TRUE(saveWithPassword(model(), profile, envOr("REDIS_PASSWORD")));
        ASSERT_TRUE(connect());
    }
    void TearDown() override
    {
        // The view refers to the model and goes first, then the connections are shut down, and the
        // database is emptied last, when the browser can no longer write to it. After a skip there
        // is no direct client to empty it with.
        view.reset();
        model().connections().prepareForTermination();
        if (direct) {
            direct->sendCommand({"FLUSHDB"});
        }
    }

    // The callback also arrives for a connection that failed, so its arrival is not enough: the
    // active connection has to be this profile's.
    bool connect()
    {
        return runToCompletion([&](auto done) { model().connections().connect(profile, std::move(done)); }, 30s) &&
               model().connections().activeConnectionID() == profile.id;
    }
    DBStudioViewModel &model() { return *fixture.model; }
    // Null whenever the centre of the window shows something other than the Redis browser, such as
    // the SQL workspace or no connection.
    RedisBrowserView *browser() const { return qobject_cast<RedisBrowserView *>(view->centreView()); }
    // Searches the centre view as it is now. Switching the workspace or reconnecting can put
    // another browser there, so pointers taken earlier must be looked up again afterwards. Sheets
    // are searched through their own dialog instead.
    template <typename Widget = QWidget> Widget *find(const char *name) const
    {
        return findWidget<Widget>(view->centreView(), name);
    }
    // Looked up on each call and not kept, so the helpers built on it work on the browser that is
    // placed at that moment.
    QListView *keyList() const { return find<QListView>("redisKeyList"); }
    QAbstractButton *button(const char *name) const { return find<QAbstractButton>(name); }

    // Waits until no scan or inspection is under way and the condition holds.
    bool settle(const std::function<bool()> &condition = [] { return true; })
    {
        // The condition is evaluated only while nothing is loading, so it sees finished results. A
        // call without a condition just waits for the work under way to end. After fifteen seconds
        // the answer is false.
        return waitUntil([&] { return !model().redis().isLoadingRedis() && condition(); }, 15s);
    }
    // Gives the keys as the list displays them, in the list's order. A very long key is displayed
    // shortened, so this is not always the key's full name.
    std::vector<std::string> listed() const
    {
        std::vector<std::string> keys;
        const auto *list = keyList()->model();
        for (int row = 0; row < list->rowCount(); ++row) {
            keys.push_back(list->index(row, 0).data().toString().toStdString());
        }
        return keys;
    }
    // Matches the displayed text and gives an invalid index when no row has it, which callers test
    // with isValid().
    QModelIndex rowOf(const std::string &key) const
    {
        const auto *list = keyList()->model();
        for (int row = 0; row < list->rowCount(); ++row) {
            if (list->index(row, 0).data().toString().toStdString() == key) {
                return list->index(row, 0);
            }
        }
        return {};
    }
    // Asks the model's own selected role and not the view's current index, since the highlight
    // follows the inspected key while the current index moves with the arrow keys.
    std::vector<std::string> highlighted() const
    {
        std::vector<std::string> keys;
        const auto *list = keyList()->model();
        for (int row = 0; row < list->rowCount(); ++row) {
            if (list->index(row, 0).data(RedisKeyListModel::selectedRole).toBool()) {
                keys.push_back(list->index(row, 0).data().toString().toStdString());
            }
        }
        return keys;
    }
    // A click on the key's row, then the inspection's answer.
    bool inspect(const std::string &key)
    {
        // A key that is not listed fails here at once instead of after a long wait.
        const QModelIndex index = rowOf(key);
        if (!index.isValid()) {
            return false;
        }
        // A row outside the viewport cannot be hit by a click, so it is scrolled into view before
        // its rectangle is taken.
        keyList()->scrollTo(index);
        QTest::mouseClick(keyList()->viewport(), Qt::LeftButton, {}, keyList()->visualRect(index).center());
        // The key is compared because the detail of the previously inspected key may still be
        // there when the click returns.
        return settle([&] {
            const auto &detail = model().redis().selectedRedisDetail();
            return detail && detail->key == key;
        });
    }
    void scan(const QString &pattern)
    {
        // Replaces the pattern and starts the scan with Return. It does not wait for the result,
        // so callers follow it with settle() and the number of keys they expect.
        auto *field = find<QLineEdit>("redisPatternField");
        field->selectAll();
        vorn::test::type(field, pattern);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Waits for the next toast and gives its text.
    std::string nextToast(const std::function<void()> &action)
    {
        // The spy is set up before the action, so a toast raised during the click itself is
        // counted too.
        QSignalSpy toasts(&model().context(), &StudioContext::toastChanged);
        action();
        // Settling after the toast lets the reload that follows a write finish, so callers can
        // compare the fields and the server straight away. A timeout comes back as "(no toast)",
        // which then fails the caller's comparison with both texts shown.
        if (!waitUntil([&] { return !toasts.isEmpty() && model().context().toastMessage(); }, 15s) || !settle()) {
            return "(no toast)";
        }
        return *model().context().toastMessage();
    }
    std::string get(const std::string &key)
    {
        // A missing key reads as "(nil)", which keeps it apart from a key that holds an empty
        // string.
        return direct->sendCommand({"GET", key}).stringValue().value_or("(nil)");
    }
    // Redis answers -1 for a key without an expiry and -2 for a missing key; -99 stands for a
    // reply that is no integer.
    std::int64_t ttl(const std::string &key) { return direct->sendCommand({"TTL", key}).intValue().value_or(-99); }
    std::int64_t exists(const std::string &key) { return direct->sendCommand({"EXISTS", key}).intValue().value_or(-1); }
    // The stored bytes as they are, not repaired into UTF-8.
    std::string bytes(const std::string &key)
    {
        // Takes the bulk string out of the reply directly, as binary values have to be compared
        // byte for byte. Any other kind of reply gives a text that no stored value in these tests
        // equals.
        const RESPValue reply = direct->sendCommand({"GET", key});
        const auto *bulk = std::get_if<RESPValue::BulkString>(&reply.storage());
        return bulk != nullptr ? bulk->bytes : "(not a string)";
    }
    std::string type(const std::string &key) { return direct->sendCommand({"TYPE", key}).stringValue().value_or(""); }
    // The console's exchanges as they read, newest first, a blank line after each.
    QString transcriptText() const
    {
        // The rows are joined from the model's display text. As the newest exchange comes first, a
        // test can wait for its own command with startsWith().
        QString text;
        const auto *rows = find<QListView>("redisTranscript")->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            text += rows->index(row, 0).data().toString() + "\n\n";
        }
        return text;
    }

    // The widgets' application, made before the fixture would make a core one.
    struct WithGuiApplication {
        // Members are built in the order they are declared and destroyed in reverse. This one has
        // to stay above the fixture, and the view has to stay below it so that the view is gone
        // before the model.
        WithGuiApplication() { ensureGuiApplication(); }
    } gui;
    StudioFixture fixture;
    DatabaseConnectionProfile profile;
    std::unique_ptr<RedisClient> direct;
    std::unique_ptr<MainDBStudioView> view;
};

// The empty list's text stands inside the list's inner margin, clear of its top edge.
TEST_F(RedisBrowserTest, TheEmptyListsTextKeepsClearOfTheTopEdge)
{
    // The start() call is wrapped because an ASSERT inside a helper does not end the test by
    // itself; a skip does not either, hence the check after it.
    ASSERT_NO_FATAL_FAILURE(start(35));
    if (IsSkipped()) {
        return;
    }
    auto *empty = find<QLabel>("redisEmptyKeys");
    ASSERT_TRUE(empty->isVisible());
    // Showing the window may leave layout work queued. It is delivered here so that the rectangles
    // below are the final ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Where QLabel draws its text: inside its contents margins and its own margin.
    const int inset = empty->margin();
    const QRect text = empty->contentsRect()
                           .adjusted(inset, inset, -inset, -inset)
                           .translated(empty->mapTo(find("redisKeyListPane"), QPoint()));
    // Both edges are checked against the same spacing, in the coordinates of the pane around the
    // list.
    EXPECT_GE(text.top(), vorn::VornGlassMetrics::spacing4xl);
    EXPECT_GE(text.left(), vorn::VornGlassMetrics::spacing4xl);
}

TEST_F(RedisBrowserTest, ListsEachTypeNarrowsByPatternInspectsAndDeletes)
{
    ASSERT_NO_FATAL_FAILURE(start(45));
    if (IsSkipped()) {
        return;
    }
    direct->sendCommand({"SET", "user:name", "Ada"});
    direct->sendCommand({"HSET", "user:1", "name", "Ada", "lang", "en"});
    direct->sendCommand({"RPUSH", "queue", "one", "two", "three"});
    direct->sendCommand({"SADD", "tags", "b", "a", "c"});
    direct->sendCommand({"ZADD", "board", "2", "bob", "1.5", "amy"});
    direct->sendCommand({"XADD", "events", "1-1", "kind", "login"});
    // One second short of a day: 86,399 / 3600 is just under 24, so the row reads "23h". The label
    // does not change within the few seconds the test takes, so it can be compared exactly.
    direct->sendCommand({"EXPIRE", "user:1", "86399"});
    ASSERT_NE(browser(), nullptr);
    // The keys were written after the browser had connected, so it still shows the empty database
    // it found.
    EXPECT_EQ(find<QLabel>("redisEmptyKeys")->text(), "No keys found for pattern.");
    EXPECT_TRUE(find("redisEmptyKeys")->isVisible());
    EXPECT_EQ(find<QLabel>("redisInspectorPlaceholder")->text(), "Select a Redis key to inspect or edit its value.");

    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return listed().size() == 6; }));
    EXPECT_FALSE(find("redisEmptyKeys")->isVisible());
    // "∞" stands for a key without an expiry; just the hash was given one.
    const std::map<std::string, std::pair<QString, QString>> rows{
        {"user:name", {"string", "∞"}}, {"user:1", {"hash", "23h"}}, {"queue", {"list", "∞"}},
        {"tags", {"set", "∞"}},         {"board", {"zset", "∞"}},    {"events", {"stream", "∞"}}};
    for (const auto &[key, row] : rows) {
        const QModelIndex index = rowOf(key);
        ASSERT_TRUE(index.isValid()) << key;
        EXPECT_EQ(index.data(RedisKeyListModel::typeRole).toString(), row.first) << key;
        EXPECT_EQ(index.data(RedisKeyListModel::ttlRole).toString(), row.second) << key;
    }

    scan("user:*");
    ASSERT_TRUE(settle([&] { return listed().size() == 2; }));
    // The server returns keys in no promised order, so the names are compared as a set.
    const auto narrowed = listed();
    EXPECT_EQ(std::set<std::string>(narrowed.begin(), narrowed.end()), (std::set<std::string>{"user:name", "user:1"}));
    // A blank pattern lists the whole database again instead of matching names made of spaces.
    scan("   ");
    ASSERT_TRUE(settle([&] { return listed().size() == 6; }));

    // A row is highlighted at once; the inspector follows when the answer comes.
    ASSERT_TRUE(inspect("user:1"));
    EXPECT_EQ(highlighted(), std::vector<std::string>{"user:1"});
    EXPECT_EQ(find<QLabel>("redisDetailKey")->text(), "user:1");
    EXPECT_TRUE(find<QLabel>("redisDetailTTL")->text().startsWith("TTL: "));
    auto *hash = find<QListView>("redisHashView");
    ASSERT_TRUE(hash->isVisible());
    // The fields are expected in the order HSET gave them, name before lang.
    ASSERT_EQ(hash->model()->rowCount(), 2);
    EXPECT_EQ(hash->model()->index(0, 0).data(RedisHashModel::fieldRole).toString(), "name");
    EXPECT_EQ(hash->model()->index(0, 0).data(RedisHashModel::valueRole).toString(), "Ada");
    EXPECT_EQ(hash->model()->index(1, 0).data(RedisHashModel::fieldRole).toString(), "lang");

    // A list keeps its order, a set is sorted (b, a, c becomes a, b, c), and a sorted set goes by
    // score with the score in brackets, so amy at 1.5 precedes bob at 2. A stream is named but its
    // entries are not shown.
    const std::pair<const char *, const char *> previews[] = {
        {"queue", "one\ntwo\nthree"}, {"tags", "a\nb\nc"}, {"board", "amy (1.5)\nbob (2)"}, {"events", "(stream)"}};
    for (const auto &[key, preview] : previews) {
        ASSERT_TRUE(inspect(key)) << key;
        auto *raw = find<QPlainTextEdit>("redisRawPreview");
        EXPECT_TRUE(raw->isVisible()) << key;
        EXPECT_TRUE(raw->isReadOnly());
        EXPECT_EQ(raw->toPlainText(), preview) << key;
        EXPECT_EQ(find<QLabel>("redisDetailTTL")->text(), "TTL: ∞") << key;
    }
    // Tab walks the toolbar, the list, the inspector and the console in that order.
    {
        std::vector<std::string> chain;
        QWidget *field = find("redisPatternField");
        field->setFocus();
        // The stream inspected last leaves the delete button and the raw preview in the chain.
        // Eight steps cover one pass over the expected names, so the walk ends even if Tab goes
        // round in a circle or focus is lost.
        for (int step = 0; step < 8 && QApplication::focusWidget() != nullptr; ++step) {
            chain.push_back(QApplication::focusWidget()->objectName().toStdString());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(chain, (std::vector<std::string>{"redisPatternField", "redisScanButton", "redisNewKeyButton",
                                                   "redisKeyList", "redisDeleteButton", "redisRawPreview",
                                                   "redisConsoleInput", "redisConsoleSend"}));
    }
    // Arrows move through the rows and Return inspects.
    keyList()->setFocus();
    // Moving the current index does not inspect anything yet; the Return after it does. The wait
    // can read the detail directly because a key has been inspected before.
    keyList()->setCurrentIndex(rowOf("user:name"));
    QTest::keyClick(keyList(), Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return model().redis().selectedRedisDetail()->key == "user:name"; }));
    EXPECT_TRUE(find("redisValueEditor")->isVisible());
    EXPECT_EQ(find<QPlainTextEdit>("redisValueEditor")->toPlainText(), "Ada");

    // Trash deletes the inspected key at once.
    ASSERT_TRUE(inspect("queue"));
    ASSERT_TRUE(button("redisDeleteButton")->isVisible());
    // The deletion is followed through: the key is gone from the server, the inspector returns to
    // its placeholder, and both the highlight and the row disappear without another scan.
    EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisDeleteButton")); }), "Deleted key 'queue'");
    EXPECT_EQ(exists("queue"), 0);
    EXPECT_EQ(find<QStackedWidget>("redisInspector")->currentWidget()->objectName(), "redisInspectorPlaceholder");
    EXPECT_TRUE(highlighted().empty());
    EXPECT_FALSE(rowOf("queue").isValid());

    // A scan stops at 250 keys; the list scrolls through them.
    std::vector<std::string> many{"MSET"};
    for (int i = 0; i < 1000; ++i) {
        many.push_back("bulk:" + std::to_string(i));
        many.push_back("v");
    }
    // A single MSET writes the thousand pairs, which together with the five keys left makes 1005,
    // well over the 250 the list takes in one scan.
    direct->sendCommand(many);
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return listed().size() == 250; }));
    keyList()->scrollToBottom();
    // A maximum above zero proves that the rows overflow the viewport; without it the next
    // comparison would hold for a list that cannot scroll.
    EXPECT_GT(keyList()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(keyList()->verticalScrollBar()->value(), keyList()->verticalScrollBar()->maximum());
}

// The pattern, the keys and the console's unsent line are the connection's: the next connection lists its
// own keys under every pattern, and no line typed for the previous one is a Send away on it.
TEST_F(RedisBrowserTest, TheNextConnectionStartsWithItsOwnKeysAndAnEmptyConsole)
{
    ASSERT_NO_FATAL_FAILURE(start(29));
    if (IsSkipped()) {
        return;
    }
    direct->sendCommand({"SET", "user:1", "Ada"});
    scan("user:*");
    ASSERT_TRUE(settle([&] { return listed() == std::vector<std::string>{"user:1"}; }));
    ASSERT_TRUE(inspect("user:1"));
    // The line is typed and not sent. Carried over to the next connection, a single click on Send
    // would empty the wrong database.
    vorn::test::type(find<QLineEdit>("redisConsoleInput"), "flushdb");

    // The copy gets an id of its own, which makes it a separate connection to the same server, on
    // database 30.
    DatabaseConnectionProfile next = profile;
    next.id = UUID::random();
    next.name = "Queue";
    next.redisDBIndex = 30;
    // The direct client stays on database 29, where TearDown needs it, so database 30 gets a
    // client of its own.
    RedisClient other(profile.host, profile.port, false, 10);
    other.connect();
    other.auth(std::nullopt, envOr("REDIS_PASSWORD"));
    other.select(30);
    other.sendCommand({"FLUSHDB"});
    other.sendCommand({"MSET", "job:1", "a", "job:2", "b"});
    ASSERT_TRUE(saveWithPassword(model(), next, envOr("REDIS_PASSWORD")));
    // connect() works on the member, so the new profile has to be put there first.
    profile = next;
    const bool connected = connect();
    // Emptied before the assertion: a failed ASSERT would leave the test here, and TearDown clears
    // database 29 but not 30.
    other.sendCommand({"FLUSHDB"});
    ASSERT_TRUE(connected);

    ASSERT_NE(browser(), nullptr);
    EXPECT_EQ(find<QLineEdit>("redisPatternField")->text(), "*");
    // The field and the model are checked separately, since a cleared field over a stale pattern
    // would still scan for the old keys.
    EXPECT_EQ(model().redis().redisScanPattern(), "*");
    EXPECT_TRUE(find<QLineEdit>("redisConsoleInput")->text().isEmpty());
    EXPECT_TRUE(model().redis().redisRawCommandInput().empty());
    EXPECT_FALSE(model().redis().selectedRedisDetail().has_value());
    EXPECT_TRUE(settle());
    auto keys = listed();
    // Sorted because the order of a scan is the server's.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"job:1", "job:2"}));
    EXPECT_FALSE(find("redisEmptyKeys")->isVisible());
}

TEST_F(RedisBrowserTest, SavesAStringWithItsTTLAndKeepsTheValueAcrossWorkspaces)
{
    ASSERT_NO_FATAL_FAILURE(start(1));
    if (IsSkipped()) {
        return;
    }
    direct->sendCommand({"SET", "k", "old"});
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return listed().size() == 1; }));
    ASSERT_TRUE(inspect("k"));
    auto *editor = find<QPlainTextEdit>("redisValueEditor");
    auto *ttlField = find<QLineEdit>("redisTTLField");
    EXPECT_EQ(editor->toPlainText(), "old");
    // A key without an expiry leaves the field empty, and the placeholder says that a value is
    // optional.
    EXPECT_EQ(ttlField->text(), "");
    EXPECT_EQ(ttlField->placeholderText(), "optional");
    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(ttlField->placeholderText(), QString::fromUtf8("opsiyonel"));
    model().context().setLanguage(vorn::VornLanguage::en);

    // A rescan that finds the key as it was leaves unsaved typing alone; a changed key replaces it.
    editor->moveCursor(QTextCursor::End);
    vorn::test::type(editor, " draft");
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(editor->toPlainText(), "old draft");
    direct->sendCommand({"SET", "k", "older"});
    vorn::test::click(button("redisScanButton"));
    // The wait is for the text itself, as the rescan first has to notice that the stored value
    // differs and then refill the editor.
    ASSERT_TRUE(settle([&] { return editor->toPlainText() == "older"; }));

    editor->selectAll();
    vorn::test::type(editor, "new");
    // The spaces show that the field is trimmed before it is read.
    vorn::test::type(ttlField, " 60 ");
    EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisSaveButton")); }), "Saved key 'k'");
    EXPECT_EQ(get("k"), "new");
    // A few seconds may pass between the save and the question, so the TTL is checked as a range
    // below the 60 that was set.
    EXPECT_GE(ttl("k"), 55);
    EXPECT_LE(ttl("k"), 60);
    // The new detail fills the fields again.
    EXPECT_EQ(editor->toPlainText(), "new");
    EXPECT_GE(ttlField->text().toInt(), 55);

    // A positive whole number becomes the expiry, so " 120 " gives at most 120. Everything else
    // saves the value with no expiry, which the server reports as -1; that includes "0", "-5" and
    // a number too large for 64 bits.
    const struct {
        const char *text;
        std::int64_t low, high; // the TTL the server reports
    } ttls[] = {{" 120 ", 115, 120}, {"+30", 25, 30}, {"abc", -1, -1}, {"1.5", -1, -1},
                {"10s", -1, -1},     {"-5", -1, -1},  {"0", -1, -1},   {"12345678901234567890", -1, -1}};
    for (const auto &c : ttls) {
        // Read again after the other client's change: a save checks the expiry the user saw.
        direct->sendCommand({"EXPIRE", "k", "1000"});
        vorn::test::click(button("redisScanButton"));
        // The earlier rows leave at most 120 seconds, so a TTL above 900 can come only from the
        // 1000 just set. Saving before this read has arrived would be refused as a change by
        // another client.
        ASSERT_TRUE(settle([&] { return model().redis().selectedRedisDetail()->ttlSeconds > 900; })) << c.text;
        ttlField->selectAll();
        vorn::test::type(ttlField, c.text);
        EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisSaveButton")); }), "Saved key 'k'") << c.text;
        EXPECT_GE(ttl("k"), c.low) << c.text;
        EXPECT_LE(ttl("k"), c.high) << c.text;
        // Whatever the TTL field holds, the value has to survive the save.
        EXPECT_EQ(get("k"), "new") << c.text;
    }

    // Away and back: the placed browser shows the inspected key, so Save keeps it as it is.
    direct->sendCommand({"EXPIRE", "k", "500"});
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return model().redis().selectedRedisDetail()->ttlSeconds > 400; }));
    // Leaving the workspace takes the browser away, so the editor and the TTL field are looked up
    // again afterwards instead of using the pointers from above.
    model().context().setWorkspaceMode(WorkspaceMode::sql);
    EXPECT_EQ(browser(), nullptr);
    model().context().setWorkspaceMode(WorkspaceMode::redis);
    ASSERT_NE(browser(), nullptr);
    EXPECT_EQ(find<QPlainTextEdit>("redisValueEditor")->toPlainText(), "new");
    EXPECT_GT(find<QLineEdit>("redisTTLField")->text().toInt(), 400);
    EXPECT_EQ(highlighted(), std::vector<std::string>{"k"});
    // Nothing was typed since the return, so this save shows that the refilled fields write back
    // the same value and do not drop the expiry.
    EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisSaveButton")); }), "Saved key 'k'");
    EXPECT_EQ(get("k"), "new");
    EXPECT_GT(ttl("k"), 400);

    // Read-only: no write controls, the editor still takes typing, the console refuses writes.
    model().connections().disconnectCurrent();
    profile.readOnly = true;
    ASSERT_TRUE(saveWithPassword(model(), profile, envOr("REDIS_PASSWORD")));
    ASSERT_TRUE(connect());
    ASSERT_NE(browser(), nullptr);
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return listed().size() == 1; }));
    ASSERT_TRUE(inspect("k"));
    EXPECT_FALSE(button("redisNewKeyButton")->isVisible());
    EXPECT_FALSE(button("redisDeleteButton")->isVisible());
    EXPECT_FALSE(find("redisTTLRow")->isVisible());
    EXPECT_FALSE(button("redisSaveButton")->isVisible());
    editor = find<QPlainTextEdit>("redisValueEditor");
    // The editor stays open for typing, but with the save button hidden nothing typed here has a
    // way to the server.
    EXPECT_FALSE(editor->isReadOnly());
    editor->moveCursor(QTextCursor::End);
    vorn::test::type(editor, "!");
    EXPECT_EQ(editor->toPlainText(), "new!");
    auto *console = find<QLineEdit>("redisConsoleInput");
    vorn::test::type(console, "SET x 1");
    QTest::keyClick(console, Qt::Key_Return);
    // A refusal is an exchange too: it is written to the transcript with its reason, while the
    // line stays in the field and the key is not created.
    ASSERT_TRUE(settle([&] { return !model().redis().redisRawCommandOutput().empty(); }));
    EXPECT_TRUE(transcriptText().startsWith("> SET x 1\n(error) This connection is set to Read-Only mode."));
    EXPECT_EQ(console->text(), "SET x 1");
    EXPECT_EQ(exists("x"), 0);
    model().context().setLanguage(vorn::VornLanguage::tr);
    console->selectAll();
    vorn::test::type(console, "DEL k");
    vorn::test::click(button("redisConsoleSend"));
    // The transcript already holds the refused SET, so the wait is for the new command at its top
    // and not for any output.
    ASSERT_TRUE(settle([&] { return transcriptText().startsWith("> DEL k\n"); }));
    EXPECT_TRUE(transcriptText().startsWith("> DEL k\n(error) Bu bağlantı Salt Okunur (Read-Only) modda."));
    EXPECT_EQ(get("k"), "new");
}

TEST_F(RedisBrowserTest, ConsoleAndNewKeySheetInTurkishAndEnglish)
{
    ASSERT_NO_FATAL_FAILURE(start(2));
    if (IsSkipped()) {
        return;
    }
    direct->sendCommand({"SET", "k", "v"});
    auto *console = find<QLineEdit>("redisConsoleInput");
    auto *transcriptBox = find("redisTranscriptBox");
    // The transcript takes no room until a first exchange exists.
    EXPECT_FALSE(transcriptBox->isVisible());
    EXPECT_EQ(console->placeholderText(), "Run raw command (e.g. SET hello \"world\" EX 60, INFO server)");

    vorn::test::type(console, "INFO server");
    vorn::test::click(button("redisConsoleSend"));
    // An accepted line is cleared from the field, which makes the empty field the sign that the
    // reply has landed.
    ASSERT_TRUE(settle([&] { return console->text().isEmpty(); }));
    EXPECT_TRUE(transcriptBox->isVisible());
    EXPECT_EQ(transcriptBox->height(), RedisBrowserView::transcriptHeight);
    EXPECT_EQ(find<QListView>("redisTranscript")->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(transcriptText().startsWith("> INFO server\n"));
    EXPECT_TRUE(transcriptText().contains("redis_version:"));

    // The key holds a string, so the server itself answers a hash command with WRONGTYPE. The
    // connection is fine and the earlier exchange stays below the new one.
    vorn::test::type(console, "HGET k f");
    QTest::keyClick(console, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return transcriptText().startsWith("> HGET k f\n"); }));
    EXPECT_TRUE(transcriptText().startsWith("> HGET k f\n(error) WRONGTYPE"));
    EXPECT_TRUE(transcriptText().contains("> INFO server\n"));
    EXPECT_EQ(console->text(), "HGET k f"); // kept, to be corrected
    const QString before = transcriptText();
    console->selectAll();
    // A blank line is not sent, so the transcript has to be the same as before the key press.
    vorn::test::type(console, "   ");
    QTest::keyClick(console, Qt::Key_Return);
    EXPECT_TRUE(settle());
    EXPECT_EQ(transcriptText(), before);

    // The same browser re-labels itself in Turkish.
    model().context().setLanguage(vorn::VornLanguage::tr);
    // The texts are read straight after the switch, on the widgets that are already there; SCAN is
    // the command's name and reads the same in both languages.
    EXPECT_EQ(button("redisConsoleSend")->text(), "Gönder");
    EXPECT_EQ(button("redisNewKeyButton")->text(), "Yeni Anahtar");
    EXPECT_EQ(button("redisScanButton")->text(), "SCAN");
    EXPECT_EQ(console->placeholderText(), "Ham komut çalıştır (örn. SET hello \"world\" EX 60, INFO server)");
    EXPECT_EQ(find<QLabel>("redisInspectorPlaceholder")->text(),
              "Değerini görmek veya düzenlemek için bir Redis anahtarı seçin.");
    EXPECT_EQ(find<QLabel>("redisEmptyKeys")->text(), "Desenle eşleşen anahtar bulunamadı.");

    // New Key: Return in the name field, a blank name and Escape create nothing.
    vorn::test::click(button("redisNewKeyButton"));
    QDialog *sheet = browser()->newKeySheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->size(), QSize(RedisBrowserView::newKeySheetWidth, RedisBrowserView::newKeySheetHeight));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The sheet is registered with the window's presenter as well as with the browser, so both
    // have to name the same dialog.
    EXPECT_EQ(view->sheets().currentSheet(), sheet); // the window's sheet, one at a time with the others
    EXPECT_EQ(sheet->objectName(), "redisNewKeySheet");
    EXPECT_EQ(findWidget<QLabel>(sheet, "redisNewKeyTitle")->text(), "Yeni Redis String Anahtarı");
    EXPECT_EQ(findWidget<QAbstractButton>(sheet, "redisNewKeyCancel")->text(), "Vazgeç");
    EXPECT_EQ(findWidget<QAbstractButton>(sheet, "redisNewKeyCreate")->text(), "Oluştur");
    auto *name = findWidget<QLineEdit>(sheet, "redisNewKeyName");
    auto *value = findWidget<QPlainTextEdit>(sheet, "redisNewKeyValue");
    EXPECT_EQ(name->placeholderText(), "key:name");
    // The spaces around the name are dropped on creation, while the value is stored exactly as
    // typed, including the line feed that Return adds to it.
    vorn::test::type(name, " k2 ");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(browser()->newKeySheet(), sheet);
    vorn::test::type(value, "a b");
    QTest::keyClick(value, Qt::Key_Return);
    EXPECT_EQ(value->toPlainText(), "a b\n");
    EXPECT_EQ(exists("k2"), 0);
    EXPECT_EQ(nextToast([&] { vorn::test::click(findWidget<QWidget>(sheet, "redisNewKeyCreate")); }),
              "'k2' anahtarı kaydedildi");
    EXPECT_EQ(browser()->newKeySheet(), nullptr);
    EXPECT_EQ(get("k2"), "a b\n");
    // The sheet has no TTL given to it here, so the new key has no expiry. It is inspected at
    // once, as the selected detail shows.
    EXPECT_EQ(ttl("k2"), -1);
    EXPECT_EQ(model().redis().selectedRedisDetail()->key, "k2");

    vorn::test::click(button("redisNewKeyButton"));
    sheet = browser()->newKeySheet();
    ASSERT_NE(sheet, nullptr);
    name = findWidget<QLineEdit>(sheet, "redisNewKeyName");
    EXPECT_EQ(name->text(), ""); // reopened empty
    EXPECT_EQ(findWidget<QPlainTextEdit>(sheet, "redisNewKeyValue")->toPlainText(), "");
    vorn::test::type(name, "   ");
    // Spaces alone count as no name, so Create leaves the sheet up for the user to correct.
    vorn::test::click(findWidget<QWidget>(sheet, "redisNewKeyCreate"));
    EXPECT_EQ(browser()->newKeySheet(), sheet); // stays open
    name->selectAll();
    vorn::test::type(name, "k3");
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(browser()->newKeySheet(), nullptr);
    // The flag is checked beside the dialog because Escape closes the dialog without passing
    // through the Cancel button, and the two could drift apart.
    EXPECT_FALSE(browser()->uiState().showNewKeySheet());
    EXPECT_TRUE(settle());
    EXPECT_EQ(exists("k3"), 0);

    vorn::test::click(button("redisNewKeyButton"));
    ASSERT_NE(browser()->newKeySheet(), nullptr);
    vorn::test::type(findWidget<QLineEdit>(browser()->newKeySheet(), "redisNewKeyName"), "k4");
    vorn::test::click(findWidget<QWidget>(browser()->newKeySheet(), "redisNewKeyCancel"));
    EXPECT_EQ(browser()->newKeySheet(), nullptr);
    EXPECT_EQ(exists("k4"), 0);
    // The window's own close lowers the flag too.
    vorn::test::click(button("redisNewKeyButton"));
    ASSERT_NE(browser()->newKeySheet(), nullptr);
    browser()->newKeySheet()->close();
    EXPECT_EQ(browser()->newKeySheet(), nullptr);
    EXPECT_FALSE(browser()->uiState().showNewKeySheet());

    // The sheet leaves with its browser, and a browser placed again starts without it.
    vorn::test::click(button("redisNewKeyButton"));
    // The QPointer shows whether the dialog was really destroyed and not merely hidden.
    const QPointer<QDialog> left = browser()->newKeySheet();
    ASSERT_NE(left, nullptr);
    model().connections().disconnectCurrent();
    // The browser is deleted through a posted event, which is delivered here by hand because no
    // event loop runs between these lines. The sheet has to go along with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the browser goes
    EXPECT_TRUE(left.isNull());
    EXPECT_EQ(view->sheets().currentSheet(), nullptr);
    ASSERT_TRUE(connect());
    ASSERT_NE(browser(), nullptr);
    // Had the flag outlived the old browser, the sheet would be open again on the new connection.
    EXPECT_EQ(browser()->newKeySheet(), nullptr);
    EXPECT_EQ(view->sheets().currentSheet(), nullptr);
}

// The value editor's document, edited as a keystroke or a paste edits it: only the bytes edited change.
TEST(RedisValueEditor, ChangesOnlyWhatWasTyped)
{
    // The document needs no server and no window, but Qt's text classes want the GUI application
    // in place.
    ensureGuiApplication();
    // Positions count UTF-16 units. In "a\r\nb\r\n" the editor sees a, break, b, break, so 4 is
    // the end; the emoji takes two units, so 2 are removed. Where each stored break is CR LF a
    // typed one becomes CR LF, while in the mixed third case it stays a plain line feed.
    const struct {
        const char *stored;
        int position; // in the editor's text, where CR LF is one line break
        int removed;
        const char *typed;
        const char *written;
    } cases[] = {
        {"a\r\nb\r\n", 4, 0, "!", "a\r\nb\r\n!"},
        {"a\r\nb", 2, 0, "X\n", "a\r\nX\r\nb"}, // a line typed anew ends as the others do
        {"a\nb\r\nc", 5, 0, "\nd", "a\nb\r\nc\nd"},
        {"a\u00a0b", 3, 0, "c", "a\u00a0bc"},
        {"x\u2028y", 0, 0, "Z", "Zx\u2028y"},
        {"caf\u00e9", 3, 1, "\u00e8", "caf\u00e8"},
        {"\U0001F600\r\n", 0, 2, "\U0001F601", "\U0001F601\r\n"},
        {"abc", 0, 3, "", ""},
        {"", 0, 0, "new", "new"},
    };
    for (const auto &c : cases) {
        // The size limit is set as high as it goes, so no case is affected by a cut.
        ByteFaithfulDocument document(ByteFaithfulDocument::TypedLineBreak::crlfWhereAllAre, {},
                                      std::numeric_limits<std::size_t>::max());
        document.load(c.stored, 0);
        QTextCursor cursor(document.document());
        cursor.setPosition(c.position);
        // Keeping the anchor selects the units to be removed, and insertText() then replaces the
        // selection in a single edit, as typing over a selection does. With nothing to remove it
        // is a plain insertion.
        cursor.setPosition(c.position + c.removed, QTextCursor::KeepAnchor);
        cursor.insertText(QString::fromUtf8(c.typed));
        // The result is compared with the document's bytes and not with its plain text, in which
        // Qt has already turned no-break spaces and line separators into ordinary ones.
        EXPECT_EQ(document.bytes(), c.written) << c.stored << " -> " << c.typed;
    }
}

TEST_F(RedisBrowserTest, ATTLOnlySaveKeepsEveryByteAndAnEditWritesWhatWasTyped)
{
    ASSERT_NO_FATAL_FAILURE(start(16));
    if (IsSkipped()) {
        return;
    }
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // The byte 8b cannot follow 1f in valid UTF-8, so the value counts as binary.
    const std::string gzipHeader("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00", 17);
    // Each of these would be altered by a round trip through a plain text editor: CR LF, the
    // no-break space, the line separator U+2028, and bytes that are not text at all.
    const std::map<std::string, std::string> values{
        {"crlf", "line one\r\nline two\r\n"}, {"nbsp", "a\u00a0b"}, {"separator", "x\u2028y"}, {"gzip", gzipHeader}};
    for (const auto &[key, value] : values) {
        direct->sendCommand({"SET", key, value});
    }
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return listed().size() == values.size(); }));
    auto *editor = find<QPlainTextEdit>("redisValueEditor");
    auto *ttlField = find<QLineEdit>("redisTTLField");
    for (const auto &[key, value] : values) {
        ASSERT_TRUE(inspect(key)) << key;
        // Just the TTL is touched, so the save must not write the editor's version of the value.
        ttlField->selectAll();
        vorn::test::type(ttlField, "100");
        EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisSaveButton")); }), "Saved key '" + key + "'");
        // Compared as raw bytes, since a text reading of the reply could hide the very change this
        // looks for.
        EXPECT_EQ(bytes(key), value) << key;
        EXPECT_GE(ttl(key), 90) << key;
    }

    // Bytes that are not text are shown as such and cannot be typed over.
    ASSERT_TRUE(inspect("gzip"));
    EXPECT_TRUE(find("redisBinaryNotice")->isVisible());
    EXPECT_EQ(find<QLabel>("redisBinaryNotice")->text(),
              "Binary value (17 bytes, not UTF-8): shown in hexadecimal, not editable as text.");
    EXPECT_TRUE(editor->isReadOnly());
    // Offsets, the bytes in hexadecimal and, beside them, the bytes that are printable ASCII.
    EXPECT_EQ(editor->toPlainText(), "00000000  1f 8b 08 00 00 00 00 00 00 03 cb 48 cd c9 c9 07  |...........H....|\n"
                                     "00000010  00" +
                                         QString(45, QLatin1Char(' ')) + "  |.|");
    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(find<QLabel>("redisBinaryNotice")->text(),
              "İkili değer (17 bayt, UTF-8 değil): onaltılık gösterilir, metin olarak düzenlenemez.");
    model().context().setLanguage(vorn::VornLanguage::en);
    ttlField->selectAll();
    QTest::keyClick(ttlField, Qt::Key_Delete); // an emptied field: no expiry
    EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisSaveButton")); }), "Saved key 'gzip'");
    EXPECT_EQ(bytes("gzip"), gzipHeader);
    // The loop above gave this key 100 seconds, so -1 shows that the emptied field removed an
    // expiry and that a binary value can still have its TTL changed.
    EXPECT_EQ(ttl("gzip"), -1);

    // Typing changes what was typed and keeps the rest, CR LF included.
    ASSERT_TRUE(inspect("crlf"));
    EXPECT_FALSE(find("redisBinaryNotice")->isVisible());
    EXPECT_FALSE(editor->isReadOnly());
    // The cursor goes to the empty line after the last CR LF, so the word lands behind both line
    // ends and neither may change.
    editor->moveCursor(QTextCursor::End);
    vorn::test::type(editor, "three");
    EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisSaveButton")); }), "Saved key 'crlf'");
    EXPECT_EQ(bytes("crlf"), "line one\r\nline two\r\nthree");
    ASSERT_TRUE(inspect("nbsp"));
    editor->moveCursor(QTextCursor::End);
    vorn::test::type(editor, "c");
    EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisSaveButton")); }), "Saved key 'nbsp'");
    EXPECT_EQ(bytes("nbsp"), "a\u00a0bc");

    // A TTL-only save of a key deleted meanwhile does not bring it back.
    ASSERT_TRUE(inspect("separator"));
    // Deleted through the other client after the inspection, so the browser still believes that
    // the key exists when Save is clicked.
    direct->sendCommand({"DEL", "separator"});
    EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisSaveButton")); }),
              "The key 'separator' no longer exists; nothing was saved.");
    EXPECT_EQ(exists("separator"), 0);
}

TEST_F(RedisBrowserTest, NewKeyWithATakenNameSaysSoAndReplacesOnlyWhenAsked)
{
    ASSERT_NO_FATAL_FAILURE(start(17));
    if (IsSkipped()) {
        return;
    }
    // The taken name belongs to a set, so writing a string over it would change the type and lose
    // the members as well.
    direct->sendCommand({"SADD", "tags", "a", "b"});
    vorn::test::click(button("redisNewKeyButton"));
    QDialog *sheet = browser()->newKeySheet();
    ASSERT_NE(sheet, nullptr);
    vorn::test::type(findWidget<QLineEdit>(sheet, "redisNewKeyName"), "tags");
    vorn::test::type(findWidget<QPlainTextEdit>(sheet, "redisNewKeyValue"), "v");
    auto *conflict = findWidget<QLabel>(sheet, "redisNewKeyConflict");
    ASSERT_NE(conflict, nullptr);
    EXPECT_FALSE(conflict->isVisible());
    vorn::test::click(findWidget<QWidget>(sheet, "redisNewKeyCreate"));
    // Whether the name is taken is learnt from the server, so the notice appears some time after
    // the click.
    ASSERT_TRUE(waitUntil([&] { return conflict->isVisible(); }, 15s));
    EXPECT_EQ(browser()->newKeySheet(), sheet); // still up, with the name and value typed
    EXPECT_EQ(conflict->text(), "A key named 'tags' already exists (set). Replace it, or choose another name.");
    EXPECT_EQ(type("tags"), "set");
    // Both members are still there, so the refused Create wrote nothing.
    EXPECT_EQ(direct->sendCommand({"SCARD", "tags"}).intValue(), 2);
    auto *replace = findWidget<QAbstractButton>(sheet, "redisNewKeyReplace");
    ASSERT_TRUE(replace->isVisible());
    model().context().setLanguage(vorn::VornLanguage::tr);
    // Create is clicked again so that the refusal is made anew in Turkish. The English notice
    // starts with "A key named", so waiting for a text that starts with 'tags' tells the two
    // apart.
    vorn::test::click(findWidget<QWidget>(sheet, "redisNewKeyCreate"));
    ASSERT_TRUE(waitUntil([&] { return conflict->text().startsWith("'tags'"); }, 15s));
    EXPECT_EQ(conflict->text(), "'tags' adında bir anahtar zaten var (set). Değiştirin ya da başka bir ad seçin.");
    EXPECT_EQ(replace->text(), "Değiştir");
    model().context().setLanguage(vorn::VornLanguage::en);

    // Another name drops the notice; the taken one again, then Replace, writes over it.
    auto *name = findWidget<QLineEdit>(sheet, "redisNewKeyName");
    name->end(false); // the refused Create may have left the name selected
    // The name becomes "tags2", for which the old notice would be untrue, so the notice and the
    // Replace button both go at once. Backspace restores "tags", but the question is put again
    // only by another Create.
    vorn::test::type(name, "2");
    EXPECT_FALSE(conflict->isVisible());
    EXPECT_FALSE(replace->isVisible());
    QTest::keyClick(name, Qt::Key_Backspace);
    vorn::test::click(findWidget<QWidget>(sheet, "redisNewKeyCreate"));
    ASSERT_TRUE(waitUntil([&] { return replace->isVisible(); }, 15s));
    // Replace is the user's explicit word: the same name and value now go through, and the set
    // becomes a string.
    EXPECT_EQ(nextToast([&] { vorn::test::click(replace); }), "Saved key 'tags'");
    EXPECT_EQ(browser()->newKeySheet(), nullptr);
    EXPECT_EQ(type("tags"), "string");
    EXPECT_EQ(get("tags"), "v");

    // A free name is created at once.
    vorn::test::click(button("redisNewKeyButton"));
    ASSERT_NE(browser()->newKeySheet(), nullptr);
    vorn::test::type(findWidget<QLineEdit>(browser()->newKeySheet(), "redisNewKeyName"), "fresh");
    EXPECT_EQ(nextToast([&] { vorn::test::click(findWidget<QWidget>(browser()->newKeySheet(), "redisNewKeyCreate")); }),
              "Saved key 'fresh'");
    EXPECT_EQ(browser()->newKeySheet(), nullptr);
    // No value was typed, so an empty string is stored. A key that had not been created would read
    // "(nil)".
    EXPECT_EQ(get("fresh"), "");
}

TEST_F(RedisBrowserTest, FlushDBInTheConsoleOfAProductionConnectionMeetsTheSafetyGuard)
{
    ASSERT_NO_FATAL_FAILURE(start(18, false, EnvironmentTag::production));
    if (IsSkipped()) {
        return;
    }
    direct->sendCommand({"MSET", "a", "1", "b", "2"});
    auto *console = find<QLineEdit>("redisConsoleInput");
    // Looks the sheet up on each call, as it comes and goes during the test. The result is null
    // both when no sheet is up and when the sheet is of another kind.
    const auto guard = [&]() -> SafetyConfirmationSheet * {
        QDialog *sheet = view->sheets().currentSheet();
        return sheet != nullptr ? sheet->findChild<SafetyConfirmationSheet *>() : nullptr;
    };
    vorn::test::type(console, "FLUSHDB");
    QTest::keyClick(console, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return guard() != nullptr; }, 15s));
    EXPECT_EQ(guard()->shown().text, "FLUSHDB");
    EXPECT_EQ(guard()->shown().environment, EnvironmentTag::production);
    // Counted through the direct client while the question is still open: nothing may be sent
    // before the answer.
    EXPECT_EQ(direct->dbSize(), 2);
    vorn::test::click(guard()->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return guard() == nullptr; }, 15s));
    EXPECT_TRUE(settle());
    EXPECT_EQ(direct->dbSize(), 2);
    EXPECT_EQ(console->text(), "FLUSHDB"); // kept, as a refused line is
    // A cancelled command leaves no exchange in the transcript, unlike a refused one on a
    // read-only connection.
    EXPECT_EQ(model().redis().redisRawCommandOutput(), "");

    // Confirmed, it runs as the console runs it.
    vorn::test::click(button("redisConsoleSend"));
    ASSERT_TRUE(waitUntil([&] { return guard() != nullptr; }, 15s));
    vorn::test::click(guard()->executeButton());
    ASSERT_TRUE(settle([&] { return console->text().isEmpty(); }));
    EXPECT_EQ(direct->dbSize(), 0);
    EXPECT_TRUE(transcriptText().startsWith("> FLUSHDB\nOK"));
    // What the rating leaves alone runs at once.
    vorn::test::type(console, "DBSIZE");
    QTest::keyClick(console, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return console->text().isEmpty(); }));
    // The cleared field shows that the command already ran, and no sheet was needed for it even on
    // a production connection.
    EXPECT_EQ(guard(), nullptr);
    EXPECT_TRUE(transcriptText().startsWith("> DBSIZE\n(integer) 0"));
}

// A second real client changes the inspected key before the user's write: nothing is written, the typed
// text stays until the user chooses, and the current value is offered.
TEST_F(RedisBrowserTest, AWriteOverAKeyAnotherClientChangedIsRefusedAndOffersItsValue)
{
    ASSERT_NO_FATAL_FAILURE(start(32));
    if (IsSkipped()) {
        return;
    }
    direct->sendCommand({"SET", "user:1", "ada"});
    direct->sendCommand({"HSET", "user:2", "name", "grace"});
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return listed().size() == 2; }));
    auto *editor = find<QPlainTextEdit>("redisValueEditor");
    auto *ttlField = find<QLineEdit>("redisTTLField");

    // Save: refused, the typed text kept, the other value offered, loaded on the user's word.
    ASSERT_TRUE(inspect("user:1"));
    // The browser still holds "ada" as the value it read, so the save that follows starts from a
    // stale copy.
    direct->sendCommand({"SET", "user:1", "changed-by-other"});
    editor->selectAll();
    vorn::test::type(editor, "renamed-1");
    EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisSaveButton")); }),
              "The key 'user:1' changed since you read it; nothing was saved.");
    EXPECT_EQ(get("user:1"), "changed-by-other");
    EXPECT_EQ(editor->toPlainText(), "renamed-1");
    auto *panel = find("redisWriteConflict");
    ASSERT_NE(panel, nullptr);
    // The panel, this field and the editor belong to the same browser for the whole test, so the
    // pointers stay good; the message is read afresh on each use.
    auto *current = find<QPlainTextEdit>("redisWriteConflictCurrent");
    const auto message = [&] { return find<QLabel>("redisWriteConflictMessage")->text(); };
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(message().startsWith("Another client changed this key after you read it. Nothing was saved"));
    EXPECT_EQ(current->toPlainText(), "changed-by-other");
    // Loading gives up the typed text: the editor takes the other client's value, which then
    // counts as the one the user has read.
    vorn::test::click(button("redisWriteConflictLoad"));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(editor->toPlainText(), "changed-by-other");

    // A TTL change alone is refused alike; keeping the edits lets a further save replace what was shown.
    direct->sendCommand({"SET", "user:1", "second-other"});
    ttlField->selectAll();
    vorn::test::type(ttlField, "500");
    EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisSaveButton")); }),
              "The key 'user:1' changed since you read it; nothing was saved.");
    // The refused save wrote neither part: the key has no expiry and keeps the other client's
    // value.
    EXPECT_EQ(ttl("user:1"), -1);
    EXPECT_EQ(current->toPlainText(), "second-other");
    // Keeping closes the offer without touching the fields. The editor therefore still shows
    // "changed-by-other", although the server holds "second-other".
    vorn::test::click(button("redisWriteConflictKeep"));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(ttlField->text(), "500");
    EXPECT_EQ(editor->toPlainText(), "changed-by-other");
    // Only the TTL was edited: it goes onto the value the offer showed.
    EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisSaveButton")); }), "Saved key 'user:1'");
    // The value was not edited, so the stale text in the editor is not written back. The 500
    // seconds go onto "second-other", and the editor is then refilled with it.
    EXPECT_EQ(get("user:1"), "second-other");
    EXPECT_GT(ttl("user:1"), 400);
    EXPECT_EQ(editor->toPlainText(), "second-other");

    // Delete of a hash, in Turkish: refused, the key kept, its new field shown.
    model().context().setLanguage(vorn::VornLanguage::tr);
    ASSERT_TRUE(inspect("user:2"));
    // The number of fields stays the same and just the content differs, so a check by size would
    // miss this change.
    direct->sendCommand({"HSET", "user:2", "name", "changed-by-other"});
    EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisDeleteButton")); }),
              "'user:2' anahtarı siz okuduktan sonra değişti; hiçbir şey silinmedi.");
    EXPECT_EQ(exists("user:2"), 1);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(message().startsWith("Bu anahtar siz okuduktan sonra başka bir istemci tarafından değiştirildi."));
    EXPECT_EQ(current->toPlainText(), "name: changed-by-other");
    EXPECT_EQ(button("redisWriteConflictLoad")->text(), "Güncel Değeri Yükle");
    vorn::test::click(button("redisWriteConflictLoad"));
    // Once the current entries are loaded, they are what the user has seen, and the same Delete is
    // accepted.
    EXPECT_EQ(model().redis().selectedRedisDetail()->hashEntries,
              (std::vector<RedisHashEntry>{{"name", "changed-by-other"}}));
    EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisDeleteButton")); }), "'user:2' silindi");
    EXPECT_EQ(exists("user:2"), 0);
}

// The expiry is part of what the user saw: another client's change of it refuses a save as a change of the
// value does, and a save that leaves the TTL field as it was filled keeps the key's expiry to the millisecond.
TEST_F(RedisBrowserTest, ASaveNeitherDropsNorOverwritesAnExpiryAnotherClientSet)
{
    ASSERT_NO_FATAL_FAILURE(start(34));
    if (IsSkipped()) {
        return;
    }
    auto *editor = find<QPlainTextEdit>("redisValueEditor");
    auto *ttlField = find<QLineEdit>("redisTTLField");
    // PEXPIRETIME gives the moment of expiry as an absolute time in milliseconds. Unlike a TTL it
    // does not run down while the test works, so two readings can be compared for equality. A key
    // without an expiry gives -1.
    const auto expiresAt = [&](const std::string &key) {
        return direct->sendCommand({"PEXPIRETIME", key}).intValue().value_or(-99);
    };
    // The first three cases set, move and remove the expiry between reading and saving, and all
    // must be refused. The last two have no other client and must keep the expiry, whether or not
    // the value was edited.
    const struct {
        const char *name;
        std::optional<int> before;            // the key's TTL when the user reads it
        std::vector<std::string> otherClient; // run between reading and saving ({} for none)
        const char *value;                    // typed over the value (nullptr: left as it is)
        const char *ttl;                      // typed over the TTL field (nullptr: left as it is)
        bool saved;
    } cases[] = {
        {"an expiry set meanwhile, then a new value",
         std::nullopt,
         {"EXPIRE", "user:12", "5000"},
         "edited",
         nullptr,
         false},
        {"an expiry moved meanwhile, then a TTL change", 3000, {"EXPIRE", "user:12", "6000"}, nullptr, "100", false},
        {"an expiry removed meanwhile, then a new value", 3000, {"PERSIST", "user:12"}, "edited", nullptr, false},
        {"a new value alone", 3000, {}, "edited", nullptr, true},
        {"nothing edited", 3000, {}, nullptr, nullptr, true},
    };
    for (const auto &c : cases) {
        // A plain SET also discards an old expiry, so each case starts from the same key whatever
        // the one before it left.
        direct->sendCommand({"SET", "user:12", "ada"});
        if (c.before) {
            direct->sendCommand({"EXPIRE", "user:12", std::to_string(*c.before)});
        }
        vorn::test::click(button("redisScanButton"));
        ASSERT_TRUE(settle([&] { return listed().size() == 1; })) << c.name;
        ASSERT_TRUE(inspect("user:12")) << c.name;
        // Waits until the fields show this round's key: the value is back to "ada", and an expiry
        // is present exactly when the case set one. A detail from the previous case would make the
        // later refusal meaningless.
        ASSERT_TRUE(settle([&] {
            const auto &detail = model().redis().selectedRedisDetail();
            return editor->toPlainText() == "ada" && (detail->ttlSeconds > 0) == c.before.has_value();
        })) << c.name;
        if (!c.otherClient.empty()) {
            direct->sendCommand(c.otherClient);
        }
        // Taken after the other client's command, so it is that client's expiry which must survive
        // the refused save.
        const std::int64_t expiryBefore = expiresAt("user:12");
        if (c.value != nullptr) {
            editor->selectAll();
            vorn::test::type(editor, c.value);
        }
        if (c.ttl != nullptr) {
            ttlField->selectAll();
            vorn::test::type(ttlField, c.ttl);
        }
        const std::string toast = nextToast([&] { vorn::test::click(button("redisSaveButton")); });
        if (!c.saved) {
            EXPECT_EQ(toast, "The key 'user:12' changed since you read it; nothing was saved.") << c.name;
            EXPECT_EQ(get("user:12"), "ada") << c.name;
            EXPECT_EQ(expiresAt("user:12"), expiryBefore) << c.name;
            // The offer shows the expiry the key has now; loading it fills the TTL field with it.
            ASSERT_TRUE(find("redisWriteConflict")->isVisible()) << c.name;
            const auto *offeredLabel = find<QLabel>("redisWriteConflictCurrentLabel");
            ASSERT_NE(offeredLabel, nullptr) << c.name;
            const QString offered = offeredLabel->text();
            // Read after the offer was made, so it can be lower than the offered number but not
            // higher.
            const std::int64_t left = ttl("user:12");
            // The text before the number is 24 characters long and "s):" closes it, so "Now on the
            // server (TTL: 4999s):" gives 4999.
            EXPECT_TRUE(left == -1 ? offered == "Now on the server (TTL: ∞):"
                                   : offered.startsWith("Now on the server (TTL: ") && offered.endsWith("s):") &&
                                         offered.mid(24).chopped(3).toLongLong() >= left)
                << c.name << ": " << offered.toStdString();
            vorn::test::click(button("redisWriteConflictLoad"));
            EXPECT_EQ(ttlField->text().isEmpty(), left == -1) << c.name;
            // Without an expiry the field is empty and converts to 0, which still meets the bound
            // of -1; the check above tells the two cases apart.
            EXPECT_GE(ttlField->text().toLongLong(), left) << c.name;
        } else {
            EXPECT_EQ(toast, "Saved key 'user:12'") << c.name;
            EXPECT_EQ(get("user:12"), c.value != nullptr ? c.value : "ada") << c.name;
            EXPECT_EQ(expiresAt("user:12"), expiryBefore) << c.name;
        }
        direct->sendCommand({"DEL", "user:12"});
    }
}

// "Always confirm writes & DDL on Production": each write of the inspector asks first; Cancel sends nothing.
TEST_F(RedisBrowserTest, EachWriteOnAProductionConnectionAsksFirst)
{
    ASSERT_NO_FATAL_FAILURE(start(33, false, EnvironmentTag::production));
    if (IsSkipped()) {
        return;
    }
    // The test rests on this setting being on, so it is stated here and a changed default is named
    // as the cause.
    ASSERT_TRUE(model().context().settings().alwaysConfirmProd);
    direct->sendCommand({"SET", "user:1", "ada"});
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return listed().size() == 1; }));
    ASSERT_TRUE(inspect("user:1"));
    auto *editor = find<QPlainTextEdit>("redisValueEditor");
    auto *ttlField = find<QLineEdit>("redisTTLField");
    const auto guard = [&]() -> SafetyConfirmationSheet * {
        QDialog *sheet = view->sheets().currentSheet();
        return sheet != nullptr ? sheet->findChild<SafetyConfirmationSheet *>() : nullptr;
    };
    // The sheet shows the command about to be sent. A new value with an untouched TTL keeps the
    // expiry with KEEPTTL. In the second case the value is typed back to "ada", so nothing but the
    // expiry differs and EXPIRE is enough.
    const struct {
        const char *name;
        std::function<void()> prepare;
        const char *button;
        std::string shown;
    } writes[] = {
        {"save",
         [&] {
             editor->selectAll();
             vorn::test::type(editor, "renamed-1");
         },
         "redisSaveButton", "SET user:1 renamed-1 KEEPTTL"},
        {"ttl",
         [&] {
             editor->selectAll();
             vorn::test::type(editor, "ada");
             ttlField->selectAll();
             vorn::test::type(ttlField, "500");
         },
         "redisSaveButton", "EXPIRE user:1 500"},
        {"delete", [] {}, "redisDeleteButton", "DEL user:1"},
    };
    for (const auto &write : writes) {
        write.prepare();
        vorn::test::click(button(write.button));
        ASSERT_TRUE(waitUntil([&] { return guard() != nullptr; }, 15s))
            << write.name << ": " << model().context().toastMessage().value_or("") << " / " << get("user:1");
        EXPECT_EQ(guard()->shown().text, write.shown) << write.name;
        EXPECT_EQ(guard()->shown().environment, EnvironmentTag::production);
        vorn::test::click(guard()->cancelButton());
        ASSERT_TRUE(waitUntil([&] { return guard() == nullptr; }, 15s));
        ASSERT_TRUE(settle());
        // After each Cancel the key has its first value and no expiry, so the next case starts
        // from the same state on the server. The typed text remains, which is why "ttl" types the
        // value back.
        EXPECT_EQ(get("user:1"), "ada") << write.name;
        EXPECT_EQ(ttl("user:1"), -1) << write.name;
    }
    // Cancelled, the typed text is still there; confirmed, it is written.
    editor->selectAll();
    vorn::test::type(editor, "renamed-1");
    vorn::test::click(button("redisSaveButton"));
    ASSERT_TRUE(waitUntil([&] { return guard() != nullptr; }, 15s));
    // Checked while the question is still up, so asking does not disturb the editor.
    EXPECT_EQ(editor->toPlainText(), "renamed-1");
    EXPECT_EQ(nextToast([&] { vorn::test::click(guard()->executeButton()); }), "Saved key 'user:1'");
    EXPECT_EQ(get("user:1"), "renamed-1");

    // A confirmation does not let a write past a change made while the question was up.
    vorn::test::click(button("redisDeleteButton"));
    ASSERT_TRUE(waitUntil([&] { return guard() != nullptr; }, 15s));
    // The sheet is open and the key has been read already, so this change falls between the
    // question and the answer. The check against it has to be made at the write, not when the
    // sheet is opened.
    direct->sendCommand({"SET", "user:1", "changed-by-other"});
    EXPECT_EQ(nextToast([&] { vorn::test::click(guard()->executeButton()); }),
              "The key 'user:1' changed since you read it; nothing was deleted.");
    EXPECT_EQ(get("user:1"), "changed-by-other");
}

TEST_F(RedisBrowserTest, APatternScanThatStopsAtItsLimitSaysSoAndScansOn)
{
    ASSERT_NO_FATAL_FAILURE(start(19));
    if (IsSkipped()) {
        return;
    }
    // More keys than twenty SCAN steps of the browser's count visit, eleven of them matching.
    std::vector<std::string> fill{"MSET"};
    for (int i = 0; i < 8000; ++i) {
        fill.push_back("fill:" + std::to_string(i));
        fill.push_back("v");
    }
    for (int i = 0; i < 11; ++i) {
        fill.push_back("needle:" + std::to_string(i));
        fill.push_back("v");
    }
    // Written in one command, 8011 keys in all. The matching ones can lie anywhere in the server's
    // own order.
    direct->sendCommand(fill);
    scan("needle:*");
    ASSERT_TRUE(settle([&] { return model().redis().redisScanStoppedEarly(); }));
    auto *notice = find("redisScanNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(find<QLabel>("redisScanNoticeText")->text(),
              "The scan stopped before the end of the database; more keys may match.");
    EXPECT_EQ(button("redisScanOnButton")->text(), "Scan On");
    // Whether the scanned part holds a match depends on how the server has spread the keys, so
    // this text is checked only when the list came out empty.
    if (listed().empty()) {
        EXPECT_EQ(find<QLabel>("redisEmptyKeys")->text(), "No matching keys in the part scanned so far.");
    }
    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(find<QLabel>("redisScanNoticeText")->text(),
              "Tarama veritabanının sonuna varmadan durdu; eşleşen başka anahtarlar olabilir.");
    EXPECT_EQ(button("redisScanOnButton")->text(), "Taramayı Sürdür");
    if (listed().empty()) {
        EXPECT_EQ(find<QLabel>("redisEmptyKeys")->text(), "Şimdiye kadar taranan kısımda eşleşen anahtar yok.");
    }
    model().context().setLanguage(vorn::VornLanguage::en);

    // Scanning on from where it stopped finds the rest, each key once, and then says nothing more.
    for (int step = 0; step < 10 && model().redis().redisScanStoppedEarly(); ++step) {
        vorn::test::click(button("redisScanOnButton"));
        ASSERT_TRUE(settle());
    }
    EXPECT_FALSE(model().redis().redisScanStoppedEarly());
    EXPECT_FALSE(notice->isVisible());
    auto found = listed();
    // The server may return a key more than once during a scan. Eleven distinct names in a list of
    // eleven show that nothing is missing and nothing is repeated.
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()).size(), 11U);
    EXPECT_EQ(found.size(), 11U);
}

TEST_F(RedisBrowserTest, AHashValueIsSelectableText)
{
    ASSERT_NO_FATAL_FAILURE(start(20));
    if (IsSkipped()) {
        return;
    }
    direct->sendCommand({"HSET", "user", "name", "Ada Lovelace", "lang", "en"});
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return listed().size() == 1; }));
    ASSERT_TRUE(inspect("user"));
    auto *hash = find<QListView>("redisHashView");
    const QRect row = hash->visualRect(hash->model()->index(0, 0));
    // The click lands near the right end of the row, where the value is drawn, and the field with
    // the selectable text is looked up after it.
    QTest::mouseClick(hash->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 20, row.center().y()));
    auto *value = findWidget<QLineEdit>(hash, "redisHashValueText");
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->isVisible());
    EXPECT_TRUE(value->isReadOnly());
    EXPECT_EQ(value->text(), "Ada Lovelace");
    value->setFocus();
    // "Ada " is four characters long, so position 4 with length 8 covers "Lovelace".
    value->setSelection(4, 8);
    QTest::keyClick(value, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Lovelace");
    QTest::keyClick(value, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(value->selectedText(), "Ada Lovelace");
    // Typing changes nothing.
    QTest::keyClicks(value, "x");
    EXPECT_EQ(value->text(), "Ada Lovelace");
    EXPECT_EQ(direct->sendCommand({"HGET", "user", "name"}).stringValue(), "Ada Lovelace");
}

// Text of `bytes` bytes in lines of 60 characters, some of two bytes, ending in `tail`.
std::string longText(std::size_t bytes, const std::string &tail)
{
    // Whole lines are added while they and the tail still fit, and the rest is filled with
    // single-byte letters. The result has exactly the size asked for, and no character is split.
    // The size must be at least that of the tail.
    const std::string line = "Yüz kırk karakterlik bir satır değil, altmış baytlık bir satır\n";
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() + line.size() + tail.size() <= bytes) {
        text += line;
    }
    text.append(bytes - text.size() - tail.size(), 'x');
    return text + tail;
}

// What the process grew to at its peak during an action, in MiB, over what it held before.
struct PeakGrowth {
    long before = 0;
    PeakGrowth()
    {
        // The peak belongs to the whole process and is reset here, so an object is made right
        // before the action it measures, and a second one would disturb a first still in use.
        vorn::test::resetPeakResident();
        before = vorn::test::residentKiB();
    }
    double mebibytes() const { return static_cast<double>(vorn::test::peakResidentKiB() - before) / 1024.0; }
};

constexpr double mebibyte = 1024.0 * 1024.0;

// A click on a listed key that must hold: no GUI stall over 0.2 s until `shown`, and the peak within three
// times the value's bytes and 200 MiB.
void expectAClickWithinBounds(QAbstractItemView *list, const QModelIndex &row, const std::function<bool()> &shown,
                              double valueBytes)
{
    // The probe is made before the starting memory is read, so its own cost does not count as
    // growth.
    vorn::test::GuiStallProbe probe;
    const PeakGrowth growth;
    const auto stall = probe.measure(
        [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center()); }, shown);
    EXPECT_LT(stall, vorn::test::GuiStallProbe::answeringBound);
    // For a value of 8,000,000 bytes this allows about 22.9 + 200 MiB. The fixed part covers what
    // does not depend on the value, such as widgets and buffers.
    EXPECT_LT(growth.mebibytes(), 3.0 * valueBytes / mebibyte + 200);
}

TEST_F(RedisBrowserTest, ConsoleRepliesOfALargeValueArePreviewedAndAppended)
{
    ASSERT_NO_FATAL_FAILURE(start(26));
    if (IsSkipped()) {
        return;
    }
    constexpr std::size_t size = 4'000'000;
    direct->sendCommand({"SET", "big", longText(size, "END")});
    auto *console = find<QLineEdit>("redisConsoleInput");
    auto *list = find<QListView>("redisTranscript");
    ASSERT_NE(list, nullptr);
    auto *rows = list->model();
    // Both spies are connected before the first command, so they count each change of the rows in
    // this test.
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    vorn::test::GuiStallProbe probe;
    // Repeating the command shows that the time and the memory for a reply do not build up with
    // the replies already listed.
    for (int get = 1; get <= 5; ++get) {
        console->selectAll();
        vorn::test::type(console, "GET big");
        const PeakGrowth growth;
        // The line is cleared once its reply landed.
        const auto stall = probe.measure(
            [&] { QTest::keyClick(console, Qt::Key_Return); },
            [&] { return model().redis().redisRawCommandInput().empty() && !model().redis().isLoadingRedis(); });
        EXPECT_LT(stall, vorn::test::GuiStallProbe::answeringBound) << "GET " << get;
        EXPECT_LT(growth.mebibytes(), 3.0 * size / mebibyte + 200) << "GET " << get;
    }
    ASSERT_EQ(rows->rowCount(), 5);
    // A reset would make the view lay out each earlier reply again, so new exchanges have to
    // arrive as single inserted rows.
    EXPECT_EQ(resets.size(), 0) << "the rows already shown are kept";
    EXPECT_EQ(inserted.size(), 5);
    const QModelIndex newest = rows->index(0, 0);
    const QString shown = newest.data().toString();
    EXPECT_TRUE(shown.startsWith("> GET big\n\"Yüz kırk karakterlik")) << shown.left(80).toStdString();
    // The preview window is 64 KiB; the remaining room is for the command line and the caption.
    EXPECT_LE(shown.size(), 70 * 1024);
    EXPECT_TRUE(newest.data(RedisTranscriptModel::cutRole).toBool());
    // The total counts the reply as it is printed, with its quotes, so it is above the size of the
    // stored value.
    EXPECT_GT(newest.data(RedisTranscriptModel::totalBytesRole).toULongLong(), size);
    EXPECT_TRUE(shown.endsWith("\nShowing 65.5 KB of 4.0 MB")) << shown.right(80).toStdString();
    // A short reply is shown whole, with no caption.
    console->selectAll();
    vorn::test::type(console, "STRLEN big");
    QTest::keyClick(console, Qt::Key_Return);
    // The sixth row marks the arrival of this reply, and its number also proves the stored length
    // without sending the value again.
    ASSERT_TRUE(settle([&] { return rows->rowCount() == 6; }));
    EXPECT_EQ(rows->index(0, 0).data().toString(), "> STRLEN big\n(integer) 4000000");
    EXPECT_FALSE(rows->index(0, 0).data(RedisTranscriptModel::cutRole).toBool());
    // An exchange is picked and copied as it reads.
    list->setFocus();
    list->setCurrentIndex(rows->index(0, 0));
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "> STRLEN big\n(integer) 4000000");
}

TEST_F(RedisBrowserTest, ALargeStringIsPreviewedWithItsSizeKeptByASaveAndCopiedWhole)
{
    ASSERT_NO_FATAL_FAILURE(start(27));
    if (IsSkipped()) {
        return;
    }
    constexpr std::size_t size = 8'000'000;
    // The tail ends in a two-byte letter after a CR LF, so a copy that loses the end or alters
    // line breaks does not pass the comparisons below.
    const std::string value = longText(size, "\r\nson ğ");
    direct->sendCommand({"SET", "big", value});
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return listed().size() == 1; }));
    auto *editor = find<QPlainTextEdit>("redisValueEditor");
    // The editor is visible once the preview has been placed in it, which ends the measured time.
    expectAClickWithinBounds(
        keyList(), rowOf("big"), [&] { return model().redis().selectedRedisDetail() && editor->isVisible(); }, size);
    vorn::test::GuiStallProbe probe;
    EXPECT_TRUE(editor->isReadOnly()) << "a value not read whole is not edited";
    EXPECT_TRUE(editor->toPlainText().startsWith("Yüz kırk karakterlik"));
    // The bound is in UTF-16 units, and 64 KiB of UTF-8 text cannot give more of them than it has
    // bytes.
    EXPECT_LE(editor->toPlainText().size(), 64 * 1024);
    auto *caption = find<QLabel>("redisValueCaption");
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->text(), "Showing 65.5 KB of 8.0 MB");
    model().context().setLanguage(vorn::VornLanguage::tr);
    EXPECT_EQ(caption->text(), "8,0 MB'ın 65,5 KB'ı gösteriliyor");
    EXPECT_EQ(button("redisCopyValueButton")->text(), "Değeri Kopyala");
    model().context().setLanguage(vorn::VornLanguage::en);

    // Typing does nothing, and a save writes the expiry only: the stored bytes stay as they are.
    editor->moveCursor(QTextCursor::End);
    vorn::test::type(editor, "typed");
    auto *ttlField = find<QLineEdit>("redisTTLField");
    ttlField->selectAll();
    vorn::test::type(ttlField, "100");
    EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisSaveButton")); }), "Saved key 'big'");
    // The editor holds a part of the value, so writing its text back would cut the stored 8 MB
    // down to the preview.
    EXPECT_EQ(bytes("big"), value);
    EXPECT_GE(ttl("big"), 90);

    // Copy gives the whole stored value, fetched off the GUI thread.
    QGuiApplication::clipboard()->clear();
    {
        const PeakGrowth growth;
        const auto stall = probe.measure([&] { vorn::test::click(button("redisCopyValueButton")); },
                                         [&] { return QGuiApplication::clipboard()->text().size() > 1000; });
        EXPECT_LT(stall, vorn::test::GuiStallProbe::answeringBound);
        EXPECT_LT(growth.mebibytes(), 3.0 * size / mebibyte + 200);
    }
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both texts of 8 MB on a failure.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().toUtf8().toStdString() == bytes("big"));
    // ... and the stored bytes as redis-cli reads them, which prints them raw and a line feed after.
    const QString cliPath = QStandardPaths::findExecutable(QStringLiteral("redis-cli"));
    ASSERT_FALSE(cliPath.isEmpty()) << "redis-cli is part of the Redis test server's tools";
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The password goes through the environment, where redis-cli looks for it, and so stays out of
    // the argument list.
    environment.insert(QStringLiteral("REDISCLI_AUTH"), QString::fromStdString(envOr("REDIS_PASSWORD")));
    cli.setProcessEnvironment(environment);
    cli.start(cliPath, {"-h", QString::fromStdString(profile.host), "-p", QString::number(profile.port), "-n",
                        QString::number(profile.redisDBIndex), "--raw", "GET", "big"});
    ASSERT_TRUE(cli.waitForFinished(30'000));
    QByteArray stored = cli.readAllStandardOutput();
    ASSERT_TRUE(stored.endsWith('\n'));
    // Exactly one line feed is taken off, the one that redis-cli added; the value itself ends in a
    // letter.
    stored.chop(1);
    EXPECT_EQ(stored.size(), static_cast<qsizetype>(size));
    EXPECT_TRUE(stored == QGuiApplication::clipboard()->text().toUtf8());

    // A value within the bound is read whole and edited as before.
    direct->sendCommand({"SET", "small", "short\r\nvalue"});
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return listed().size() == 2; }));
    ASSERT_TRUE(inspect("small"));
    // The same widgets serve both kinds of value, so the read-only state and the caption row of
    // the cut value must have been taken back.
    EXPECT_FALSE(editor->isReadOnly());
    EXPECT_FALSE(find("redisValueCutRow")->isVisible());
    editor->moveCursor(QTextCursor::End);
    vorn::test::type(editor, "!");
    EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisSaveButton")); }), "Saved key 'small'");
    EXPECT_EQ(bytes("small"), "short\r\nvalue!");
}

// 200000 as "200,000", or with a dot between the groups as in Turkish.
QString grouped(long long count, QChar separator = u',')
{
    QString digits = QString::number(count);
    // Goes from the right, so inserting does not shift the places still to come: 1234567 becomes
    // 1234,567 at 4 and 1,234,567 at 1. The loop ends before position 0, so 200000 gets no
    // separator in front. Counts are taken to be zero or more.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, separator);
    }
    return digits;
}

std::vector<QString> linesOf(const QPlainTextEdit &text)
{
    std::vector<QString> lines;
    // Each text block is one line without its line break. An empty document has one empty block
    // and so gives one empty line.
    for (QTextBlock block = text.document()->firstBlock(); block.isValid(); block = block.next()) {
        lines.push_back(block.text());
    }
    return lines;
}

TEST_F(RedisBrowserTest, ASetOfTwoHundredThousandMembersIsShownAPageAtATime)
{
    ASSERT_NO_FATAL_FAILURE(start(24));
    if (IsSkipped()) {
        return;
    }
    constexpr int members = 200'000;
    constexpr int batch = 10'000;
    std::size_t bytes = 0;
    // Sent in twenty commands of 10,000 members each. The lengths of the names are added up on the
    // way, as the memory bound is set from them.
    for (int from = 0; from < members; from += batch) {
        std::vector<std::string> sadd{"SADD", "visitors"};
        for (int i = from; i < from + batch; ++i) {
            sadd.push_back("visitor:" + std::to_string(i));
            bytes += sadd.back().size();
        }
        direct->sendCommand(sadd);
    }
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return listed().size() == 1; }));
    auto *text = find<QPlainTextEdit>("redisRawPreview");
    expectAClickWithinBounds(
        keyList(), rowOf("visitors"), [&] { return model().redis().selectedRedisDetail() && text->isVisible(); },
        static_cast<double>(bytes));
    // The first page, each member once, with the true count and the memory the server gives.
    const std::vector<QString> first = linesOf(*text);
    // A page of a set is not an exact number of members: it holds at least one page size and at
    // most two.
    EXPECT_GE(first.size(), StudioRedis::redisCollectionPageSize);
    EXPECT_LE(first.size(), 2 * StudioRedis::redisCollectionPageSize);
    EXPECT_EQ(std::set<QString>(first.begin(), first.end()).size(), first.size());
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end())) << "a page is in code point order";
    EXPECT_TRUE(first.front().startsWith("visitor:"));
    auto *caption = find<QLabel>("redisCollectionCaption");
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isVisible());
    // The caption is compared with the rows actually shown, since their number is not fixed in
    // advance.
    const QString count = grouped(static_cast<long long>(first.size()));
    // How much memory the set takes is the server's affair, so the pattern fixes the form of the
    // figure and not its value.
    EXPECT_TRUE(QRegularExpression("^Showing " + count + " of 200,000 · [0-9]+\\.[0-9] MB in memory$")
                    .match(caption->text())
                    .hasMatch())
        << caption->text().toStdString();

    // The next page goes on after the rows shown, which stay as they were.
    auto *more = button("redisLoadMoreButton");
    ASSERT_TRUE(more->isVisible());
    {
        vorn::test::GuiStallProbe probe;
        const auto stall = probe.measure([&] { vorn::test::click(more); },
                                         [&] {
                                             // Loading a further page has a flag of its own, apart
                                             // from the one settle() watches. The block count is
                                             // asked too, so the wait does not end before the new
                                             // rows are in the text.
                                             return !model().redis().isLoadingRedisPage() &&
                                                    static_cast<std::size_t>(text->blockCount()) > first.size();
                                         });
        EXPECT_LT(stall, vorn::test::GuiStallProbe::answeringBound);
    }
    const std::vector<QString> two = linesOf(*text);
    // The first page must be the unchanged beginning of the longer text. Each page is sorted by
    // itself, and sorting the whole again would move rows the user is reading.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), two.begin()));
    EXPECT_LE(two.size(), first.size() + 2 * StudioRedis::redisCollectionPageSize);
    EXPECT_EQ(std::set<QString>(two.begin(), two.end()).size(), two.size()) << "no member shown twice";
    EXPECT_TRUE(caption->text().startsWith("Showing " + grouped(static_cast<long long>(two.size())) + " of 200,000"));
    model().context().setLanguage(vorn::VornLanguage::tr);
    // The dots in the count are separators and have to be escaped, or the pattern would accept any
    // character in their place.
    EXPECT_TRUE(QRegularExpression("^200\\.000 öğeden " +
                                   QRegularExpression::escape(grouped(static_cast<long long>(two.size()), u'.')) +
                                   " tanesi gösteriliyor · bellekte [0-9]+,[0-9] MB$")
                    .match(caption->text())
                    .hasMatch())
        << caption->text().toStdString();
    EXPECT_EQ(more->text(), "Daha Fazla Yükle");
    model().context().setLanguage(vorn::VornLanguage::en);
    EXPECT_EQ(more->text(), "Load More");
    // Nothing of it is written: the members shown are read only, and the set keeps every member.
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(direct->sendCommand({"SCARD", "visitors"}).intValue(), members);
}

TEST_F(RedisBrowserTest, AHashAndAListLargerThanAPageArePreviewedAndLoadedToTheirEnd)
{
    ASSERT_NO_FATAL_FAILURE(start(25));
    if (IsSkipped()) {
        return;
    }
    std::vector<std::string> hset{"HSET", "profile"};
    std::vector<std::string> rpush{"RPUSH", "queue"};
    // One loop builds both collections: 1200 short fields, to which a long one is added below for
    // 1201, and 2500 list items. The hash is thus just over a page and the list needs three.
    for (int i = 0; i < 2500; ++i) {
        if (i < 1200) {
            hset.insert(hset.end(), {"f" + std::to_string(i), "v" + std::to_string(i)});
        }
        rpush.push_back("item" + std::to_string(i));
    }
    const std::string longValue = longText(2'000'000, "END");
    hset.insert(hset.end(), {"long", longValue});
    direct->sendCommand(hset);
    direct->sendCommand(rpush);
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return listed().size() == 2; }));

    // A hash: pages of rows until its end, each field once, a long value previewed and copied whole.
    ASSERT_TRUE(inspect("profile"));
    auto *hash = find<QListView>("redisHashView");
    auto *more = button("redisLoadMoreButton");
    auto *caption = find<QLabel>("redisCollectionCaption");
    ASSERT_NE(caption, nullptr);
    ASSERT_TRUE(hash->isVisible());
    // Checked first, because a hash shown whole from the start would leave the paging below
    // untested.
    EXPECT_LT(hash->model()->rowCount(), 1201);
    EXPECT_TRUE(caption->text().startsWith("Showing " + grouped(hash->model()->rowCount()) + " of 1,201 · "))
        << caption->text().toStdString();
    // The button hides when the end is reached, which ends the loop. The limit of ten keeps a
    // button that stays visible from holding the test up for ever.
    for (int page = 0; page < 10 && more->isVisible(); ++page) {
        vorn::test::click(more);
        ASSERT_TRUE(waitUntil([&] { return !model().redis().isLoadingRedisPage(); }, 15s));
    }
    EXPECT_FALSE(more->isVisible()) << "the hash was read to its end";
    ASSERT_EQ(hash->model()->rowCount(), 1201);
    std::set<QString> fields;
    QModelIndex longRow;
    for (int row = 0; row < hash->model()->rowCount(); ++row) {
        const QModelIndex index = hash->model()->index(row, 0);
        fields.insert(index.data(RedisHashModel::fieldRole).toString());
        // The long field can be in any row, so it is remembered while the names are collected. The
        // index stays usable because the rows do not change after this.
        if (index.data(RedisHashModel::fieldRole).toString() == "long") {
            longRow = index;
        }
    }
    EXPECT_EQ(fields.size(), 1201u);
    // The first four words are compared; the memory figure after them varies.
    EXPECT_EQ(caption->text().section(u' ', 0, 3), "Showing 1,201 of 1,201");
    ASSERT_TRUE(longRow.isValid());
    const QString shownValue = longRow.data(RedisHashModel::valueRole).toString();
    // The row carries a shortened text ending in an ellipsis, while copying it below must give the
    // full 2,000,000 bytes.
    EXPECT_LE(shownValue.size(), 4100);
    EXPECT_TRUE(shownValue.endsWith(QChar(0x2026)));
    hash->setFocus();
    hash->setCurrentIndex(longRow);
    QTest::keyClick(hash, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().toUtf8().toStdString() == longValue);

    // A list: pages in its order to its end.
    ASSERT_TRUE(inspect("queue"));
    auto *text = find<QPlainTextEdit>("redisRawPreview");
    ASSERT_TRUE(text->isVisible());
    std::vector<QString> lines = linesOf(*text);
    ASSERT_EQ(lines.size(), StudioRedis::redisCollectionPageSize);
    // Items are numbered from 0, so a first page of 1000 ends with item999.
    EXPECT_EQ(lines.back(), "item999");
    EXPECT_TRUE(caption->text().startsWith("Showing 1,000 of 2,500")) << caption->text().toStdString();
    // Two more pages are enough, going from 1000 to 2000 and then to 2500.
    for (int page = 0; page < 5 && more->isVisible(); ++page) {
        vorn::test::click(more);
        ASSERT_TRUE(waitUntil([&] { return !model().redis().isLoadingRedisPage(); }, 15s));
    }
    EXPECT_FALSE(more->isVisible());
    lines = linesOf(*text);
    ASSERT_EQ(lines.size(), 2500u);
    for (int i = 0; i < 2500; ++i) {
        // ASSERT ends the test at the first wrong line, where EXPECT could report thousands after
        // one shift.
        ASSERT_EQ(lines[static_cast<std::size_t>(i)], "item" + QString::number(i));
    }
    EXPECT_TRUE(caption->text().startsWith("Showing 2,500 of 2,500"));

    // A collection within a page says nothing of pages.
    direct->sendCommand({"SADD", "few", "b", "a"});
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return listed().size() == 3; }));
    ASSERT_TRUE(inspect("few"));
    // The same preview widget served the long list before, so this also shows that its rows were
    // replaced and that the page row was hidden again.
    EXPECT_EQ(text->toPlainText(), "a\nb");
    EXPECT_FALSE(find("redisCollectionPageRow")->isVisible());
}

TEST_F(RedisBrowserTest, AKeyNamedAMegabyteIsPreviewed)
{
    ASSERT_NO_FATAL_FAILURE(start(23));
    if (IsSkipped()) {
        return;
    }
    // The name is 1,000,010 bytes long, with a distinct beginning and end so that a shortened
    // display can be recognised by both.
    const std::string key = "head:" + std::string(1'000'000, 'k') + ":tail";
    direct->sendCommand({"SET", key, "v"});
    vorn::test::click(button("redisScanButton"));
    // The rows are counted and not matched by name: listed() and inspect() go by the displayed
    // text, which is shortened for this key.
    ASSERT_TRUE(settle([&] { return keyList()->model()->rowCount() == 1; }));
    vorn::test::GuiStallProbe probe;
    const QModelIndex row = keyList()->model()->index(0, 0);
    const PeakGrowth growth;
    const auto stall = probe.measure(
        [&] {
            QTest::mouseClick(keyList()->viewport(), Qt::LeftButton, {}, keyList()->visualRect(row).center());
            // The repaint is forced inside the measured action, so the cost of drawing the long
            // name is included in it.
            keyList()->viewport()->repaint();
        },
        [&] {
            const auto &detail = model().redis().selectedRedisDetail();
            // The detail has to carry the full name, since that is what a later command is sent
            // with; just the display is shortened.
            return detail && detail->key == key && find<QLabel>("redisDetailKey")->isVisible();
        });
    EXPECT_LT(stall, vorn::test::GuiStallProbe::answeringBound);
    EXPECT_LT(growth.mebibytes(), 3.0 * static_cast<double>(key.size()) / mebibyte + 200);
    const QString shown = row.data().toString();
    EXPECT_TRUE(shown.startsWith("head:kkk"));
    // The cut is made in the middle, so names that differ only at their end can still be told
    // apart in the list.
    EXPECT_TRUE(shown.endsWith("kkk:tail"));
    EXPECT_LE(shown.size(), 2100);
    EXPECT_TRUE(find<QLabel>("redisDetailKey")->text().startsWith("head:kkk"));
    // The label above the value is held to a tighter limit than the row in the list.
    EXPECT_LE(find<QLabel>("redisDetailKey")->text().size(), 1100);
    EXPECT_EQ(find<QPlainTextEdit>("redisValueEditor")->toPlainText(), "v");
}

} // namespace
} // namespace vorndb::test
