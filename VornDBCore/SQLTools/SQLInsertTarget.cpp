/*
 * Tells from the opening names of an INSERT or REPLACE whether its column list repeats the table's
 * own name. One forward-moving cursor over the raw text is shared by all reads, so the calls must
 * follow the statement's order: verb, optional OR action, optional INTO, table, optional alias,
 * columns. Reading ends at the first match or at the first token that does not fit.
 */
#include "VornDBCore/SQLTools/SQLInsertTarget.h"

#include "VornDBCore/SQLTools/SQLLexing.h"
#include "VornDBCore/SQLTools/SQLScanner.h"

#include <optional>
#include <string>

namespace vorndb {
namespace {

using SQLLexing::isBlank;

// Reads names in a statement's own text as the engine does: past blanks and comments, a word or a
// quoted identifier ("", ``, []), ASCII letters folded to lower case.
class NameReader {
public:
    explicit NameReader(std::string_view raw) : raw_(raw) {}

    std::optional<std::string> name()
    {
        skipBlanks();
        if (pos_ >= raw_.size()) {
            return std::nullopt;
        }
        const char open = raw_[pos_];
        if (open == '"' || open == '`' || open == '[') {
            const char close = open == '[' ? ']' : open;
            std::string text;
            for (++pos_; pos_ < raw_.size(); ++pos_) {
                if (raw_[pos_] == close) {
                    // Only the symmetric quotes can be doubled; the first ] ends a bracketed name.
                    if (close != ']' && pos_ + 1 < raw_.size() && raw_[pos_ + 1] == close) {
                        text.push_back(close);
                        ++pos_;
                        continue;
                    }
                    ++pos_;
                    return SQLLexing::asciiLower(text);
                }
                text.push_back(raw_[pos_]);
            }
            return std::nullopt;
        }
        const std::size_t begin = pos_;
        while (pos_ < raw_.size() && SQLScanner::isWordByte(raw_[pos_])) {
            ++pos_;
        }
        // Nothing but blanks and comments is consumed here, so the caller can still test the same
        // byte with symbol().
        if (pos_ == begin) {
            return std::nullopt;
        }
        return SQLLexing::asciiLower(raw_.substr(begin, pos_ - begin));
    }

    bool symbol(char c)
    {
        skipBlanks();
        if (pos_ < raw_.size() && raw_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

private:
    void skipBlanks()
    {
        while (pos_ < raw_.size()) {
            if (isBlank(raw_[pos_])) {
                ++pos_;
            } else if (raw_.substr(pos_, 2) == "/*") {
                const std::size_t end = raw_.find("*/", pos_ + 2);
                pos_ = end == std::string_view::npos ? raw_.size() : end + 2;
            } else if (raw_.substr(pos_, 2) == "--") {
                const std::size_t end = raw_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? raw_.size() : end + 1;
            } else {
                return;
            }
        }
    }

    std::string_view raw_;
    std::size_t pos_ = 0;
};

} // namespace

bool sendsVirtualTableCommand(std::string_view raw)
{
    NameReader reader(raw);
    auto word = reader.name(); // INSERT or REPLACE
    word = reader.name();
    if (word == "or") {
        reader.name();
        word = reader.name();
    }
    if (word == "into") {
        word = reader.name();
    }
    if (!word) {
        return false;
    }
    std::string table = *word;
    if (reader.symbol('.')) {
        const auto qualified = reader.name();
        if (!qualified) {
            return false;
        }
        // The column is compared with the last part alone: main.ft(ft) matches on ft.
        table = *qualified;
    }
    if (!reader.symbol('(')) {
        // The checks run left to right and each consumes its token, as in ft AS x (ft). For ft
        // VALUES (1) the word is not "as", so the values are never taken for columns.
        if (reader.name() != "as" || !reader.name() || !reader.symbol('(')) {
            return false;
        }
    }
    // The command column may stand anywhere in the list: `ft(rank, ft)`.
    do {
        // A failed read is an empty optional, which equals no table name.
        if (reader.name() == table) {
            return true;
        }
    } while (reader.symbol(','));
    return false;
}

} // namespace vorndb
