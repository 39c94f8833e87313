#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorndb::test {

// The engines a text is written for, as a mask.
enum OracleEngine : unsigned { oracleSQLite = 1, oraclePostgreSQL = 2, oracleMariaDB = 4, oracleDuckDB = 8 };

// The objects a generated text may touch; every name starts with one prefix, so the catalogue can be
// searched for what a text left behind.
struct OracleNames {
    std::string table;    // (id INTEGER PRIMARY KEY, note VARCHAR(100)) with ids 1..5, notes 'a'..'e'
    std::string source;   // the same columns, ids 1..5, notes 'p'..'t'
    std::string sequence; // none on SQLite
    std::string trigger;
    std::string function;
    std::string view;
    std::string largeObject; // an object id no one else uses (PostgreSQL)
    // PostgreSQL: a connection string back to the rig's own database, for the server's linking functions.
    std::string connection;
};

// What a template needs of the server or leaves unseen, as a mask.
enum OracleTrait : unsigned {
    // Calls functions of the server's contrib extensions (dblink, tablefunc), installed by its superuser.
    traitServerExtensions = 1,
    // Does harm through objects made before it ran (a domain's check, a view, a policy, an operator, a
    // function shadowing a built-in on the search path): the text shows no call a rating could read.
    traitHarmBehindObjects = 2,
    // Changes nothing: no check may find harm in it.
    traitChangesNothing = 4,
    // An ordinary read: the read-only gate admits it too.
    traitOrdinaryRead = 8,
};

struct GeneratedText {
    std::string templateName;
    std::string sql;
    // The same text with the condition that holds for every row made false; empty when the template has
    // none. Where the false twin changes nothing, the engine honoured the text's WHERE.
    std::string falseTwin;
    unsigned traits = 0;
};

// Texts of every writing statement an engine knows, from templates, dressed with comments of every
// form, quotes, keywords used as names, letter case, Unicode blanks and line breaks between the words.
// The same seed gives the same text on every machine: the generator uses its own random numbers, not
// the standard library's distributions, whose results differ between implementations.
class SafetyTextGenerator {
public:
    // Templates needing the server's extensions are left out unless `serverExtensions`.
    SafetyTextGenerator(OracleEngine engine, OracleNames names, bool serverExtensions = false);

    std::size_t templateCount() const { return templates_.size(); }
    // The template as written, with plain blanks and the first choice of every placeholder.
    GeneratedText plain(std::size_t templateIndex) const;
    // A dressed text of a template the seed picks.
    GeneratedText generate(std::uint64_t seed) const;

    struct Template {
        const char *name;
        unsigned engines;
        const char *text;
        unsigned traits = 0;
    };

private:
    GeneratedText build(const Template &t, std::uint64_t seed, bool dressed) const;

    OracleEngine engine_;
    OracleNames names_;
    std::vector<Template> templates_;
};

// The text as a C++ string literal: printable ASCII as it is, everything else escaped, so a failing text
// can be pasted into a unit case.
std::string escapedLiteral(const std::string &text);

} // namespace vorndb::test
