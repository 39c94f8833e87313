// The mysql client's XML output: result sets kept apart by the form itself, names and cells escaped,
// NULL told apart from every text.
#include "VornDBCore/ClientPrograms/CLIClientScript.h"
#include "VornDBCore/ClientPrograms/CLIOutputSupport.h"
#include "VornDBCore/ClientPrograms/MySQLClientProgram.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace vorndb {
namespace {

using clioutput::unreadable;

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\"?>";
constexpr std::string_view kResultSetStart = "<resultset statement=\"";
constexpr std::string_view kResultSetAttributes = "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
constexpr std::string_view kFieldStart = "<field name=\"";
constexpr std::string_view kNilField = "\" xsi:nil=\"true\" />";

// The client escapes &, <, > and " in names, cells and statements, and turns NUL into a blank.
std::size_t writeDecoded(std::string_view escaped, char *out)
{
    char *end = out;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '&') {
            *end++ = escaped[i];
            continue;
        }
        const std::size_t close = escaped.find(';', i);
        const std::string_view entity =
            escaped.substr(i, close == std::string_view::npos ? std::string_view::npos : close - i + 1);
        if (entity == "&amp;") {
            *end++ = '&';
        } else if (entity == "&lt;") {
            *end++ = '<';
        } else if (entity == "&gt;") {
            *end++ = '>';
        } else if (entity == "&quot;") {
            *end++ = '"';
        } else {
            unreadable("it holds an unknown escape", "bilinmeyen bir kaçış dizisi içeriyor");
        }
        i = close;
    }
    return static_cast<std::size_t>(end - out);
}

std::string decoded(std::string_view escaped)
{
    if (escaped.find('&') == std::string_view::npos) {
        return std::string(escaped);
    }
    std::string text(escaped.size(), '\0');
    text.resize(writeDecoded(escaped, text.data()));
    return text;
}

class XMLReader {
public:
    explicit XMLReader(std::string_view text) : text_(text) {}

    bool atEnd()
    {
        skipBlanks();
        return pos_ >= text_.size();
    }

    bool take(std::string_view literal)
    {
        skipBlanks();
        if (!text_.substr(pos_).starts_with(literal)) {
            return false;
        }
        pos_ += literal.size();
        return true;
    }

    void expect(std::string_view literal)
    {
        if (!take(literal)) {
            unreadable("it is not in the client's XML form", "istemcinin XML biçiminde değil");
        }
    }

    // The bytes up to `stop`, which escaping keeps out of every name, cell and statement.
    std::string_view until(char stop)
    {
        const std::size_t end = text_.find(stop, pos_);
        if (end == std::string_view::npos) {
            unreadable("it ends inside a name or a cell", "bir adın ya da hücrenin içinde bitiyor");
        }
        const std::string_view bytes = text_.substr(pos_, end - pos_);
        pos_ = end;
        return bytes;
    }

private:
    void skipBlanks()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n')) {
            ++pos_;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// One <resultset>: its rows, each naming its fields; every row must name the same ones. A result set
// without rows names none, so its columns stay unknown.
QueryResult readResultSet(XMLReader &reader)
{
    reader.until('"'); // the statement, escaped
    reader.expect(kResultSetAttributes);
    QueryResult result;
    std::vector<std::string_view> names; // as escaped: every row must repeat them byte for byte
    clioutput::RowCellViews cells;
    while (!reader.take("</resultset>")) {
        reader.expect("<row>");
        cells.clear();
        std::size_t index = 0;
        while (!reader.take("</row>")) {
            reader.expect(kFieldStart);
            const std::string_view name = reader.until('"');
            if (reader.take(kNilField)) {
                cells.addNull();
            } else {
                reader.expect("\">");
                const std::string_view escaped = reader.until('<');
                if (escaped.find('&') == std::string_view::npos) {
                    cells.add(escaped);
                } else {
                    cells.addUndone(escaped, writeDecoded);
                }
                reader.expect("</field>");
            }
            if (result.rows.empty()) {
                names.push_back(name);
            } else if (index >= names.size() || names[index] != name) {
                unreadable("a row names other columns than the first",
                           "bir satır ilk satırdan başka sütunlar adlandırıyor");
            }
            ++index;
        }
        // The client writes every column of a row; kept, a row without cells would read as a row affected.
        if (index == 0) {
            unreadable("a row has no cells", "hücresiz bir satır var");
        }
        if (result.rows.empty()) {
            std::vector<std::string> texts;
            for (const std::string_view name : names) {
                texts.push_back(decoded(name));
            }
            result.columns = clioutput::columnsNamed(std::move(texts));
        } else if (index != names.size()) {
            unreadable(
                "a row has " + std::to_string(index) + " cells under " + std::to_string(names.size()) + " columns",
                std::to_string(names.size()) + " sütunun altında " + std::to_string(index) + " hücreli bir satır var");
        }
        result.rows.append(static_cast<std::int64_t>(result.rows.size()), cells.views());
    }
    result.affectedRows = static_cast<std::int64_t>(result.rows.size());
    return result;
}

// The script's last result set: the marker and the row count of the text's last statement.
std::optional<std::int64_t> markerChanges(const QueryResult &result, std::string_view marker)
{
    if (result.rows.size() != 1 || result.columns.size() != 2) {
        return std::nullopt;
    }
    const QueryCells cells = result.rows.front().values;
    const auto text = cells[0].textValue();
    if (!text || *text != marker) {
        return std::nullopt;
    }
    std::int64_t changes = 0;
    if (const auto count = cells[1].textValue()) {
        std::from_chars(count->data(), count->data() + count->size(), changes);
    }
    return std::max<std::int64_t>(changes, 0); // -1 after a statement that returned rows
}

} // namespace

QueryResult MySQLClientProgram::parseOutput(std::string_view output, const CLIClientScript &script,
                                            const std::string &executedSQL)
{
    XMLReader reader(output);
    std::optional<QueryResult> previous;
    std::optional<QueryResult> last;
    while (!reader.atEnd()) {
        if (reader.take(kDeclaration)) {
            continue;
        }
        reader.expect(kResultSetStart);
        previous = std::move(last);
        last = readResultSet(reader);
    }
    const auto changes = last ? markerChanges(*last, script.marker) : std::nullopt;
    if (!changes) {
        unreadable("it does not end with the end of the statements", "ifadelerin sonuyla bitmiyor");
    }
    // As the SQLite session shows a script: the last result set, else the changes.
    QueryResult result;
    if (previous) {
        result = std::move(*previous);
    } else {
        result.affectedRows = *changes;
    }
    result.executedSQL = executedSQL;
    return result;
}

} // namespace vorndb
