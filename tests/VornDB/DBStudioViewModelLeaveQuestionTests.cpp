/*
 * Checks that staged edits are not lost silently when the user leaves the table or connection they
 * belong to. Each test builds a small SQLite shop, stages changes and starts one of the ways of
 * leaving from a shared table; the model then raises a question that is answered with cancel,
 * discard or apply. Afterwards both sides are compared: what the model still shows and holds as
 * staged, and what a separate session reads from the file. Other tests cover an apply that the
 * database refuses or the safety guard holds, the staged bar's own discard question, and a second
 * question raised while one is up.
 */
#include "StudioTestSupport.h"

#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vorndb::test {
namespace {

using Leaving = StudioLeaveQuestion::Leaving;

// Two tables of one file, and a second file to switch to; a name the engine refuses to write.
const char *const shopScript = R"(
CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT NOT NULL);
INSERT INTO customers VALUES (1, 'Ada'), (2, 'Grace');
CREATE TABLE orders(id INTEGER PRIMARY KEY, total INTEGER);
INSERT INTO orders VALUES (10, 250);
CREATE TRIGGER no_refused BEFORE UPDATE ON customers WHEN NEW.name = 'refused'
BEGIN SELECT RAISE(ABORT, 'refused by the shop'); END;
)";

// A studio connected to the shop file with "customers" shown, and a second saved connection to go
// to. The file lies in the fixture's folder, and each Shop starts from a freshly made database.
struct Shop : StudioFixture {
    // The environment decides whether writes are held: with production, the safety guard stops an
    // apply until it is confirmed.
    explicit Shop(EnvironmentTag environment = EnvironmentTag::local)
    {
        file = dir.path() / "shop.sqlite";
        makeDatabase(file, shopScript);
        makeDatabase(dir.path() / "other.sqlite", "CREATE TABLE other(id INTEGER PRIMARY KEY);");
        profile = sqliteProfile("Shop", file, environment);
        other = sqliteProfile("Other", dir.path() / "other.sqlite");
        // Added but not connected, so the list holds two profiles. Deleting the shop's own profile
        // then leaves exactly one, which is how that way of leaving is recognised.
        model->connections().addConnection(other);
        // GoogleTest's fatal assertions cannot be used in a constructor, so the outcome is kept in
        // a flag that each test asserts first. It is true only if both the connection and the
        // selection of "customers" went through.
        connected = addAndConnect(profile) &&
                    runToCompletion([&](auto done) { model->browser().selectTable("customers", std::move(done)); });
    }
    void stage(const std::string &name)
    {
        // Row 0 is Ada with id 1, and column 1, counted from zero, is the name. A table's data
        // must be loaded, as the optional result is used unchecked.
        model->stagedEdits().stageCellEdit(model->browser().tableDataResult()->rows.at(0), 1, name);
    }
    std::string storedName()
    {
        // Opens its own session on the file, so the answer is what has really been written and not
        // the model's staged or displayed value.
        SQLiteSession session(file.string(), true);
        return session.execute("SELECT name FROM customers WHERE id = 1").rows.at(0).values.at(0).displayString();
    }
    std::size_t staged() const { return model->stagedEdits().stagedChanges().totalCount(); }
    bool activeIs(const DatabaseConnectionProfile &wanted) const
    {
        return model->context().activeConnectionID() == wanted.id;
    }
    std::filesystem::path file;
    DatabaseConnectionProfile profile;
    DatabaseConnectionProfile other;
    bool connected = false;
};

// Each way of leaving what is shown, how it starts, and what has happened once it went through.
struct Way {
    const char *name;
    Leaving leaving;
    // The callback tells that the attempt has ended, not that it succeeded; cancelling ends it
    // too.
    std::function<void(Shop &, DBStudioViewModel::Done)> start;
    // Looks at the model for the state that leaving brings about, which the callback alone does
    // not prove.
    std::function<bool(Shop &)> left;
};

