// The Redis workspace over the real view model, against the Redis server of scripts/services.
#include "VornDB/StudioTestSupport.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/RedisBrowserLists.h"
#include "VornDB/Views/RedisBrowserView.h"
#include "VornDBApp/GuiApplication.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "support/gui/GuiTestHelpers.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;
using vorn::test::findWidget;

std::string envOr(const char *name, const std::string &fallback = {})
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

TEST(RedisTTLText, ReadsSignedWholeSecondsAndNothingElse)
{
    const struct {
        const char *text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {" 120 ", 120},
        {"\t60\t", 60},
        {"+30", 30},
        {"-5", -5},
        {"0", 0},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
        {"10s", std::nullopt},
        {"+-3", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"1 2", std::nullopt},
        {"\n60", std::nullopt}, // line breaks are not blanks here
        {"60\n", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"12345678901234567890", std::nullopt},
        {"٣", std::nullopt}, // digits of other scripts are not digits
    };
    for (const auto &c : cases) {
        EXPECT_EQ(redisTTLFromText(c.text), c.seconds) << '"' << c.text << '"';
    }
}

// The studio window's root view connected to a database of the test server of its own (the driver's and
// the view model's tests keep to 3 to 15), emptied before and after.
class RedisBrowserTest : public ::testing::Test {
protected:
    void start(std::int64_t database, bool readOnly = false)
    {
        ensureGuiApplication();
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
        direct = std::make_unique<RedisClient>(profile.host, profile.port, false, 10);
        direct->connect();
        direct->auth(std::nullopt, envOr("REDIS_PASSWORD"));
        direct->select(database);
        direct->sendCommand({"FLUSHDB"});

        view = std::make_unique<MainDBStudioView>(model(), DBVisualStyle::accent());
        view->resize(1360, 860);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        ASSERT_TRUE(saveWithPassword(model(), profile, envOr("REDIS_PASSWORD")));
        ASSERT_TRUE(connect());
    }
    void TearDown() override
    {
        view.reset();
        model().connections().prepareForTermination();
        if (direct) {
            direct->sendCommand({"FLUSHDB"});
        }
    }

    bool connect()
    {
        return runToCompletion([&](auto done) { model().connections().connect(profile, std::move(done)); }, 30s) &&
               model().connections().activeConnectionID() == profile.id;
    }
    DBStudioViewModel &model() { return *fixture.model; }
    RedisBrowserView *browser() const { return qobject_cast<RedisBrowserView *>(view->centreView()); }
    template <typename Widget = QWidget> Widget *find(const char *name) const
    {
        return findWidget<Widget>(view->centreView(), name);
    }
    QListView *keyList() const { return find<QListView>("redisKeyList"); }
    QAbstractButton *button(const char *name) const { return find<QAbstractButton>(name); }

    // Waits until no scan or inspection is under way and the condition holds.
    bool settle(const std::function<bool()> &condition = [] { return true; })
    {
        return waitUntil([&] { return !model().redis().isLoadingRedis() && condition(); }, 15s);
    }
    std::vector<std::string> listed() const
    {
        std::vector<std::string> keys;
        const auto *list = keyList()->model();
        for (int row = 0; row < list->rowCount(); ++row) {
            keys.push_back(list->index(row, 0).data().toString().toStdString());
        }
        return keys;
    }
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
        const QModelIndex index = rowOf(key);
        if (!index.isValid()) {
            return false;
        }
        keyList()->scrollTo(index);
        QTest::mouseClick(keyList()->viewport(), Qt::LeftButton, {}, keyList()->visualRect(index).center());
        return settle([&] {
            const auto &detail = model().redis().selectedRedisDetail();
            return detail && detail->key == key;
        });
    }
    void scan(const QString &pattern)
    {
        auto *field = find<QLineEdit>("redisPatternField");
        field->selectAll();
        vorn::test::type(field, pattern);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Waits for the next toast and gives its text.
    std::string nextToast(const std::function<void()> &action)
    {
        QSignalSpy toasts(&model(), &DBStudioViewModel::toastChanged);
        action();
        if (!waitUntil([&] { return !toasts.isEmpty() && model().toastMessage(); }, 15s) || !settle()) {
            return "(no toast)";
        }
        return *model().toastMessage();
    }
    std::string get(const std::string &key)
    {
        return direct->sendCommand({"GET", key}).stringValue().value_or("(nil)");
    }
    std::int64_t ttl(const std::string &key) { return direct->sendCommand({"TTL", key}).intValue().value_or(-99); }
    std::int64_t exists(const std::string &key) { return direct->sendCommand({"EXISTS", key}).intValue().value_or(-1); }

    // The widgets' application, made before the fixture would make a core one.
    struct WithGuiApplication {
        WithGuiApplication() { ensureGuiApplication(); }
    } gui;
    StudioFixture fixture;
    DatabaseConnectionProfile profile;
    std::unique_ptr<RedisClient> direct;
    std::unique_ptr<MainDBStudioView> view;
};

