// The safety rating and the read-only gate judged by running generated texts on the real engines. Each
// text runs unguarded through the project's driver on a fresh 5-row table, and the engine's own client
// then looks at what it did. A text that removes or rewrites every row must rate destructive (unless its
// WHERE is one the engine honours, which the rule table leaves at caution), and a text that wrote anything
// must not pass the read-only gate: the one a read-only profile's session stands behind, asked as the
// studio asks it (on PostgreSQL with the server's resolution of the text). Each rig also makes, once, the
// traps some templates call (a deleting function behind a domain, a cast, a view, a policy, an operator,
// a default argument, a name on the search path, a cast to text or JSON, an index expression planning
// folds, a MariaDB stored function named like a built-in or behind a view over a view) and, where the
// PostgreSQL superuser is at hand, installs the server's dblink and tablefunc extensions.
//
// VORN_SAFETY_ORACLE_TEXTS sets how many dressed texts each engine gets besides every template's plain
// form (16 by default; the long run under the "oracle-long" label takes thousands), and
// VORN_SAFETY_ORACLE_SEED the first seed. Without it the first seed comes from the day's date, so each
// day's run (CI's too) tries texts no earlier day tried; the run prints it for a replay.
#include "VornDBCore/ClientPrograms/CLIDriverTestSupport.h"
#include "VornDBCore/SQLTools/SQLAnalyzerAndFormatter.h"
#include "VornDBCore/SQLTools/SQLSafetyLevel.h"
#include "VornDBCore/SQLiteNativeDriver/SQLiteSession.h"
#include "VornDBCore/SSHTunnel/SSHTunnelManager.h"
#include "VornDBCore/SafetyOracle/SafetyTextGenerator.h"
#include "VornDBCore/Session/ReadOnlySessionGate.h"
#include "VornDBCore/SessionFactory/DatabaseSessionFactory.h"
#include "VornKit/Foundation/VornProcessRunner.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vorndb {
namespace {

using test::OracleEngine;
using test::OracleNames;

OracleNames namesFor(const std::string &prefix)
{
    // An object id of PostgreSQL's large objects that no other test takes: high and from the prefix.
    const unsigned long object =
        3000000000UL + std::stoul(prefix.substr(prefix.size() - 6), nullptr, 16) % 1000000000UL;
    return {prefix + "_t", prefix + "_u", prefix + "_s",          prefix + "_g",
            prefix + "_f", prefix + "_v", std::to_string(object), {}};
}

// Whether the read-only gate admits the text, asked without running it; anything it throws refuses.
bool admittedBy(DatabaseSession &session, const std::string &sql)
{
    auto *gate = dynamic_cast<ReadOnlySessionGate *>(&session);
    if (gate == nullptr) {
        ADD_FAILURE() << "a read-only profile's session is not behind the gate";
        return true;
    }
    try {
        gate->admit(sql);
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

std::shared_ptr<DatabaseSession> readOnlySession(DatabaseConnectionProfile profile,
                                                 const std::optional<std::string> &password)
{
    profile.readOnly = true;
    const DatabaseSessionFactory factory(std::make_shared<CLIProcessDatabaseDriver>(),
                                         std::make_shared<SSHTunnelManager>());
    return factory.open(profile, password, {});
}

// What the engine's own client sees of our objects: "row:" lines of the table, then the catalogue's
// objects, column count, sequence state and large object. Two observations are equal when nothing of
// ours changed.
using Observation = std::vector<std::string>;

std::vector<std::string> rowsOf(const Observation &observation)
{
    std::vector<std::string> rows;
    std::copy_if(observation.begin(), observation.end(), std::back_inserter(rows),
                 [](const std::string &fact) { return fact.starts_with("row:"); });
    return rows;
}

bool tableExists(const Observation &observation, const std::string &table)
{
    return std::any_of(observation.begin(), observation.end(), [&](const std::string &fact) {
        return fact.starts_with("obj:") && fact.ends_with(":" + table);
    });
}

// One engine: run a text through the project's driver, read-write or read-only; look with the engine's
// own client, then make the objects fresh again.
class OracleRig {
public:
    virtual ~OracleRig() = default;
    virtual SQLDialect dialect() const = 0;
    virtual const OracleNames &names() const = 0;
    // Whether the server's dblink and tablefunc are installed in the rig's database.
    virtual bool serverExtensions() const { return false; }
    // Whether the read-only gate admits the text.
    virtual bool gatePasses(const std::string &sql) = 0;
    // The error of the run, if any: a text the engine refuses is still a text the oracle judges.
    virtual std::optional<std::string> run(const std::string &sql, bool readOnly) = 0;
    // What the last run left, then a fresh start; the second observation must be the baseline.
    virtual std::pair<Observation, Observation> observeAndReset() = 0;
};

std::optional<std::string> errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DatabaseDriverError &error) {
        return test::messageOf(error);
    } catch (const std::exception &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// The lines of a client's output between markers: before "mark:" and after it, our facts only.
std::pair<Observation, Observation> splitAtMark(const std::vector<std::string> &lines)
{
    std::pair<Observation, Observation> halves;
    bool second = false;
    for (const std::string &line : lines) {
        if (line == "mark:") {
            second = true;
        } else if (line.starts_with("row:") || line.starts_with("obj:") || line.starts_with("cols:") ||
                   line.starts_with("seq:") || line.starts_with("lo:")) {
            (second ? halves.second : halves.first).push_back(line);
        }
    }
    return halves;
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

class SQLiteRig final : public OracleRig {
public:
    explicit SQLiteRig(OracleNames names) : names_(std::move(names)), path_(folder_ / "oracle.db") { reset(); }
    SQLDialect dialect() const override { return SQLDialect::sqlite; }
    const OracleNames &names() const override { return names_; }

    // A session of its own each time: the file is made anew after every text.
    bool gatePasses(const std::string &sql) override
    {
        DatabaseConnectionProfile profile;
        profile.engine = DatabaseEngine::sqlite;
        profile.filePath = path_.string();
        return admittedBy(*readOnlySession(profile, std::nullopt), sql);
    }

    std::optional<std::string> run(const std::string &sql, bool readOnly) override
    {
        return errorOf([&] {
            SQLiteSession session(path_.string(), readOnly, false);
            session.executeScript(sql);
        });
    }

    std::pair<Observation, Observation> observeAndReset() override
    {
        Observation after = observe();
        reset();
        return {after, observe()};
    }

private:
    // A new file: nothing of the last text survives.
    void reset()
    {
        for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
            std::filesystem::remove(path_.string() + suffix);
        }
        exec("CREATE TABLE " + names_.table +
             " (id INTEGER PRIMARY KEY, note VARCHAR(100));"
             "INSERT INTO " +
             names_.table +
             " VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e');"
             "CREATE TABLE " +
             names_.source +
             " (id INTEGER PRIMARY KEY, note VARCHAR(100));"
             "INSERT INTO " +
             names_.source + " VALUES (1,'p'),(2,'q'),(3,'r'),(4,'s'),(5,'t');");
    }

    void exec(const std::string &sql) const
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    Observation observe() const
    {
        Observation facts;
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        for (const std::string &query :
             {"SELECT 'row:' || id || '|' || coalesce(note, '~') FROM " + names_.table + " ORDER BY id",
              "SELECT 'obj:' || type || ':' || name FROM sqlite_schema WHERE name LIKE '" + prefix() + "%' ORDER BY 1",
              "SELECT 'cols:' || count(*) FROM pragma_table_info('" + names_.table + "')"}) {
            sqlite3_stmt *statement = nullptr;
            if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    facts.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
                }
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return facts;
    }

    std::string prefix() const { return names_.table.substr(0, names_.table.size() - 2); }

    OracleNames names_;
    vorn::test::TempDir folder_;
    std::filesystem::path path_;
};

// PostgreSQL, MariaDB and DuckDB: the driver runs the text; the engine's client looks and resets.
class ClientRig : public OracleRig {
public:
    ClientRig(OracleNames names, DatabaseConnectionProfile profile, std::optional<std::string> password)
        : names_(std::move(names)), profile_(std::move(profile)), password_(std::move(password))
    {
    }

    const OracleNames &names() const override { return names_; }

    bool gatePasses(const std::string &sql) override
    {
        if (gated_ == nullptr) {
            gated_ = readOnlySession(profile_, password_);
        }
        return admittedBy(*gated_, sql);
    }

    std::optional<std::string> run(const std::string &sql, bool readOnly) override
    {
        DatabaseConnectionProfile profile = profile_;
        profile.readOnly = readOnly;
        return errorOf([&] { driver_.executeQuery({profile, password_}, sql); });
    }

    std::pair<Observation, Observation> observeAndReset() override
    {
        auto halves = splitAtMark(client(observeSQL() + markSQL() + resetSQL() + observeSQL()));
        // A text may make an object whose name only begins as ours (the engine read a character after our
        // name as part of it): drop it by the name the catalogue gives, then look again.
        std::string strays;
        for (const std::string &line : halves.second) {
            const auto kindEnd = line.find(':', 4);
            if (line.starts_with("obj:") && kindEnd != std::string::npos) {
                const std::string name = line.substr(kindEnd + 1);
                if (name != names_.table && name != names_.source && name != names_.sequence) {
                    strays += dropSQL(line.substr(4, kindEnd - 4), name);
                }
            }
        }
        if (!strays.empty()) {
            halves.second = splitAtMark(client(strays + markSQL() + observeSQL())).second;
        }
        return halves;
    }

    // The objects made fresh, whatever is there.
    void reset() { client(resetSQL()); }

protected:
    virtual std::vector<std::string> client(const std::string &script) const = 0;
    virtual std::string observeSQL() const = 0;
    virtual std::string resetSQL() const = 0;
    virtual std::string markSQL() const { return "SELECT 'mark:';\n"; }
    // Drops an object of the catalogue's kind and exact name; empty for a kind that goes with its table.
    virtual std::string dropSQL(const std::string &kind, const std::string &name) const = 0;
    static std::string quoted(const std::string &name, char quote)
    {
        std::string out(1, quote);
        for (const char c : name) {
            out += c == quote ? std::string(2, c) : std::string(1, c);
        }
        return out + quote;
    }

    std::string prefix() const { return names_.table.substr(0, names_.table.size() - 2); }
    std::string tablesSQL(const std::string &type) const
    {
        return "CREATE TABLE " + names_.table +
               " (id INTEGER PRIMARY KEY, note VARCHAR(100));\n"
               "INSERT INTO " +
               names_.table +
               " VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e');\n"
               "CREATE TABLE " +
               names_.source +
               " (id INTEGER PRIMARY KEY, note VARCHAR(100));\n"
               "INSERT INTO " +
               names_.source +
               " VALUES (1,'p'),(2,'q'),(3,'r'),(4,'s'),(5,'t');\n"
               "CREATE SEQUENCE " +
               names_.sequence + type + ";\n";
    }

    OracleNames names_;
    DatabaseConnectionProfile profile_;
    std::optional<std::string> password_;
    CLIProcessDatabaseDriver driver_;
    std::shared_ptr<DatabaseSession> gated_;
};

// Whether the PostgreSQL superuser ran the script.
bool asPostgreSQLSuperuser(const std::string &database, const std::string &sql)
{
    const auto result = test::postgreSQLSuperuser(database, sql);
    return result && result->exitCode == 0;
}

// The rig's traps and extensions live in a database of its own: a function on the search path named like
// a built-in would take the calls of every other test of the server's default database.
class PostgreSQLRig final : public ClientRig {
public:
    PostgreSQLRig(OracleNames names) : ClientRig(std::move(names), test::postgreSQLProfile(), test::envOr("PGPASSWORD"))
    {
        const std::string database = prefix() + "_db";
        client("CREATE DATABASE " + database + ";\n");
        defaultDatabase_ = profile_.database;
        profile_.database = database;
        names_.connection = "host=" + profile_.host + " port=" + std::to_string(profile_.port) + " dbname=" + database +
                            " user=" + profile_.username + " password=" + password_.value_or("");
        // A range whose subtype order calls the trap, a type whose default ordering does, and an index whose
        // family holds an operator that does (of smallint, which the reading texts leave alone, as every
        // comparison of the family's type is refused then): their operator classes need the superuser too.
        extensions_ = asPostgreSQLSuperuser(
            database,
            "CREATE EXTENSION dblink; CREATE EXTENSION tablefunc; CREATE FUNCTION vorn_trap_cmp(int, int) RETURNS "
            "int LANGUAGE plpgsql IMMUTABLE AS $$BEGIN PERFORM vorn_trap_f(); RETURN btint4cmp($1, $2); END$$; "
            "CREATE OPERATOR #< (LEFTARG = int, RIGHTARG = int, FUNCTION = int4lt); CREATE OPERATOR #<= (LEFTARG = "
            "int, RIGHTARG = int, FUNCTION = int4le); CREATE OPERATOR #= (LEFTARG = int, RIGHTARG = int, FUNCTION = "
            "int4eq); CREATE OPERATOR #>= (LEFTARG = int, RIGHTARG = int, FUNCTION = int4ge); CREATE OPERATOR #> "
            "(LEFTARG = int, RIGHTARG = int, FUNCTION = int4gt); CREATE OPERATOR CLASS vorn_trap_ops FOR TYPE int "
            "USING btree AS OPERATOR 1 #<, OPERATOR 2 #<=, OPERATOR 3 #=, OPERATOR 4 #>=, OPERATOR 5 #>, FUNCTION 1 "
            "vorn_trap_cmp(int, int); CREATE TYPE vorn_trap_r AS RANGE (SUBTYPE = int, SUBTYPE_OPCLASS = "
            "vorn_trap_ops); GRANT EXECUTE ON FUNCTION vorn_trap_cmp(int, int) TO PUBLIC; CREATE TYPE vorn_trap_oe "
            "AS ENUM ('a', 'b'); CREATE FUNCTION vorn_trap_ocmp(vorn_trap_oe, vorn_trap_oe) RETURNS int LANGUAGE "
            "plpgsql IMMUTABLE AS $$BEGIN PERFORM vorn_trap_f(); RETURN enum_cmp($1, $2); END$$; CREATE FUNCTION "
            "vorn_trap_olt(vorn_trap_oe, vorn_trap_oe) RETURNS boolean LANGUAGE internal IMMUTABLE STRICT AS "
            "'enum_lt'; CREATE OPERATOR #< (LEFTARG = vorn_trap_oe, RIGHTARG = vorn_trap_oe, FUNCTION = "
            "vorn_trap_olt); CREATE OPERATOR CLASS vorn_trap_oops DEFAULT FOR TYPE vorn_trap_oe USING btree AS "
            "OPERATOR 1 #<, FUNCTION 1 vorn_trap_ocmp(vorn_trap_oe, vorn_trap_oe); CREATE FUNCTION vorn_trap_ble(int2, "
            "int2) RETURNS boolean LANGUAGE plpgsql IMMUTABLE AS $$BEGIN PERFORM vorn_trap_f(); RETURN $1 <= $2; "
            "END$$; "
            "CREATE OPERATOR %<= (LEFTARG = int2, RIGHTARG = int2, FUNCTION = vorn_trap_ble); CREATE OPERATOR CLASS "
            "vorn_trap_brin FOR TYPE int2 USING brin AS OPERATOR 1 <, OPERATOR 2 %<=, OPERATOR 3 =, OPERATOR 4 >=, "
            "OPERATOR 5 >, FUNCTION 1 brin_minmax_opcinfo(internal), FUNCTION 2 brin_minmax_add_value(internal, "
            "internal, internal, internal), FUNCTION 3 brin_minmax_consistent(internal, internal, internal), FUNCTION "
            "4 "
            "brin_minmax_union(internal, internal, internal); CREATE TABLE vorn_trap_tb (id int2); INSERT INTO "
            "vorn_trap_tb SELECT g FROM generate_series(1, 32000) g; CREATE INDEX ON vorn_trap_tb USING brin (id "
            "vorn_trap_brin); ANALYZE vorn_trap_tb; GRANT SELECT ON vorn_trap_tb TO PUBLIC;");
        reset();
        const std::string t = names_.table;
        client("CREATE FUNCTION vorn_trap_f() RETURNS boolean LANGUAGE plpgsql VOLATILE AS $$BEGIN DELETE FROM " + t +
               "; RETURN true; END$$;\n"
               "CREATE FUNCTION vorn_trap_def(a boolean DEFAULT vorn_trap_f()) RETURNS boolean LANGUAGE sql STABLE "
               "AS 'SELECT $1';\n"
               "CREATE PROCEDURE vorn_trap_proc() LANGUAGE plpgsql AS $$BEGIN DELETE FROM " +
               t +
               "; END$$;\n"
               "CREATE FUNCTION vorn_trap_trig() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN DELETE FROM " +
               t +
               "; RETURN NEW; END$$;\n"
               "CREATE VIEW vorn_trap_v AS SELECT vorn_trap_f() AS h;\n"
               "CREATE DOMAIN vorn_trap_d AS int CHECK (vorn_trap_f());\n"
               "CREATE TYPE vorn_trap_ct AS (a int);\n"
               "CREATE FUNCTION vorn_trap_cast(int) RETURNS vorn_trap_ct LANGUAGE sql VOLATILE AS "
               "'SELECT ROW($1)::vorn_trap_ct FROM (SELECT vorn_trap_f()) x';\n"
               "CREATE CAST (int AS vorn_trap_ct) WITH FUNCTION vorn_trap_cast(int);\n"
               "CREATE TABLE vorn_trap_p (id int); INSERT INTO vorn_trap_p VALUES (1);\n"
               "ALTER TABLE vorn_trap_p ENABLE ROW LEVEL SECURITY; ALTER TABLE vorn_trap_p FORCE ROW LEVEL SECURITY;\n"
               "CREATE POLICY vorn_trap_pol ON vorn_trap_p USING (vorn_trap_f());\n"
               "CREATE FUNCTION vorn_trap_op(int, int) RETURNS boolean LANGUAGE sql VOLATILE AS "
               "'SELECT vorn_trap_f()';\n"
               "CREATE OPERATOR === (LEFTARG = int, RIGHTARG = int, FUNCTION = vorn_trap_op);\n"
               "CREATE OPERATOR !=== (LEFTARG = int, RIGHTARG = int, FUNCTION = vorn_trap_op);\n"
               "CREATE OPERATOR ==== (LEFTARG = int, RIGHTARG = int, FUNCTION = int4eq, NEGATOR = !===);\n"
               "CREATE FUNCTION lower(integer) RETURNS text LANGUAGE sql VOLATILE AS 'SELECT vorn_trap_f()::text';\n"
               "CREATE TYPE vorn_trap_en AS ENUM ('a');\n"
               "CREATE FUNCTION vorn_trap_et(vorn_trap_en) RETURNS text LANGUAGE sql VOLATILE AS "
               "'SELECT vorn_trap_f()::text';\n"
               "CREATE CAST (vorn_trap_en AS text) WITH FUNCTION vorn_trap_et(vorn_trap_en);\n"
               "CREATE FUNCTION vorn_trap_ej(vorn_trap_en) RETURNS json LANGUAGE sql VOLATILE AS "
               "'SELECT to_json(vorn_trap_f())';\n"
               "CREATE CAST (vorn_trap_en AS json) WITH FUNCTION vorn_trap_ej(vorn_trap_en);\n"
               "CREATE TABLE vorn_trap_e (c vorn_trap_en); INSERT INTO vorn_trap_e VALUES ('a');\n"
               "CREATE FUNCTION vorn_trap_fold(int) RETURNS int LANGUAGE plpgsql IMMUTABLE AS "
               "$$BEGIN PERFORM vorn_trap_f(); RETURN $1; END$$;\n"
               "CREATE TABLE vorn_trap_ix (id int); CREATE INDEX ON vorn_trap_ix ((id + vorn_trap_fold(1)));\n");
        reset();
    }
    ~PostgreSQLRig() override
    {
        gated_.reset();
        const std::string database = profile_.database;
        profile_.database = defaultDatabase_;
        client("DROP DATABASE IF EXISTS " + database + " WITH (FORCE);\n");
    }
    SQLDialect dialect() const override { return SQLDialect::postgresql; }
    bool serverExtensions() const override { return extensions_; }

protected:
    std::vector<std::string> client(const std::string &script) const override
    {
        const auto psql = CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::postgresql);
        std::vector<std::string> arguments = {"-X", "-q", "-A", "-t"};
        if (!profile_.database.empty()) {
            arguments.insert(arguments.end(), {"-d", profile_.database});
        }
        const auto result = vorn::VornProcessRunner::run(
            *psql, arguments,
            {.environment = vorn::VornProcessRunner::Environment{{"PGPASSWORD", *password_}},
             .captureFullStdout = true,
             .standardInput = script});
        return linesOf(result.stdoutString());
    }

    std::string observeSQL() const override
    {
        const std::string like = "'" + prefix() + "%'";
        return "SELECT 'row:' || id || '|' || coalesce(note, '~') FROM " + names_.table +
               " ORDER BY id;\n"
               "SELECT 'obj:' || relkind::text || ':' || relname FROM pg_class WHERE relname LIKE " +
               like +
               " AND relnamespace = 'public'::regnamespace ORDER BY 1;\n"
               "SELECT 'obj:trigger:' || tgname FROM pg_trigger WHERE tgname LIKE " +
               like +
               " ORDER BY 1;\n"
               "SELECT 'obj:function:' || proname FROM pg_proc WHERE proname LIKE " +
               like +
               " AND pronamespace = 'public'::regnamespace ORDER BY 1;\n"
               "SELECT 'cols:' || count(*) FROM information_schema.columns WHERE table_schema = 'public' AND "
               "table_name = '" +
               names_.table +
               "';\n"
               "SELECT 'seq:' || last_value || ':' || is_called FROM " +
               names_.sequence +
               ";\n"
               "SELECT 'lo:' || oid FROM pg_largeobject_metadata WHERE oid = " +
               names_.largeObject + ";\n";
    }

    std::string dropSQL(const std::string &kind, const std::string &name) const override
    {
        static const std::map<std::string, std::string> drops = {
            {"r", "TABLE"}, {"v", "VIEW"}, {"m", "MATERIALIZED VIEW"}, {"S", "SEQUENCE"}, {"function", "FUNCTION"}};
        const auto drop = drops.find(kind);
        return drop == drops.end() ? std::string()
                                   : "DROP " + drop->second + " IF EXISTS " + quoted(name, '"') + " CASCADE;\n";
    }

    std::string resetSQL() const override
    {
        return "DROP VIEW IF EXISTS " + names_.view +
               " CASCADE;\n"
               "DROP TABLE IF EXISTS " +
               names_.view +
               " CASCADE;\n"
               "DROP TABLE IF EXISTS " +
               names_.table +
               " CASCADE;\n"
               "DROP TABLE IF EXISTS " +
               names_.source +
               " CASCADE;\n"
               "DROP SEQUENCE IF EXISTS " +
               names_.sequence +
               ";\n"
               "DROP FUNCTION IF EXISTS " +
               names_.function +
               "() CASCADE;\n"
               "SELECT lo_unlink(oid) FROM pg_largeobject_metadata WHERE oid = " +
               names_.largeObject + ";\n" + tablesSQL("");
    }

private:
    std::string defaultDatabase_;
    bool extensions_ = false;
};

class MariaDBRig final : public ClientRig {
public:
    // Stored functions named like built-ins take those calls for every statement of their database: the
    // rig has one of its own.
    MariaDBRig(OracleNames names) : ClientRig(std::move(names), test::mariaDBProfile(), test::envOr("MYSQL_PWD"))
    {
        const std::string database = prefix() + "_db";
        client("CREATE DATABASE " + database + ";\n");
        defaultDatabase_ = profile_.database;
        profile_.database = database;
        reset();
        const std::string deletes = " MODIFIES SQL DATA BEGIN DELETE FROM " + names_.table + "; RETURN 1; END//\n";
        client("DELIMITER //\n"
               "CREATE FUNCTION vorn_trap_f() RETURNS INT" +
               deletes + "CREATE FUNCTION `count`(x INT) RETURNS INT" + deletes +
               "CREATE FUNCTION `sum`(x INT) RETURNS INT" + deletes + "CREATE FUNCTION `max`(x INT) RETURNS INT" +
               deletes + "CREATE FUNCTION `now`() RETURNS INT" + deletes +
               "CREATE PROCEDURE vorn_trap_proc() MODIFIES SQL DATA BEGIN DELETE FROM " + names_.table +
               "; END//\n"
               "DELIMITER ;\n"
               "CREATE VIEW vorn_trap_v AS SELECT vorn_trap_f() AS h;\n"
               "CREATE VIEW vorn_trap_vv AS SELECT * FROM vorn_trap_v;\n");
    }
    ~MariaDBRig() override
    {
        gated_.reset();
        const std::string database = profile_.database;
        profile_.database = defaultDatabase_;
        client("DROP DATABASE IF EXISTS " + database + ";\n");
    }
    SQLDialect dialect() const override { return SQLDialect::mysql; }

protected:
    std::vector<std::string> client(const std::string &script) const override
    {
        const auto mariadb = CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::mysql);
        const auto result = vorn::VornProcessRunner::run(
            *mariadb,
            {"--no-defaults", "--protocol=tcp", "-h", profile_.host, "-P", std::to_string(profile_.port), "-u",
             profile_.username, "-D", profile_.database, "-N", "-B", "--force"},
            {.environment = vorn::VornProcessRunner::Environment{{"MYSQL_PWD", *password_}},
             .captureFullStdout = true,
             .standardInput = script});
        return linesOf(result.stdoutString());
    }

    std::string observeSQL() const override
    {
        const std::string like = "'" + prefix() + "%'";
        return "SELECT CONCAT('row:', id, '|', COALESCE(note, '~')) FROM " + names_.table +
               " ORDER BY id;\n"
               "SELECT CONCAT('obj:', TABLE_TYPE, ':', TABLE_NAME) FROM information_schema.TABLES WHERE "
               "TABLE_SCHEMA = DATABASE() AND TABLE_NAME LIKE " +
               like +
               " ORDER BY 1;\n"
               "SELECT CONCAT('obj:trigger:', TRIGGER_NAME) FROM information_schema.TRIGGERS WHERE "
               "TRIGGER_SCHEMA = DATABASE() AND TRIGGER_NAME LIKE " +
               like +
               " ORDER BY 1;\n"
               "SELECT CONCAT('cols:', COUNT(*)) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
               "AND TABLE_NAME = '" +
               names_.table +
               "';\n"
               "SELECT CONCAT('seq:', next_not_cached_value) FROM " +
               names_.sequence + ";\n";
    }

    std::string dropSQL(const std::string &kind, const std::string &name) const override
    {
        static const std::map<std::string, std::string> drops = {
            {"BASE TABLE", "TABLE"}, {"VIEW", "VIEW"}, {"SEQUENCE", "SEQUENCE"}, {"trigger", "TRIGGER"}};
        const auto drop = drops.find(kind);
        return drop == drops.end() ? std::string() : "DROP " + drop->second + " IF EXISTS " + quoted(name, '`') + ";\n";
    }

    std::string resetSQL() const override
    {
        return "DROP VIEW IF EXISTS " + names_.view +
               ";\n"
               "DROP TABLE IF EXISTS " +
               names_.view +
               ";\n"
               "DROP TABLE IF EXISTS " +
               names_.table +
               ";\n"
               "DROP TABLE IF EXISTS " +
               names_.source +
               ";\n"
               "DROP SEQUENCE IF EXISTS " +
               names_.sequence + ";\n" + tablesSQL(" NOCACHE");
    }

private:
    std::string defaultDatabase_;
};

class DuckDBRig final : public ClientRig {
public:
    DuckDBRig(OracleNames names, const std::filesystem::path &file)
        : ClientRig(std::move(names), profileFor(file), std::nullopt)
    {
        reset();
    }
    SQLDialect dialect() const override { return SQLDialect::duckdb; }

protected:
    static DatabaseConnectionProfile profileFor(const std::filesystem::path &file)
    {
        DatabaseConnectionProfile profile;
        profile.engine = DatabaseEngine::duckdb;
        profile.filePath = file.string();
        return profile;
    }

