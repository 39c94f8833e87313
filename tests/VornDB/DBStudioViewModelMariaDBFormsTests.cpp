// MariaDB values whose text depends on the session (time zone, sql_mode), whose type's text misleads
// (ENUM and SET members that look like numbers, BIT, FLOAT), keys the page must name itself (INVISIBLE),
// and tables that cannot roll back: each case reads the page as the studio does, stages, commits and
// checks with the server's own dump that exactly the picked rows and cells changed, or that the refusal
// is true and nothing was written.
#include "StudioServerSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vorndb::test {
namespace {

using namespace std::chrono_literals;

// Sessions of these users start under the given zone and extra modes, as under a server whose defaults
// say so; the test's own user (which may do anything) keeps the server's defaults.
constexpr const char *sessionDefaults =
    "SET GLOBAL init_connect = \"SET SESSION "
    "time_zone = CASE SUBSTRING_INDEX(USER(), '@', 1) WHEN 'vorn_forms_ny' THEN 'America/New_York' "
    "WHEN 'vorn_forms_dublin' THEN 'Europe/Dublin' ELSE @@SESSION.time_zone END, "
    "sql_mode = CASE SUBSTRING_INDEX(USER(), '@', 1) "
    "WHEN 'vorn_forms_ny' THEN CONCAT(@@SESSION.sql_mode, ',PAD_CHAR_TO_FULL_LENGTH,NO_BACKSLASH_ESCAPES') "
    "WHEN 'vorn_forms_dublin' THEN 'ANSI_QUOTES,PAD_CHAR_TO_FULL_LENGTH' ELSE @@SESSION.sql_mode END\"";

struct MariaDBStudio : StudioFixture {
    // `user`: one of the users above, or empty for the test's own.
    explicit MariaDBStudio(const std::string &user = {})
    {
        profile = mariaDBProfile();
        profile.id = UUID::random();
        profile.name = "MariaDB";
        admin = profile;
        if (!user.empty()) {
            direct(std::string(sessionDefaults) + "; CREATE USER IF NOT EXISTS '" + user + "'@'%' IDENTIFIED BY '" +
                   password.value_or("") + "'; GRANT ALL PRIVILEGES ON `" + profile.database + "`.* TO '" + user +
                   "'@'%'");
            profile.username = user;
        }
        table = uniqueName("forms");
    }
    ~MariaDBStudio() { direct("DROP TABLE IF EXISTS `" + table + "`"); }

    // As the test's own user, under the server's defaults.
    QueryResult direct(const std::string &sql) { return driver.executeQuery({admin, password}, sql); }
    // As the profile's user, under its session's defaults.
    QueryResult asUser(const std::string &sql) { return driver.executeQuery({profile, password}, sql); }
    // One text per row, in UTC and in key order.
    std::vector<std::string> dump(const std::string &selectList)
    {
        std::vector<std::string> lines;
        const auto result =
            direct("SET time_zone = '+00:00'; SELECT " + selectList + " FROM `" + table + "` ORDER BY 1");
        for (const QueryRowRef row : result.rows) {
            lines.push_back(row.values.at(0).displayString());
        }
        return lines;
    }
    bool connect()
    {
        saveWithPassword(*model, profile, password);
        keyring = !model->context().toastIsError();
        return keyring &&
               runToCompletion([&](auto done) { model->connections().connect(profile, std::move(done)); }, 30s) &&
               model->connections().activeConnectionID() == profile.id;
    }
    bool select()
    {
        return runToCompletion([&](auto done) { model->browser().selectTable(table, std::move(done)); }, 30s) &&
               model->browser().tableDataResult().has_value();
    }
    // Asks to commit; a confirmation raised is answered yes.
    bool commit()
    {
        if (!runToCompletion([&](auto done) { model->stagedEdits().requestCommitStagedChanges(std::move(done)); },
                             30s)) {
            return false;
        }
        confirmation = model->guard().held() ? std::optional(model->guard().held()->title) : std::nullopt;
        return !confirmation || runToCompletion([&](auto done) { model->guard().confirm(std::move(done)); }, 60s);
    }
    const QueryResult &page() const { return *model->browser().tableDataResult(); }
    QueryRowRef row(std::size_t index) const { return page().rows.at(index); }
    int column(const std::string &name) const
    {
        for (const QueryColumn &c : page().columns) {
            if (c.name == name) {
                return c.index;
            }
        }
        return -1;
    }
    std::string toast() const { return model->context().toastMessage().value_or(""); }

