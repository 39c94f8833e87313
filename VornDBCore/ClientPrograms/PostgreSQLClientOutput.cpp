// psql's CSV output, cut into one output per statement at the script's marker lines.
#include "VornDBCore/ClientPrograms/CLIClientScript.h"
#include "VornDBCore/ClientPrograms/CLIOutputSupport.h"
#include "VornDBCore/ClientPrograms/PostgreSQLClientProgram.h"
#include "VornDBCore/DataExport/DataExportEngine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace vorndb {
namespace {

using clioutput::unreadable;

// One field of a record: its bytes between the separators, or between its quotes when quoted.
struct Field {
    std::string_view raw;
    bool quoted = false;
    bool doubledQuotes = false; // a quoted field holding "" for each quote
};

// The text of a quoted field holding "" for each quote.
std::size_t undoDoubledQuotes(std::string_view raw, char *out)
{
    char *end = out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        *end++ = raw[i];
        if (raw[i] == '"') {
            ++i; // the second quote of the pair
        }
    }
    return static_cast<std::size_t>(end - out);
}

std::string fieldText(const Field &field)
{
    if (!field.doubledQuotes) {
        return std::string(field.raw);
    }
    std::string text(field.raw.size(), '\0');
    text.resize(undoDoubledQuotes(field.raw, text.data()));
    return text;
}

// What psql writes in CSV mode: fields separated by ",", records ended by a line feed, a field quoted
// whenever it holds a separator, a quote, a line feed or a carriage return. Anything else is refused.
class CSVReader {
public:
    explicit CSVReader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    bool startsWith(std::string_view prefix) const { return text_.substr(pos_).starts_with(prefix); }

    // The rest of the current line, when a record starts here.
    std::string_view line() const
    {
        const std::size_t end = text_.find('\n', pos_);
        return text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
    }

    // The text up to the next line that is exactly `line`, which is passed over too; nothing when no
    // such line follows.
    std::optional<std::string_view> takeUntilLine(std::string_view line)
    {
        for (std::size_t at = pos_; at < text_.size();) {
            const std::size_t end = text_.find('\n', at);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            if (text_.substr(at, end - at) == line) {
                const std::string_view taken = text_.substr(pos_, at - pos_);
                pos_ = end + 1;
                return taken;
            }
            at = end + 1;
        }
        return std::nullopt;
    }

    void skipLine()
    {
        const std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) {
            unreadable("a line does not end", "bir satır bitmiyor");
        }
        pos_ = end + 1;
    }

    void read(std::vector<Field> &fields)
    {
        fields.clear();
        for (;;) {
            Field field = text_[pos_] == '"' ? quotedField() : plainField();
            fields.push_back(field);
            if (pos_ >= text_.size()) {
                unreadable("a record does not end with a line end", "bir kayıt satır sonuyla bitmiyor");
            }
            const char separator = text_[pos_++];
            if (separator == '\n') {
                return;
            }
            if (separator != ',') {
                unreadable("a quoted cell is followed by more text", "tırnaklı bir hücrenin ardından metin geliyor");
            }
        }
    }