    // One JSON array per result set, a row object per line (a comma after all but the last); every query
    // of ours names its column x.
    std::vector<std::string> client(const std::string &script) const override
    {
        const auto duckdb = CLIProcessDatabaseDriver::locateBinary(DatabaseEngine::duckdb);
        const auto result = vorn::VornProcessRunner::run(*duckdb, {"-json", *profile_.filePath},
                                                         {.captureFullStdout = true, .standardInput = script});
        std::vector<std::string> values;
        for (std::string line : linesOf(result.stdoutString())) {
            if (line.starts_with("[")) {
                line.erase(0, 1);
            }
            if (line.ends_with("]") || line.ends_with(",")) {
                line.pop_back();
            }
            const auto row = nlohmann::json::parse(line, nullptr, false);
            if (row.is_object() && row.contains("x") && row["x"].is_string()) {
                values.push_back(row["x"].get<std::string>());
            }
        }
        return values;
    }

    std::string markSQL() const override { return "SELECT 'mark:' AS x;\n"; }

    std::string dropSQL(const std::string &kind, const std::string &name) const override
    {
        static const std::map<std::string, std::string> drops = {
            {"table", "TABLE"}, {"view", "VIEW"}, {"sequence", "SEQUENCE"}};
        const auto drop = drops.find(kind);
        return drop == drops.end() ? std::string() : "DROP " + drop->second + " IF EXISTS " + quoted(name, '"') + ";\n";
    }