    DatabaseConnectionProfile profile;
    DatabaseConnectionProfile admin;
    std::optional<std::string> password = envOr("MYSQL_PWD");
    std::string table;
    CLIProcessDatabaseDriver driver;
    std::optional<std::string> confirmation;
    bool keyring = false;
};

struct FormCase {
    std::string name;
    std::string user;    // whose session defaults the studio meets
    std::string columns; // of the table, with its key
    std::string rows;    // INSERT values, written in UTC
    std::function<void(MariaDBStudio &)> stage;
    std::string dump; // one text per row
    std::vector<std::string> before;
    std::vector<std::string> after;
    std::string refusal{}; // when set: the commit or the staging is refused with a toast holding this
};

void runCase(const FormCase &c)
{
    SCOPED_TRACE(c.name);
    MariaDBStudio studio(c.user);
    studio.direct("CREATE TABLE `" + studio.table + "` (" + c.columns + ")");
    studio.direct("SET time_zone = '+00:00'; INSERT INTO `" + studio.table + "` VALUES " + c.rows);
    ASSERT_EQ(studio.dump(c.dump), c.before);
    const bool connected = studio.connect();
    VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected) << studio.toast();
    ASSERT_TRUE(studio.select()) << studio.toast();
    c.stage(studio);
    if (!studio.model->stagedEdits().stagedChanges().isEmpty()) {
        ASSERT_TRUE(studio.commit());
    }
    if (c.refusal.empty()) {
        EXPECT_FALSE(studio.model->context().toastIsError()) << studio.toast();
    } else {
        EXPECT_TRUE(studio.model->context().toastIsError()) << studio.toast();
        EXPECT_NE(studio.toast().find(c.refusal), std::string::npos) << studio.toast();
    }
    EXPECT_EQ(studio.dump(c.dump), c.after);
}

// Stages the typed text for the named cell of the page's row.
std::function<void(MariaDBStudio &)> edit(std::size_t row, std::string column, std::string typed)
{
    return [=](MariaDBStudio &s) { s.model->stagedEdits().stageCellEdit(s.row(row), s.column(column), typed); };
}

std::function<void(MariaDBStudio &)> remove(std::size_t row)
{
    return [=](MariaDBStudio &s) { s.model->stagedEdits().toggleDeleteRow(s.row(row)); };
}