private:
    Field plainField()
    {
        const std::size_t begin = pos_;
        while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\n') {
            if (text_[pos_] == '"' || text_[pos_] == '\r') {
                unreadable("an unquoted cell holds a quote or a carriage return",
                           "tırnaksız bir hücrede tırnak ya da satır başı var");
            }
            ++pos_;
        }
        return Field{text_.substr(begin, pos_ - begin), false, false};
    }

    Field quotedField()
    {
        const std::size_t begin = ++pos_;
        bool doubled = false;
        for (;;) {
            const std::size_t quote = text_.find('"', pos_);
            if (quote == std::string_view::npos) {
                unreadable("a quoted cell is not closed", "tırnaklı bir hücre kapanmıyor");
            }
            if (quote + 1 < text_.size() && text_[quote + 1] == '"') {
                doubled = true;
                pos_ = quote + 2;
                continue;
            }
            pos_ = quote + 1;
            return Field{text_.substr(begin, quote - begin), true, doubled};
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// "<marker> <row count>"; a psql that knows no ROW_COUNT prints the variable's name, read as no count.
std::optional<std::int64_t> markerLine(std::string_view line, std::string_view marker)
{
    if (line.size() <= marker.size() || !line.starts_with(marker) || line[marker.size()] != ' ') {
        return std::nullopt;
    }
    const std::string_view count = line.substr(marker.size() + 1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), value);
    return error == std::errc() && end == count.data() + count.size() ? std::max<std::int64_t>(value, 0) : 0;
}

// How the server names its own number types. A type of the database's (an enum, say) named int4 or float8
// in a schema searched before the catalogue is printed by that name: its values are not numbers.
bool serverNumberType(std::string_view type)
{
    static constexpr std::array<std::string_view, 6> names = {"smallint", "integer", "bigint",
                                                              "real",     "numeric", "double precision"};
    const std::string_view name = type.substr(0, type.find('('));
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A statement's description as psql's \gdesc prints it: a header, then one record of name and type per
// column. Anything else (the note on a statement without columns, in the client's language) describes nothing.
std::vector<QueryColumn> describedColumns(std::string_view text)
{
    std::vector<QueryColumn> columns;
    try {
        CSVReader reader(text);
        std::vector<Field> fields;
        bool header = true;
        while (!reader.atEnd()) {
            reader.read(fields);
            if (fields.size() != 2) {
                return {};
            }
            if (!header) {
                std::string type = fieldText(fields[1]);
                if (DataExportEngine::isNumericType(type) && !serverNumberType(type)) {
                    type.clear();
                }
                columns.push_back(QueryColumn{
                    .index = static_cast<int>(columns.size()), .name = fieldText(fields[0]), .dataType = type});
            }
            header = false;
        }
    } catch (const DatabaseDriverError &) {
        return {};
    }
    return columns;
}

struct StatementOutput {
    std::optional<QueryResult> resultSet;
    std::int64_t changes = 0;
};

// One statement's records: a header line and the rows under it, or nothing for a statement without a
// result set. An empty header is a result of no columns, whose rows psql prints as nothing.
class SectionBuilder {
public:
    void add(const std::vector<Field> &fields, std::string_view nullMarker)
    {
        if (!result_) {
            result_.emplace();
            std::vector<std::string> names;
            if (!(fields.size() == 1 && !fields[0].quoted && fields[0].raw.empty())) {
                for (const Field &field : fields) {
                    names.push_back(fieldText(field));
                }
            }
            result_->columns = clioutput::columnsNamed(std::move(names));
            return;
        }
        if (fields.size() != result_->columns.size()) {
            unreadable("a row has " + std::to_string(fields.size()) + " cells under " +
                           std::to_string(result_->columns.size()) + " columns",
                       std::to_string(result_->columns.size()) + " sütunun altında " + std::to_string(fields.size()) +
                           " hücreli bir satır var");
        }
        cells_.clear();
        for (const Field &field : fields) {
            if (!field.quoted && field.raw == nullMarker) {
                cells_.addNull();
            } else if (field.doubledQuotes) {
                cells_.addUndone(field.raw, undoDoubledQuotes);
            } else {
                cells_.add(field.raw);
            }
        }
        result_->rows.append(static_cast<std::int64_t>(result_->rows.size()), cells_.views());
    }

    // `described`: the statement's columns as the server described them before it ran; their types are
    // taken only when they name the result's columns one for one.
    StatementOutput finish(std::int64_t changes, const std::vector<QueryColumn> &described)
    {
        StatementOutput output{std::move(result_), changes};
        if (output.resultSet) {
            output.resultSet->affectedRows = static_cast<std::int64_t>(output.resultSet->rows.size());
            auto &columns = output.resultSet->columns;
            if (described.size() == columns.size() &&
                std::equal(columns.begin(), columns.end(), described.begin(),
                           [](const QueryColumn &shown, const QueryColumn &told) { return shown.name == told.name; })) {
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    columns[i].dataType = described[i].dataType;
                }
            }
        }
        result_.reset();
        return output;
    }

    bool isEmpty() const { return !result_; }

private:
    std::optional<QueryResult> result_;
    clioutput::RowCellViews cells_;
};

// The lines of a text, without their ends.
std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

bool isServerCode(std::string_view code)
{
    return code.size() == 5 && std::all_of(code.begin(), code.end(),
                                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
}

} // namespace

std::optional<std::string> PostgreSQLClientProgram::stoppedAt(std::string_view output, const CLIClientScript &script,
                                                              std::string_view messages)
{
    if (script.errorMarker.empty()) {
        return std::nullopt;
    }
    const std::string head = script.errorMarker + " ";
    std::size_t at = 0;
    if (output.starts_with(head)) {
        at = head.size();
    } else if (const std::size_t line = output.find("\n" + head); line != std::string_view::npos) {
        at = line + 1 + head.size();
    } else {
        return std::nullopt;
    }
    const std::size_t codeEnd = std::min(output.find('\n', at), output.size());
    std::string_view code = output.substr(at, codeEnd - at);
    if (!isServerCode(code)) {
        code = {}; // a failure of psql's own, which has none
    }
    const std::string_view message = output.substr(std::min(codeEnd + 1, output.size()));
    const std::string_view first = message.substr(0, std::min(message.find('\n'), message.size()));
    const std::string label = code.empty() ? std::string("ERROR:  ") : "ERROR:  " + std::string(code);
    // The last copy of the error's line on standard error is the error itself or lies inside its own
    // fields, before its CONTEXT: a RAISE or ASSERT named after it wrote the message. A notice can only
    // add such a line, and so make the kept line shorter.
    const std::string shown = code.empty() ? label + std::string(first) : label + ": " + std::string(first);
    const auto lines = linesOf(messages);
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == shown) {
            found = i;
        }
    }
    bool raised = !found;
    for (std::size_t i = found.value_or(lines.size()); !raised && i < lines.size(); ++i) {
        raised = lines[i].find(" at RAISE") != std::string_view::npos ||
                 lines[i].find(" at ASSERT") != std::string_view::npos;
    }
    if (raised && !code.empty()) {
        return label;
    }
    return raised ? std::string("ERROR") : shown;
}