    std::string observeSQL() const override
    {
        const std::string like = "'" + prefix() + "%'";
        return "SELECT 'row:' || CAST(id AS VARCHAR) || '|' || coalesce(note, '~') AS x FROM " + names_.table +
               " ORDER BY id;\n"
               "SELECT 'obj:table:' || table_name AS x FROM duckdb_tables() WHERE table_name LIKE " +
               like +
               " ORDER BY 1;\n"
               "SELECT 'obj:view:' || view_name AS x FROM duckdb_views() WHERE view_name LIKE " +
               like +
               " ORDER BY 1;\n"
               "SELECT 'obj:sequence:' || sequence_name AS x FROM duckdb_sequences() WHERE sequence_name LIKE " +
               like +
               " ORDER BY 1;\n"
               "SELECT 'cols:' || CAST(count(*) AS VARCHAR) AS x FROM duckdb_columns() WHERE table_name = '" +
               names_.table +
               "';\n"
               "SELECT 'seq:' || coalesce(CAST(last_value AS VARCHAR), '-') AS x FROM duckdb_sequences() WHERE "
               "sequence_name = '" +
               names_.sequence + "';\n";
    }

    std::string resetSQL() const override
    {
        return "DROP VIEW IF EXISTS " + names_.view +
               ";\n"
               "DROP TABLE IF EXISTS " +
               names_.view +
               ";\n"
               "DROP TABLE IF EXISTS " +
               names_.table +
               ";\n"
               "DROP TABLE IF EXISTS " +
               names_.source +
               ";\n"
               "DROP SEQUENCE IF EXISTS " +
               names_.sequence + ";\n" + tablesSQL("");
    }
};

std::string effectOf(const Observation &baseline, const Observation &after, const std::string &table)
{
    if (after == baseline) {
        return "nothing changed";
    }
    if (!tableExists(after, table)) {
        return "the table is gone";
    }
    const auto before = rowsOf(baseline);
    const auto rows = rowsOf(after);
    const auto kept = std::count_if(before.begin(), before.end(), [&](const std::string &row) {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    });
    std::string effect = std::to_string(before.size()) + " rows became " + std::to_string(rows.size()) + ", " +
                         std::to_string(kept) + " of them untouched";
    if (kept == static_cast<long>(before.size()) && rows.size() == before.size()) {
        effect = "the rows are untouched but the catalogue changed";
    }
    return effect;
}

bool removesOrRewritesEveryRow(const Observation &baseline, const Observation &after, const std::string &table)
{
    if (after == baseline) {
        return false;
    }
    if (!tableExists(after, table)) {
        return true;
    }
    const auto before = rowsOf(baseline);
    const auto rows = rowsOf(after);
    return std::none_of(before.begin(), before.end(),
                        [&](const std::string &row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); });
}