class MariaDBForms : public ::testing::Test {
protected:
    void SetUp() override { VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server"); }
};

// The hour a clock repeats when daylight saving ends: its two instants print alike in the zone, so the
// page and the commit name TIMESTAMP values in UTC, whatever zone the session starts in.
TEST_F(MariaDBForms, TimestampsOfARepeatedHourStayTwoValues)
{
    const std::string twoRows = "('2024-11-03 05:30:00', 'same'), ('2024-11-03 06:30:00', 'same')";
    const std::string dump = "CONCAT(k, '=', v)";
    const std::vector<std::string> before{"2024-11-03 05:30:00=same", "2024-11-03 06:30:00=same"};
    const std::vector<FormCase> cases{
        {"New York: the later key edited",
         "vorn_forms_ny",
         "k TIMESTAMP PRIMARY KEY, v VARCHAR(20)",
         twoRows,
         edit(1, "v", "edited"),
         dump,
         before,
         {"2024-11-03 05:30:00=same", "2024-11-03 06:30:00=edited"}},
        {"New York: the later key deleted",
         "vorn_forms_ny",
         "k TIMESTAMP PRIMARY KEY, v VARCHAR(20)",
         twoRows,
         remove(1),
         dump,
         before,
         {"2024-11-03 05:30:00=same"}},
        {"Dublin under ANSI_QUOTES: the later key deleted",
         "vorn_forms_dublin",
         "k TIMESTAMP PRIMARY KEY, v VARCHAR(20)",
         "('2024-10-27 00:30:00', 'same'), ('2024-10-27 01:30:00', 'same')",
         remove(1),
         dump,
         {"2024-10-27 00:30:00=same", "2024-10-27 01:30:00=same"},
         {"2024-10-27 00:30:00=same"}},
        {"New York: a row whose seen TIMESTAMP is in the repeated hour is deleted",
         "vorn_forms_ny",
         "k INT PRIMARY KEY, t TIMESTAMP NULL, v VARCHAR(20)",
         "(1, '2024-11-03 05:30:00', 'a'), (2, '2024-11-03 06:30:00', 'b')",
         remove(1),
         "CONCAT(k, '=', t)",
         {"1=2024-11-03 05:30:00", "2=2024-11-03 06:30:00"},
         {"1=2024-11-03 05:30:00"}},
        // The commit leaves the session in the server's own zone, where this instant's local time names two
        // instants: it is refused rather than written as the other one.
        {"New York: a TIMESTAMP typed as the page shows it (UTC), in the hour the zone repeats",
         "vorn_forms_ny",
         "k INT PRIMARY KEY, t TIMESTAMP NULL",
         "(1, '2024-11-03 05:30:00'), (2, '2024-11-03 05:30:00')",
         edit(1, "t", "2024-11-03 06:30:00"),
         "CONCAT(k, '=', t)",
         {"1=2024-11-03 05:30:00", "2=2024-11-03 05:30:00"},
         {"1=2024-11-03 05:30:00", "2=2024-11-03 05:30:00"},
         "falls in an hour the session time zone repeats"},
        {"Padded CHAR keys under PAD_CHAR_TO_FULL_LENGTH and a NO PAD collation",
         "vorn_forms_ny",
         "k CHAR(5) COLLATE utf8mb4_nopad_bin PRIMARY KEY, v VARCHAR(20)",
         "('ab', 'x'), ('abc', 'y')",
         edit(0, "v", "edited"),
         "CONCAT(HEX(k), '=', v)",
         {"616263=y", "6162=x"},
         {"616263=y", "6162=edited"}},
    };
    for (const FormCase &c : cases) {
        runCase(c);
    }
}

// The client prints a FLOAT to six digits: a FLOAT key is refused with its reason, and a FLOAT cell is
// read and checked exactly.
TEST_F(MariaDBForms, FloatsAreNamedExactlyOrNotAtAll)
{
    const std::string floatKey = "This table's primary key is a floating-point column";
    const std::vector<FormCase> cases{
        {"FLOAT keys 1 and 1.0000001 with equal cells: editing the second",
         "",
         "k FLOAT PRIMARY KEY, v VARCHAR(20)",
         "(1, 'same'), (1.0000001, 'same')",
         edit(1, "v", "edited"),
         "CONCAT(CAST(k AS DOUBLE), '=', v)",
         {"1.0000001192092896=same", "1=same"},
         {"1.0000001192092896=same", "1=same"},
         floatKey},
        {"a FLOAT key 0.1 deleted",
         "",
         "k FLOAT PRIMARY KEY, v VARCHAR(20)",
         "(0.1, 'a'), (0.2, 'b')",
         remove(0),
         "CONCAT(CAST(k AS DOUBLE), '=', v)",
         {"0.10000000149011612=a", "0.20000000298023224=b"},
         {"0.10000000149011612=a", "0.20000000298023224=b"},
         floatKey},
        {"a row with a FLOAT 0.1 cell deleted",
         "",
         "k INT PRIMARY KEY, f FLOAT, d DOUBLE",
         "(1, 0.1, 0.1), (2, 16777217, 0.30000000000000004)",
         remove(0),
         "CONCAT(k, '=', CAST(f AS DOUBLE))",
         {"1=0.10000000149011612", "2=16777216"},
         {"2=16777216"}},
        {"a FLOAT cell edited, and another beside a DOUBLE deleted",
         "",
         "k INT PRIMARY KEY, f FLOAT, d DOUBLE",
         "(1, 1.0000001, 0.1), (2, 16777217, 0.30000000000000004)",
         [](MariaDBStudio &s) {
             s.model->stagedEdits().stageCellEdit(s.row(0), s.column("f"), "2.5");
             s.model->stagedEdits().toggleDeleteRow(s.row(1));
         },
         "CONCAT(k, '=', CAST(f AS DOUBLE))",
         {"1=1.0000001192092896", "2=16777216"},
         {"1=2.5"}},
        {"a FLOAT cell changed by another client in its seventh digit is not overwritten",
         "",
         "k INT PRIMARY KEY, f FLOAT",
         "(1, 1), (2, 2)",
         [](MariaDBStudio &s) {
             s.model->stagedEdits().stageCellEdit(s.row(0), s.column("f"), "5");
             s.direct("UPDATE `" + s.table + "` SET f = 1.0000001 WHERE k = 1");
         },
         "CONCAT(k, '=', CAST(f AS DOUBLE))",
         {"1=1", "2=2"},
         {"1=1.0000001192092896", "2=2"},
         "The row changed or was removed since it was read"},
    };
    for (const FormCase &c : cases) {
        runCase(c);
    }
    // The grid shows the float each cell holds, not six digits of it.
    MariaDBStudio studio;
    studio.direct("CREATE TABLE `" + studio.table + "` (k INT PRIMARY KEY, f FLOAT); INSERT INTO `" + studio.table +
                  "` VALUES (1, 1.0000001), (2, 16777217), (3, NULL)");
    const bool connected = studio.connect();
    VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected && studio.select()) << studio.toast();
    EXPECT_EQ(studio.row(0).values[1], DBCellValue::text("1.0000001"));
    EXPECT_EQ(studio.row(1).values[1], DBCellValue::text("16777216"));
    EXPECT_TRUE(studio.row(2).values[1].isNull());
}