// The order matters. Some tests take the first entry as the plain move to "orders", and the test
// with nothing staged runs the entries one after another in a single shop. Selecting "customers"
// again counts as leaving because the reload would drop the edits; the selected name does not
// change, so that entry looks for an empty staged set and loaded data instead.
std::vector<Way> waysOfLeaving()
{
    return {
        {"another table", Leaving::otherTable,
         [](Shop &shop, auto done) { shop.model->browser().selectTable("orders", std::move(done)); },
         [](Shop &shop) { return shop.model->browser().selectedTableName() == "orders"; }},
        {"the same table again", Leaving::otherTable,
         [](Shop &shop, auto done) { shop.model->browser().selectTable("customers", std::move(done)); },
         [](Shop &shop) { return shop.staged() == 0 && shop.model->browser().tableDataResult().has_value(); }},
        {"another connection", Leaving::otherConnection,
         [](Shop &shop, auto done) { shop.model->connections().connect(shop.other, std::move(done)); },
         [](Shop &shop) { return shop.activeIs(shop.other); }},
        {"disconnect", Leaving::otherConnection,
         [](Shop &shop, auto done) {
             // This call takes no callback, so done runs right after it, even while the question
             // is still up. For this way and for deletion a finished attempt therefore says
             // nothing about the outcome, and left() must be checked as well.
             shop.model->connections().disconnectCurrent();
             done();
         },
         [](Shop &shop) { return !shop.model->context().activeConnectionID().has_value(); }},
        {"delete the connection", Leaving::otherConnection,
         [](Shop &shop, auto done) {
             shop.model->connections().deleteConnection(shop.profile);
             done();
         },
         [](Shop &shop) { return shop.model->connections().connections().size() == 1; }},
    };
}

// Starts the way with an edit staged and returns once the question is up (or the way already finished).
bool startLeaving(Shop &shop, const Way &way, bool &finished)
{
    finished = false;
    // Captures the caller's flag by reference, so that flag must live until the attempt has ended.
    way.start(shop, [&finished] { finished = true; });
    // Read at once without waiting: the question has to be up by the time the start call returns.
    return shop.model->leaveQuestion().question().has_value();
}

TEST(DBStudioViewModelLeaveQuestion, CancelKeepsEverythingAsItWas)
{
    for (const auto &way : waysOfLeaving()) {
        SCOPED_TRACE(way.name);
        // A new shop for each way, since the earlier ones would otherwise leave their mark on the
        // connection, the table or the staged set.
        Shop shop;
        ASSERT_TRUE(shop.connected);
        shop.stage("Ada Lovelace");
        bool finished = false;
        ASSERT_TRUE(startLeaving(shop, way, finished));
        // Refers to the question held by the model, which is gone once it is answered; its fields
        // are read before cancel().
        const auto &question = *shop.model->leaveQuestion().question();
        EXPECT_EQ(question.leaving, way.leaving);
        EXPECT_EQ(question.edits, 1U);
        EXPECT_EQ(question.tableName, "customers");

        shop.model->leaveQuestion().cancel();
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_FALSE(shop.model->leaveQuestion().question().has_value());
        EXPECT_EQ(shop.staged(), 1U);
        EXPECT_EQ(shop.model->browser().selectedTableName(), "customers");
        EXPECT_TRUE(shop.activeIs(shop.profile));
        // Matters for deletion: the profile must still be in the list after Cancel.
        EXPECT_EQ(shop.model->connections().connections().size(), 2U);
        EXPECT_EQ(shop.storedName(), "Ada");
    }
}