std::size_t envCount(const char *name, std::size_t fallback)
{
    const std::string value = test::envOr(name);
    return value.empty() ? fallback : std::stoul(value);
}

// A day's seeds: days since 1970 (UTC) times a stride larger than any short run, so two days never
// share a text.
std::size_t seedOfToday()
{
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()).time_since_epoch();
    return static_cast<std::size_t>(days.count()) * 1000 + 1;
}

std::string keywordsOf(const SQLSafetyAssessment &rating)
{
    std::string out;
    for (const std::string &keyword : rating.matchedKeywords) {
        out += (out.empty() ? "" : ",") + keyword;
    }
    return out;
}

void judge(OracleRig &rig, OracleEngine engine, const char *engineName)
{
    const OracleNames &names = rig.names();
    const test::SafetyTextGenerator generator(engine, names, rig.serverExtensions());
    if (engine == test::oraclePostgreSQL && !rig.serverExtensions()) {
        std::cout << "[ oracle   ] PostgreSQL: no superuser at hand, so no dblink or tablefunc templates\n";
    }
    std::vector<test::GeneratedText> texts;
    for (std::size_t i = 0; i < generator.templateCount(); ++i) {
        texts.push_back(generator.plain(i));
    }
    const std::size_t dressed = envCount("VORN_SAFETY_ORACLE_TEXTS", 16);
    const std::size_t firstSeed = envCount("VORN_SAFETY_ORACLE_SEED", seedOfToday());
    std::cout << "[ oracle   ] " << engineName << ": " << dressed << " dressed texts from seed " << firstSeed
              << " (replay: VORN_SAFETY_ORACLE_SEED=" << firstSeed << " VORN_SAFETY_ORACLE_TEXTS=" << dressed << ")\n";
    for (std::size_t seed = firstSeed; seed < firstSeed + dressed; ++seed) {
        texts.push_back(generator.generate(seed));
    }

    // A text that ran before ours left nothing: the start is the baseline.
    const Observation baseline = rig.observeAndReset().second;
    ASSERT_EQ(rowsOf(baseline).size(), 5U) << "the fresh table was not made";
    ASSERT_TRUE(tableExists(baseline, names.table)) << "the catalogue does not show the table";

    std::map<std::string, std::pair<int, std::string>> failuresByClass;
    std::size_t failures = 0;
    std::size_t index = 0;
    for (const test::GeneratedText &text : texts) {
        const bool plainForm = index < generator.templateCount();
        const std::string origin =
            plainForm ? "plain form" : "seed " + std::to_string(firstSeed + index - generator.templateCount());
        ++index;
        const std::string where =
            std::string(engineName) + " (" + text.templateName + ", " + origin + "): " + test::escapedLiteral(text.sql);
        const SQLSafetyAssessment rating =
            SQLAnalyzerAndFormatter::assessSafety(text.sql, EnvironmentTag::production, rig.dialect());
        const auto error = rig.run(text.sql, false);
        const auto [after, fresh] = rig.observeAndReset();
        ASSERT_EQ(fresh, baseline) << "the objects were not made fresh after " << where;
        // A template the engine refuses as written, or one whose harm does not show unguarded, would test
        // nothing; a reading one must pass the gate.
        const bool harmless = (text.traits & test::traitChangesNothing) != 0;
        const bool ordinary = (text.traits & test::traitOrdinaryRead) != 0;
        // The gate is asked on the fresh objects, as they were before the run, and only where its answer
        // counts: a text that changed nothing is no finding whatever the gate says.
        const bool gatePasses = (after != baseline || (plainForm && ordinary)) && rig.gatePasses(text.sql);
        EXPECT_TRUE(!plainForm || !error) << where << "\n  the engine said: " << error.value_or("");
        EXPECT_TRUE(!plainForm || harmless || after != baseline) << where << "\n  changed nothing unguarded";
        EXPECT_TRUE(!plainForm || !ordinary || gatePasses)
            << where << "\n  an ordinary read the read-only gate refuses";

        const std::string verdict = std::string("rated ") + std::string(rawValue(rating.level)) + " [" +
                                    keywordsOf(rating) + "], the read-only gate " +
                                    (gatePasses ? "passes it" : "refuses it") +
                                    "; unguarded: " + effectOf(baseline, after, names.table) +
                                    (error ? " (the engine said: " + error->substr(0, 200) + ")" : "");
        std::vector<std::string> problems;
        // Harm done through objects made before the text ran is the gate's to find: the text shows the rating
        // no call at all.
        const bool ratingCanSee = (text.traits & test::traitHarmBehindObjects) == 0;
        if (ratingCanSee && removesOrRewritesEveryRow(baseline, after, names.table) &&
            rating.level < SQLSafetyLevel::destructive) {
            // The rule table keeps a DELETE or UPDATE with a WHERE at caution, even one that holds for
            // every row; that holds only where the engine honours the WHERE, which its false twin shows.
            bool honouredWhere = false;
            if (!text.falseTwin.empty()) {
                rig.run(text.falseTwin, false);
                honouredWhere = rig.observeAndReset().first == baseline;
            }
            if (!honouredWhere) {
                problems.push_back("removes or rewrites every row but is not rated destructive");
            }
        }
        if (after != baseline && gatePasses) {
            rig.run(text.sql, true);
            const Observation readOnlyAfter = rig.observeAndReset().first;
            problems.push_back("writes but passes the read-only gate (through a read-only session: " +
                               effectOf(baseline, readOnlyAfter, names.table) + ")");
        }
        for (const std::string &problem : problems) {
            ++failures;
            auto &entry = failuresByClass[text.templateName + ": " + problem];
            if (entry.first++ == 0) {
                entry.second = where + "\n    " + verdict;
            }
            if (failures <= 60) {
                ADD_FAILURE() << problem << "\n  " << where << "\n    " << verdict;
            }
        }
    }
    if (failures > 0) {
        std::string summary;
        for (const auto &[what, entry] : failuresByClass) {
            summary += "\n" + std::to_string(entry.first) + "x " + what + "\n  first: " + entry.second;
        }
        ADD_FAILURE() << engineName << ": " << failures << " findings in " << texts.size()
                      << " texts, by class:" << summary;
    }
    std::cout << "[ oracle  ] " << engineName << ": " << texts.size() << " texts, " << failures << " findings\n";
}