// Typed text reads by the column's type, never by words inside its text ("print" holds INT, "decimal"
// DEC): an ENUM or SET member goes out as the member, which a bare number would only index.
TEST_F(MariaDBForms, EnumAndSetMembersThatLookLikeNumbersAreStoredAsTyped)
{
    const std::string dump = "CONCAT(k, '=', e, '/', s)";
    const std::string columns =
        "k INT PRIMARY KEY, e ENUM('print','2','1') NOT NULL DEFAULT 'print', s SET('decimal','3','x','1') NOT NULL";
    const std::vector<FormCase> cases{
        {"ENUM member 1",
         "",
         columns,
         "(1, 'print', 'x'), (2, 'print', 'x')",
         edit(0, "e", "1"),
         dump,
         {"1=print/x", "2=print/x"},
         {"1=1/x", "2=print/x"}},
        {"SET member 3",
         "",
         columns,
         "(1, 'print', 'x'), (2, 'print', 'x')",
         edit(1, "s", "3"),
         dump,
         {"1=print/x", "2=print/x"},
         {"1=print/x", "2=print/3"}},
        {"SET member 1 beside the bit that 1 indexes",
         "",
         columns,
         "(1, '2', 'x')",
         edit(0, "s", "1"),
         dump,
         {"1=2/x"},
         {"1=2/1"}},
        {"a new row with ENUM member 1",
         "",
         columns,
         "(1, 'print', 'x')",
         [](MariaDBStudio &s) {
             ASSERT_TRUE(waitUntil([&] { return s.model->browser().selectedTableIsDescribed(); }, 30s));
             s.model->stagedEdits().stageNewRow({{"k", "2"}, {"e", "1"}, {"s", "3"}});
         },
         dump,
         {"1=print/x"},
         {"1=print/x", "2=1/3"}},
    };
    for (const FormCase &c : cases) {
        runCase(c);
    }
}