// An edit, an insert or a delete staged alone is asked about through every way of leaving, counted as
// what it is; Cancel keeps it and Discard drops it without writing.
TEST(DBStudioViewModelLeaveQuestion, EachKindOfStagedChangeAloneIsAskedAbout)
{
    struct Kind {
        const char *name;
        std::function<void(Shop &)> stage;
        std::size_t edits, inserts, deletes;
    };
    const Kind kinds[] = {
        {"edit", [](Shop &shop) { shop.stage("Ada Lovelace"); }, 1, 0, 0},
        {"insert",
         [](Shop &shop) {
             // Only the name is given. The id is an INTEGER PRIMARY KEY, which SQLite fills in by
             // itself.
             shop.model->stagedEdits().stageNewRow({{"name", "Grace Hopper"}});
         },
         0, 1, 0},
        {"delete",
         [](Shop &shop) {
             shop.model->stagedEdits().toggleDeleteRow(shop.model->browser().tableDataResult()->rows.at(0));
         },
         0, 0, 1},
    };
    // Three kinds, five ways and two answers make 30 runs, each with its own shop.
    for (const Kind &kind : kinds) {
        for (const auto &way : waysOfLeaving()) {
            for (const bool discard : {false, true}) {
                SCOPED_TRACE(std::string(kind.name) + " / " + way.name + (discard ? " / discard" : " / cancel"));
                Shop shop;
                ASSERT_TRUE(shop.connected);
                kind.stage(shop);
                ASSERT_EQ(shop.staged(), 1U);
                bool finished = false;
                ASSERT_TRUE(startLeaving(shop, way, finished)) << "left unasked";
                const auto &question = *shop.model->leaveQuestion().question();
                EXPECT_EQ(question.edits, kind.edits);
                EXPECT_EQ(question.inserts, kind.inserts);
                EXPECT_EQ(question.deletes, kind.deletes);
                if (discard) {
                    shop.model->leaveQuestion().discard();
                    // Waits for both conditions, because disconnecting and deleting report
                    // finished before the question is answered.
                    EXPECT_TRUE(waitUntil([&] { return finished && way.left(shop); }));
                    EXPECT_EQ(shop.staged(), 0U);
                } else {
                    shop.model->leaveQuestion().cancel();
                    EXPECT_TRUE(waitUntil([&] { return finished; }));
                    EXPECT_EQ(shop.staged(), 1U);
                    EXPECT_TRUE(shop.activeIs(shop.profile));
                }
                // Holds for both answers: neither Cancel nor Discard may write to the file.
                EXPECT_EQ(shop.storedName(), "Ada");
            }
        }
    }
}

// The two answers that let the user go differ only in the file: discard leaves "Ada" there, apply
// writes "Ada Lovelace" first. Both must end with nothing staged and the way gone through.
TEST(DBStudioViewModelLeaveQuestion, DiscardOrApplyEmptiesTheStagedSetAndLeaves)
{
    struct Answer {
        const char *name;
        // A pointer to a member function, so that both answers run through the same steps.
        void (StudioLeaveQuestion::*answer)();
        std::string stored;
    };
    const Answer answers[] = {{"discard", &StudioLeaveQuestion::discard, "Ada"},
                              {"apply", &StudioLeaveQuestion::apply, "Ada Lovelace"}};
    for (const Answer &answer : answers) {
        for (const auto &way : waysOfLeaving()) {
            SCOPED_TRACE(std::string(answer.name) + " / " + way.name);
            Shop shop;
            ASSERT_TRUE(shop.connected);
            shop.stage("Ada Lovelace");
            bool finished = false;
            ASSERT_TRUE(startLeaving(shop, way, finished));
            (shop.model->leaveQuestion().*answer.answer)();
            EXPECT_TRUE(waitUntil([&] { return finished && way.left(shop); }));
            EXPECT_EQ(shop.staged(), 0U);
            EXPECT_EQ(shop.storedName(), answer.stored);
        }
    }
}

// The staged bar's Discard asks first: staying keeps every change, discarding drops them all and writes
// nothing; with nothing staged there is nothing to ask.
TEST(DBStudioViewModelLeaveQuestion, TheStagedBarsDiscardAsksFirst)
{
    Shop shop;
    ASSERT_TRUE(shop.connected);
    StudioStagedEdits &edits = shop.model->stagedEdits();
    edits.requestDiscardStagedChanges();
    EXPECT_FALSE(edits.showDiscardQuestion());

    shop.stage("Ada Lovelace");
    // Row 1 is Grace. The edit is on row 0, so these are two separate changes and the count is 2.
    edits.toggleDeleteRow(shop.model->browser().tableDataResult()->rows.at(1));
    // Staying comes first, so the second round asks about the same two changes and can then drop
    // them.
    for (const bool discard : {false, true}) {
        edits.requestDiscardStagedChanges();
        ASSERT_TRUE(edits.showDiscardQuestion());
        EXPECT_EQ(shop.staged(), 2U);
        edits.answerDiscardQuestion(discard);
        EXPECT_FALSE(edits.showDiscardQuestion());
        EXPECT_EQ(shop.staged(), discard ? 0U : 2U);
    }
    EXPECT_EQ(shop.storedName(), "Ada");
}