TEST_F(RedisBrowserTest, ListsEachTypeNarrowsByPatternInspectsAndDeletes)
{
    ASSERT_NO_FATAL_FAILURE(start(0));
    if (IsSkipped()) {
        return;
    }
    direct->sendCommand({"SET", "user:name", "Ada"});
    direct->sendCommand({"HSET", "user:1", "name", "Ada", "lang", "en"});
    direct->sendCommand({"RPUSH", "queue", "one", "two", "three"});
    direct->sendCommand({"SADD", "tags", "b", "a", "c"});
    direct->sendCommand({"ZADD", "board", "2", "bob", "1.5", "amy"});
    direct->sendCommand({"XADD", "events", "1-1", "kind", "login"});
    direct->sendCommand({"EXPIRE", "user:1", "86399"});
    ASSERT_NE(browser(), nullptr);
    EXPECT_EQ(find<QLabel>("redisEmptyKeys")->text(), "No keys found for pattern.");
    EXPECT_TRUE(find("redisEmptyKeys")->isVisible());
    EXPECT_EQ(find<QLabel>("redisInspectorPlaceholder")->text(), "Select a Redis key to inspect or edit its value.");

    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return listed().size() == 6; }));
    EXPECT_FALSE(find("redisEmptyKeys")->isVisible());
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
    const auto narrowed = listed();
    EXPECT_EQ(std::set<std::string>(narrowed.begin(), narrowed.end()), (std::set<std::string>{"user:name", "user:1"}));
    scan("   ");
    ASSERT_TRUE(settle([&] { return listed().size() == 6; }));

    // A row is highlighted at once; the inspector follows when the answer comes.
    ASSERT_TRUE(inspect("user:1"));
    EXPECT_EQ(highlighted(), std::vector<std::string>{"user:1"});
    EXPECT_EQ(find<QLabel>("redisDetailKey")->text(), "user:1");
    EXPECT_TRUE(find<QLabel>("redisDetailTTL")->text().startsWith("TTL: "));
    auto *hash = find<QListView>("redisHashView");
    ASSERT_TRUE(hash->isVisible());
    ASSERT_EQ(hash->model()->rowCount(), 2);
    EXPECT_EQ(hash->model()->index(0, 0).data(RedisHashModel::fieldRole).toString(), "name");
    EXPECT_EQ(hash->model()->index(0, 0).data(RedisHashModel::valueRole).toString(), "Ada");
    EXPECT_EQ(hash->model()->index(1, 0).data(RedisHashModel::fieldRole).toString(), "lang");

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
    keyList()->setCurrentIndex(rowOf("user:name"));
    QTest::keyClick(keyList(), Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return model().redis().selectedRedisDetail()->key == "user:name"; }));
    EXPECT_TRUE(find("redisValueEditor")->isVisible());
    EXPECT_EQ(find<QPlainTextEdit>("redisValueEditor")->toPlainText(), "Ada");

    // Trash deletes the inspected key at once.
    ASSERT_TRUE(inspect("queue"));
    ASSERT_TRUE(button("redisDeleteButton")->isVisible());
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
    direct->sendCommand(many);
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return listed().size() == 250; }));
    keyList()->scrollToBottom();
    EXPECT_GT(keyList()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(keyList()->verticalScrollBar()->value(), keyList()->verticalScrollBar()->maximum());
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
    EXPECT_EQ(ttlField->text(), "");
    EXPECT_EQ(ttlField->placeholderText(), "optional");

    // A rescan that finds the key as it was leaves unsaved typing alone; a changed key replaces it.
    editor->moveCursor(QTextCursor::End);
    vorn::test::type(editor, " draft");
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(editor->toPlainText(), "old draft");
    direct->sendCommand({"SET", "k", "older"});
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return editor->toPlainText() == "older"; }));

    editor->selectAll();
    vorn::test::type(editor, "new");
    vorn::test::type(ttlField, " 60 ");
    EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisSaveButton")); }), "Saved key 'k'");
    EXPECT_EQ(get("k"), "new");
    EXPECT_GE(ttl("k"), 55);
    EXPECT_LE(ttl("k"), 60);
    // The new detail fills the fields again.
    EXPECT_EQ(editor->toPlainText(), "new");
    EXPECT_GE(ttlField->text().toInt(), 55);

    const struct {
        const char *text;
        std::int64_t low, high; // the TTL the server reports
    } ttls[] = {{" 120 ", 115, 120}, {"+30", 25, 30}, {"abc", -1, -1}, {"1.5", -1, -1},
                {"10s", -1, -1},     {"-5", -1, -1},  {"0", -1, -1},   {"12345678901234567890", -1, -1}};
    for (const auto &c : ttls) {
        direct->sendCommand({"EXPIRE", "k", "1000"});
        ttlField->selectAll();
        vorn::test::type(ttlField, c.text);
        EXPECT_EQ(nextToast([&] { vorn::test::click(button("redisSaveButton")); }), "Saved key 'k'") << c.text;
        EXPECT_GE(ttl("k"), c.low) << c.text;
        EXPECT_LE(ttl("k"), c.high) << c.text;
        EXPECT_EQ(get("k"), "new") << c.text;
    }

    // Away and back: the placed browser shows the inspected key, so Save keeps it as it is.
    direct->sendCommand({"EXPIRE", "k", "500"});
    vorn::test::click(button("redisScanButton"));
    ASSERT_TRUE(settle([&] { return model().redis().selectedRedisDetail()->ttlSeconds > 400; }));
    model().setWorkspaceMode(WorkspaceMode::sql);
    EXPECT_EQ(browser(), nullptr);
    model().setWorkspaceMode(WorkspaceMode::redis);
    ASSERT_NE(browser(), nullptr);
    EXPECT_EQ(find<QPlainTextEdit>("redisValueEditor")->toPlainText(), "new");
    EXPECT_GT(find<QLineEdit>("redisTTLField")->text().toInt(), 400);
    EXPECT_EQ(highlighted(), std::vector<std::string>{"k"});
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
    EXPECT_FALSE(editor->isReadOnly());
    editor->moveCursor(QTextCursor::End);
    vorn::test::type(editor, "!");
    EXPECT_EQ(editor->toPlainText(), "new!");
    auto *console = find<QLineEdit>("redisConsoleInput");
    vorn::test::type(console, "SET x 1");
    QTest::keyClick(console, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return !model().redis().redisRawCommandOutput().empty(); }));
    EXPECT_TRUE(find<QPlainTextEdit>("redisTranscript")
                    ->toPlainText()
                    .startsWith("> SET x 1\n(error) This connection is set to Read-Only mode."));
    EXPECT_EQ(console->text(), "SET x 1");
    EXPECT_EQ(exists("x"), 0);
    model().setLanguage(vorn::VornLanguage::tr);
    console->selectAll();
    vorn::test::type(console, "DEL k");
    vorn::test::click(button("redisConsoleSend"));
    ASSERT_TRUE(settle([&] { return find<QPlainTextEdit>("redisTranscript")->toPlainText().startsWith("> DEL k\n"); }));
    EXPECT_TRUE(find<QPlainTextEdit>("redisTranscript")
                    ->toPlainText()
                    .startsWith("> DEL k\n(error) Bu bağlantı Salt Okunur (Read-Only) modda."));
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
    EXPECT_FALSE(transcriptBox->isVisible());
    EXPECT_EQ(console->placeholderText(), "Run raw command (e.g. SET hello \"world\" EX 60, INFO server)");

    vorn::test::type(console, "INFO server");
    vorn::test::click(button("redisConsoleSend"));
    ASSERT_TRUE(settle([&] { return console->text().isEmpty(); }));
    auto *transcript = find<QPlainTextEdit>("redisTranscript");
    EXPECT_TRUE(transcriptBox->isVisible());
    EXPECT_EQ(transcriptBox->height(), RedisBrowserView::transcriptHeight);
    EXPECT_TRUE(transcript->isReadOnly());
    EXPECT_TRUE(transcript->toPlainText().startsWith("> INFO server\n"));
    EXPECT_TRUE(transcript->toPlainText().contains("redis_version:"));

    vorn::test::type(console, "HGET k f");
    QTest::keyClick(console, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return transcript->toPlainText().startsWith("> HGET k f\n"); }));
    EXPECT_TRUE(transcript->toPlainText().startsWith("> HGET k f\n(error) WRONGTYPE"));
    EXPECT_TRUE(transcript->toPlainText().contains("> INFO server\n"));
    EXPECT_EQ(console->text(), "HGET k f"); // kept, to be corrected
    const QString before = transcript->toPlainText();
    console->selectAll();
    vorn::test::type(console, "   ");
    QTest::keyClick(console, Qt::Key_Return);
    EXPECT_TRUE(settle());
    EXPECT_EQ(transcript->toPlainText(), before);

    // The same browser re-labels itself in Turkish.
    model().setLanguage(vorn::VornLanguage::tr);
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
    EXPECT_EQ(findWidget<QLabel>(sheet, "redisNewKeyTitle")->text(), "Yeni Redis String Anahtarı");
    EXPECT_EQ(findWidget<QAbstractButton>(sheet, "redisNewKeyCancel")->text(), "Vazgeç");
    EXPECT_EQ(findWidget<QAbstractButton>(sheet, "redisNewKeyCreate")->text(), "Oluştur");
    auto *name = findWidget<QLineEdit>(sheet, "redisNewKeyName");
    auto *value = findWidget<QPlainTextEdit>(sheet, "redisNewKeyValue");
    EXPECT_EQ(name->placeholderText(), "key:name");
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
    EXPECT_EQ(ttl("k2"), -1);
    EXPECT_EQ(model().redis().selectedRedisDetail()->key, "k2");

    vorn::test::click(button("redisNewKeyButton"));
    sheet = browser()->newKeySheet();
    ASSERT_NE(sheet, nullptr);
    name = findWidget<QLineEdit>(sheet, "redisNewKeyName");
    EXPECT_EQ(name->text(), ""); // reopened empty
    EXPECT_EQ(findWidget<QPlainTextEdit>(sheet, "redisNewKeyValue")->toPlainText(), "");
    vorn::test::type(name, "   ");
    vorn::test::click(findWidget<QWidget>(sheet, "redisNewKeyCreate"));
    EXPECT_EQ(browser()->newKeySheet(), sheet); // stays open
    name->selectAll();
    vorn::test::type(name, "k3");
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(browser()->newKeySheet(), nullptr);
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
}

} // namespace
} // namespace vorndb::test