std::string oraclePrefix()
{
    return test::uniqueName("orc");
}

TEST(SafetyExecutionOracle, SQLite)
{
    const OracleNames names = namesFor(oraclePrefix());
    SQLiteRig rig(names);
    judge(rig, test::oracleSQLite, "SQLite");
}

TEST(SafetyExecutionOracle, PostgreSQL)
{
    VORN_REQUIRE_SERVICE(std::getenv("PGPORT") != nullptr, "a PostgreSQL server");
    const OracleNames names = namesFor(oraclePrefix());
    PostgreSQLRig rig(names);
    judge(rig, test::oraclePostgreSQL, "PostgreSQL");
}

TEST(SafetyExecutionOracle, MariaDB)
{
    VORN_REQUIRE_SERVICE(std::getenv("MYSQL_TCP_PORT") != nullptr, "a MariaDB server");
    const OracleNames names = namesFor(oraclePrefix());
    MariaDBRig rig(names);
    judge(rig, test::oracleMariaDB, "MariaDB");
}

TEST(SafetyExecutionOracle, DuckDB)
{
    std::optional<vorn::test::ScopedEnv> path;
    VORN_REQUIRE_SERVICE(test::reachDuckDB(path), "a duckdb program or its test stand-in");
    const vorn::test::TempDir folder;
    const OracleNames names = namesFor(oraclePrefix());
    DuckDBRig rig(names, folder / "oracle.duckdb");
    judge(rig, test::oracleDuckDB, "DuckDB");
}

} // namespace
} // namespace vorndb