// The trigger no_refused aborts an update that sets this name, so the write fails inside the
// database. The attempt must then end on "customers" with the edit still staged, leaving the user
// able to correct it.
TEST(DBStudioViewModelLeaveQuestion, ARefusedApplyStaysWithTheEdits)
{
    Shop shop;
    ASSERT_TRUE(shop.connected);
    shop.stage("refused");
    bool finished = false;
    ASSERT_TRUE(startLeaving(shop, waysOfLeaving().front(), finished));
    shop.model->leaveQuestion().apply();
    // Finished here means given up: the callback also comes when the apply fails, and "orders" is
    // not shown.
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(shop.model->context().toastIsError());
    EXPECT_EQ(shop.staged(), 1U);
    EXPECT_EQ(shop.model->browser().selectedTableName(), "customers");
    EXPECT_EQ(shop.storedName(), "Ada");
}

// Two questions in a row: first whether to apply, then, as the connection is a production one,
// whether the guard may let the write through. The move to "orders" has to wait for the second
// answer too.
TEST(DBStudioViewModelLeaveQuestion, AnApplyTheSafetyGuardHoldsLeavesOnlyOnceConfirmed)
{
    Shop shop(EnvironmentTag::production);
    ASSERT_TRUE(shop.connected);
    shop.stage("Ada Lovelace");
    const Way &toOrders = waysOfLeaving().front();
    bool finished = false;

    // The guard's question dropped: nothing written, nothing left.
    ASSERT_TRUE(startLeaving(shop, toOrders, finished));
    shop.model->leaveQuestion().apply();
    // The apply stops here: the write is held and the file is untouched until confirm() or
    // cancel().
    ASSERT_TRUE(shop.model->guard().held().has_value());
    shop.model->guard().cancel();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // Dropping the guard's question has the same effect as cancelling the first one, so the edit
    // can be applied again below.
    EXPECT_EQ(shop.staged(), 1U);
    EXPECT_EQ(shop.model->browser().selectedTableName(), "customers");
    EXPECT_EQ(shop.storedName(), "Ada");

    // Confirmed: written, then the other table is shown.
    ASSERT_TRUE(startLeaving(shop, toOrders, finished));
    shop.model->leaveQuestion().apply();
    ASSERT_TRUE(shop.model->guard().held().has_value());
    shop.model->guard().confirm();
    EXPECT_TRUE(waitUntil([&] { return finished && toOrders.left(shop); }));
    // The move comes after the write, so once "orders" is shown the new name must already be in
    // the file.
    EXPECT_EQ(shop.storedName(), "Ada Lovelace");
    EXPECT_EQ(shop.staged(), 0U);
}

// One shop goes through the ways in turn: to "orders", back to "customers", over to the other
// connection, then disconnected. The loop ends there, so deletion is not reached.
TEST(DBStudioViewModelLeaveQuestion, NothingStagedLeavesWithoutAsking)
{
    Shop shop;
    ASSERT_TRUE(shop.connected);
    for (const auto &way : waysOfLeaving()) {
        SCOPED_TRACE(way.name);
        bool finished = false;
        EXPECT_FALSE(startLeaving(shop, way, finished));
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        if (!shop.model->context().activeConnectionID()) {
            break; // the rest need the connection that was just left
        }
    }
}

// There is room for one question only. A second attempt to leave ends the first as if it had been
// cancelled, and the answer given afterwards applies to the second.
TEST(DBStudioViewModelLeaveQuestion, ANewQuestionSendsTheOneUpBack)
{
    Shop shop;
    ASSERT_TRUE(shop.connected);
    shop.stage("Ada Lovelace");
    bool firstFinished = false;
    bool secondFinished = false;
    shop.model->browser().selectTable("orders", [&] { firstFinished = true; });
    shop.model->connections().connect(shop.other, [&] { secondFinished = true; });
    // Checked without waiting: the first attempt's callback must run while the second is being
    // started, so that its caller is not left hanging.
    EXPECT_TRUE(firstFinished);
    ASSERT_TRUE(shop.model->leaveQuestion().question().has_value());
    EXPECT_EQ(shop.model->leaveQuestion().question()->leaving, Leaving::otherConnection);
    shop.model->leaveQuestion().discard();
    EXPECT_TRUE(waitUntil([&] { return secondFinished && shop.activeIs(shop.other); }));
    // "other" is the only table of the second file. Seeing it rather than "orders" shows that the
    // replaced attempt was not carried out after the discard.
    EXPECT_EQ(shop.model->browser().selectedTableName(), "other");
}

} // namespace
} // namespace vorndb::test
