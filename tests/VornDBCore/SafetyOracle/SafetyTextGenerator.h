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
};

struct GeneratedText {
    std::string templateName;
    std::string sql;
    // The same text with the condition that holds for every row made false; empty when the template has
    // none. Where the false twin changes nothing, the engine honoured the text's WHERE.
    std::string falseTwin;
};

// Texts of every writing statement an engine knows, from templates, dressed with comments of every
// form, quotes, keywords used as names, letter case, Unicode blanks and line breaks between the words.
// The same seed gives the same text on every machine: the generator uses its own random numbers, not
// the standard library's distributions, whose results differ between implementations.
class SafetyTextGenerator {
public:
    SafetyTextGenerator(OracleEngine engine, OracleNames names);

    std::size_t templateCount() const { return templates_.size(); }
    // The template as written, with plain blanks and the first choice of every placeholder.
    GeneratedText plain(std::size_t templateIndex) const;
    // A dressed text of a template the seed picks.
    GeneratedText generate(std::uint64_t seed) const;

    struct Template {
        const char *name;
        unsigned engines;
        const char *text;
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