std::string PostgreSQLClientProgram::failedExitLine(std::string_view message)
{
    const auto lines = linesOf(message);
    // psql's own report (it could not connect, read or write) comes before any statement ran.
    if (!lines.empty() && lines.front().starts_with("psql: ")) {
        return std::string(lines.front());
    }
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        for (const std::string_view label : {"FATAL:  ", "PANIC:  ", "ERROR:  "}) {
            if (line->starts_with(label)) {
                const std::string_view code = line->substr(label.size(), 5);
                return isServerCode(code) && line->substr(label.size() + 5).starts_with(":")
                           ? std::string(label) + std::string(code)
                           : std::string(label.substr(0, label.size() - 3));
            }
        }
    }
    return "ERROR";
}

QueryResult PostgreSQLClientProgram::parseOutput(std::string_view output, const CLIClientScript &script,
                                                 const std::string &executedSQL)
{
    std::vector<StatementOutput> outputs;
    outputs.reserve(script.statementCount);
    CSVReader reader(output);
    SectionBuilder section;
    std::vector<Field> fields;
    std::vector<QueryColumn> described;
    while (!reader.atEnd()) {
        if (!script.describeMarker.empty() && section.isEmpty() && reader.line() == script.describeMarker) {
            reader.skipLine();
            const auto description = reader.takeUntilLine(script.describeMarker);
            if (!description) {
                unreadable("a statement's description does not end", "bir ifadenin tanımı bitmiyor");
            }
            described = describedColumns(*description);
            continue;
        }
        const auto changes = reader.startsWith(script.marker) ? markerLine(reader.line(), script.marker) : std::nullopt;
        if (changes) {
            if (outputs.size() == script.statementCount) {
                unreadable("there are more statement ends than statements", "ifadelerden çok ifade sonu var");
            }
            outputs.push_back(section.finish(*changes, described));
            described.clear();
            reader.skipLine();
            continue;
        }
        reader.read(fields);
        section.add(fields, script.nullMarker);
    }
    if (!section.isEmpty() || outputs.size() != script.statementCount) {
        unreadable("it ends before its last statement does", "son ifadesi bitmeden sona eriyor");
    }

    // As the SQLite session shows a script: one statement's own outcome, else the last result set, else
    // the changes of all statements.
    QueryResult result;
    const auto last = std::find_if(outputs.rbegin(), outputs.rend(),
                                   [](const StatementOutput &statement) { return statement.resultSet.has_value(); });
    if (last != outputs.rend()) {
        result = std::move(*last->resultSet);
    } else {
        for (const auto &statement : outputs) {
            result.affectedRows += statement.changes;
        }
    }
    result.executedSQL = executedSQL;
    return result;
}

} // namespace vorndb