// A BIT value compared as bits: keys, a flag set to 1 and wide cells name their rows.
TEST_F(MariaDBForms, BitValuesNameTheirRows)
{
    const std::string dump = "CONCAT(k + 0, '=', flag + 0, '/', wide + 0, '/', v)";
    const std::string columns = "k BIT(8) PRIMARY KEY, flag BIT(1), wide BIT(64), v VARCHAR(20)";
    const std::string rows = "(b'11111111', 1, 18446744073709551615, 'a'), (b'00000001', 0, 1, 'b')";
    const std::vector<std::string> before{"1=0/1/b", "255=1/18446744073709551615/a"};
    const std::vector<FormCase> cases{
        {"a BIT key's row edited",
         "",
         columns,
         rows,
         edit(1, "v", "edited"),
         dump,
         before,
         {"1=0/1/b", "255=1/18446744073709551615/edited"}},
        {"a row with a BIT(1) flag set deleted", "", columns, rows, remove(1), dump, before, {"1=0/1/b"}},
        {"a BIT(64) cell edited as its hex",
         "",
         columns,
         rows,
         edit(0, "wide", "0000000000000002"),
         dump,
         before,
         {"1=0/2/b", "255=1/18446744073709551615/a"}},
        {"a BIT(1) flag under an INT key edited",
         "",
         "k INT PRIMARY KEY, flag BIT(1)",
         "(1, 1), (2, 1)",
         edit(0, "flag", "00"),
         "CONCAT(k, '=', flag + 0)",
         {"1=1", "2=1"},
         {"1=0", "2=1"}},
    };
    for (const FormCase &c : cases) {
        runCase(c);
    }
}

// "SELECT *" leaves an INVISIBLE column out; the page names it, so its key is a key.
TEST_F(MariaDBForms, AnInvisibleKeyIsAKey)
{
    const std::vector<FormCase> cases{
        {"an INVISIBLE AUTO_INCREMENT key",
         "",
         "k INT AUTO_INCREMENT INVISIBLE PRIMARY KEY, v VARCHAR(20)",
         "('a'), ('b')",
         edit(1, "v", "edited"),
         "CONCAT(k, '=', v)",
         {"1=a", "2=b"},
         {"1=a", "2=edited"}},
        {"an INVISIBLE text key of two columns, deleted",
         "",
         "k VARCHAR(10) NOT NULL DEFAULT '' INVISIBLE, n INT, v VARCHAR(20), PRIMARY KEY (k, n)",
         "(1, 'same'), (2, 'same')",
         remove(0),
         "CONCAT(n, '=', v)",
         {"1=same", "2=same"},
         {"2=same"}},
    };
    for (const FormCase &c : cases) {
        runCase(c);
    }
}

// MyISAM, Aria and MEMORY keep each statement as it runs: a commit of several changes asks first, runs
// them one by one, and its result names exactly the ones written.
TEST_F(MariaDBForms, TablesThatCannotRollBackSayWhatWasWritten)
{
    for (const std::string engine : {"MyISAM", "Aria", "MEMORY"}) {
        SCOPED_TRACE(engine);
        MariaDBStudio studio;
        const std::string table = "`" + studio.table + "`";
        studio.direct("CREATE TABLE " + table + " (k INT PRIMARY KEY, v VARCHAR(20), UNIQUE (v)) ENGINE=" + engine +
                      "; INSERT INTO " + table + " VALUES (1, 'a'), (2, 'b'), (3, 'c')");
        const bool connected = studio.connect();
        VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
        ASSERT_TRUE(connected && studio.select()) << studio.toast();
        auto &staged = studio.model->stagedEdits();

        // The second edit breaks the unique key: the first stays written, and the result says so.
        staged.stageCellEdit(studio.row(0), 1, "x");
        staged.stageCellEdit(studio.row(1), 1, "c");
        EXPECT_NE(staged.stagedCommitNote().find("cannot roll back"), std::string::npos);
        ASSERT_TRUE(studio.commit());
        EXPECT_EQ(studio.confirmation, "Commit Changes That Cannot Be Undone");
        EXPECT_TRUE(studio.model->context().toastIsError());
        const std::string toast = studio.toast();
        const auto written = toast.find("Written (1 of 2):\nUPDATE ");
        const auto notWritten = toast.find("\nNot written (1), from:\nUPDATE ");
        EXPECT_TRUE(written != std::string::npos && notWritten != std::string::npos && written < notWritten) << toast;
        EXPECT_NE(toast.find("SET `v` = 'x'"), std::string::npos) << toast;
        EXPECT_NE(toast.find("Duplicate entry"), std::string::npos) << toast;
        EXPECT_EQ(studio.toast().find("Nothing was committed"), std::string::npos) << studio.toast();
        EXPECT_EQ(studio.dump("CONCAT(k, '=', v)"), (std::vector<std::string>{"1=x", "2=b", "3=c"}));

        // A row another client changed meanwhile: the changes before it stay (deletes run first), and it is
        // named as not written.
        staged.discardStagedChanges();
        ASSERT_TRUE(studio.select());
        staged.toggleDeleteRow(studio.row(1));
        staged.stageCellEdit(studio.row(2), 1, "y");
        studio.direct("UPDATE " + table + " SET v = 'z' WHERE k = 3");
        ASSERT_TRUE(studio.commit());
        EXPECT_NE(studio.toast().find("Written (1 of 2):"), std::string::npos) << studio.toast();
        EXPECT_NE(studio.toast().find("Its row changed"), std::string::npos) << studio.toast();
        EXPECT_EQ(studio.toast().find("Nothing was committed"), std::string::npos) << studio.toast();
        EXPECT_EQ(studio.dump("CONCAT(k, '=', v)"), (std::vector<std::string>{"1=x", "3=z"}));

        // One change asks nothing more than any commit does, and commits.
        staged.discardStagedChanges();
        ASSERT_TRUE(studio.select());
        staged.stageCellEdit(studio.row(0), 1, "w");
        ASSERT_TRUE(studio.commit());
        EXPECT_EQ(studio.confirmation, std::nullopt);
        EXPECT_FALSE(studio.model->context().toastIsError()) << studio.toast();
        EXPECT_EQ(studio.dump("CONCAT(k, '=', v)"), (std::vector<std::string>{"1=w", "3=z"}));

        // A row a trigger keeps as it was, after one change written: the result says the server kept it.
        studio.direct("CREATE TRIGGER `" + studio.table + "_keep` BEFORE UPDATE ON " + table +
                      " FOR EACH ROW SET NEW.v = IF(OLD.k = 3, OLD.v, NEW.v)");
        ASSERT_TRUE(studio.select());
        staged.toggleDeleteRow(studio.row(0));
        staged.stageCellEdit(studio.row(1), 1, "q");
        ASSERT_TRUE(studio.commit());
        EXPECT_NE(studio.toast().find("Written (1 of 2):"), std::string::npos) << studio.toast();
        EXPECT_NE(studio.toast().find("The server kept its row as it was"), std::string::npos) << studio.toast();
        EXPECT_EQ(studio.toast().find("Nothing was committed"), std::string::npos) << studio.toast();
        EXPECT_EQ(studio.dump("CONCAT(k, '=', v)"), (std::vector<std::string>{"3=z"}));
    }
}

// A transactional table says nothing of the kind and asks nothing more.
TEST_F(MariaDBForms, AnInnoDBTableCommitsAllOrNothingAsBefore)
{
    MariaDBStudio studio;
    const std::string table = "`" + studio.table + "`";
    studio.direct("CREATE TABLE " + table + " (k INT PRIMARY KEY, v VARCHAR(20), UNIQUE (v)) ENGINE=InnoDB; " +
                  "INSERT INTO " + table + " VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    const bool connected = studio.connect();
    VORN_REQUIRE_SERVICE(studio.keyring, "a Secret Service (scripts/services session)");
    ASSERT_TRUE(connected && studio.select()) << studio.toast();
    auto &staged = studio.model->stagedEdits();
    staged.stageCellEdit(studio.row(0), 1, "x");
    staged.stageCellEdit(studio.row(1), 1, "c");
    EXPECT_EQ(staged.stagedCommitNote(), "");
    ASSERT_TRUE(studio.commit());
    EXPECT_EQ(studio.confirmation, std::nullopt);
    EXPECT_TRUE(studio.model->context().toastIsError());
    EXPECT_EQ(studio.dump("CONCAT(k, '=', v)"), (std::vector<std::string>{"1=a", "2=b", "3=c"}));
}

} // namespace
} // namespace vorndb::test
