/*
 * Turns table schemas into one diagram in two forms: boxes at canvas positions joined by edges,
 * and Mermaid text. generate has orderedTables filter, name and sort the tables, then places the
 * boxes, gathers the edges and passes both to buildMermaid. The node names settled in the first
 * step tie the parts together, since edges start from them and Mermaid ids are looked up by them.
 * The working entries point into the caller's tables, while the finished graph holds copies.
 */
#include "VornDBCore/ERDiagram/ERDiagramGenerator.h"

#include "VornDBCore/SQLTools/SQLCharacterCursor.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace vorndb {

namespace {

// A column starts every 316 and a box is 230 wide, which leaves 86 between neighbours; three
// columns start at 48, 364 and 680.
constexpr double gridLeft = 48;
constexpr double gridTop = 44;
constexpr double columnPitch = 316;
constexpr double boxWidth = 230;
constexpr double rowHeight = 21;
// The height of a box beyond its rows: 5 rows make 5 * 21 + 56 = 161.
constexpr double boxChrome = 56;
constexpr double verticalGap = 54;

// Every character that is not a letter, a number or "_" becomes "_", one for one.
std::string sanitizeMermaidIdentifier(std::string_view name)
{
    std::string out;
    SQLCharacterCursor cursor(name);
    for (std::size_t pos = 0; pos < name.size();) {
        // Steps by whole characters, so a symbol of several bytes gives one "_" and is never cut.
        const std::size_t end = cursor.characterEnd(pos);
        if (cursor.isWordCharacter(pos)) {
            out.append(name.substr(pos, end - pos));
        } else {
            out.push_back('_');
        }
        pos = end;
    }
    return out.empty() ? "entity" : out;
}

// Keeps the part before the parenthesis and joins it into one upper-case word, as a blank would
// end the type: "varchar(255)" gives "VARCHAR" and "double precision" gives "DOUBLE_PRECISION".
// Other characters that are not word characters are dropped, and "TEXT" stands in when nothing is
// left.
std::string sanitizeMermaidType(std::string_view dataType)
{
    const std::string_view trimmed = vorn::UnicodeText::trimmed(dataType);
    std::string_view piece = dataType;
    const std::size_t begin = trimmed.find_first_not_of('(');
    if (begin != std::string_view::npos) {
        const std::size_t end = trimmed.find('(', begin);
        piece = trimmed.substr(begin, end == std::string_view::npos ? end : end - begin);
    }
    std::string kept;
    SQLCharacterCursor cursor(piece);
    for (std::size_t pos = 0; pos < piece.size();) {
        const std::size_t end = cursor.characterEnd(pos);
        if (end == pos + 1 && piece[pos] == ' ') {
            kept.push_back('_');
        } else if (cursor.isWordCharacter(pos)) {
            kept.append(piece.substr(pos, end - pos));
        }
        pos = end;
    }
    return kept.empty() ? "TEXT" : vorn::UnicodeText::uppercased(kept);
}

// A relationship label stays readable but can never end the quoted label or the line.
std::string mermaidLabel(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            out += "#quot;";
        } else if (c == '\r' || c == '\n') {
            out += ' ';
            // Adds 1 when a "\n" follows the "\r", so that the pair gives one blank and not two.
            i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        } else if (text.substr(i, 3) == "\u2028" || text.substr(i, 3) == "\u2029") {
            out += ' ';
            i += 2;
        } else if (text.substr(i, 2) == "\u0085") {
            out += ' ';
            i += 1;
        } else {
            out += c;
        }
    }
    return out;
}

// The pointer refers to the caller's vector, which must stay alive and unchanged while the entries
// are in use.
struct PlacedTable {
    const TableSchema *table;
    std::string nodeName;
};

// Keeps the first table of each qualified name. A plain name held by one kept table stays as it
// is; one held by several is replaced by the qualified name in each of them, which is known only
// after the first pass.
std::vector<PlacedTable> orderedTables(const std::vector<TableSchema> &tables)
{
    std::vector<PlacedTable> kept;
    std::set<std::string> seenQualified;
    std::map<std::string, int> tablesPerName;
    for (const TableSchema &table : tables) {
        if (table.kind == SchemaObjectKind::table && seenQualified.insert(table.qualifiedName()).second) {
            kept.push_back({&table, table.name});
            ++tablesPerName[table.name];
        }
    }
    for (PlacedTable &entry : kept) {
        if (tablesPerName[entry.table->name] > 1) {
            entry.nodeName = entry.table->qualifiedName();
        }
    }
    // Counted by the name the foreign keys give, so tables sharing a name share a count, and an
    // unreferenced table counts as 0.
    std::map<std::string, int> references;
    for (const PlacedTable &entry : kept) {
        for (const ForeignKeyInfo &key : entry.table->foreignKeys) {
            ++references[key.referencedTable];
        }
    }
    std::map<const TableSchema *, std::string> composedNames;
    for (const PlacedTable &entry : kept) {
        // Composed once per table ahead of the sort, so that comparisons do not repeat the work
        // and a letter with a combining mark sorts like its composed form.
        composedNames[entry.table] = vorn::UnicodeText::composed(entry.table->name);
    }
    std::stable_sort(kept.begin(), kept.end(), [&](const PlacedTable &a, const PlacedTable &b) {
        const int countA = references[a.table->name];
        const int countB = references[b.table->name];
        if (countA != countB) {
            return countA > countB;
        }
        return composedNames[a.table] < composedNames[b.table]; // UTF-8 byte order is code point order
    });
    return kept;
}

// Names that sanitize alike ('order-items', 'order items', order_items) would merge into one entity, so each
// later one takes the first free suffix and every name of such a group keeps its own text as the entity's label.
struct MermaidEntities {
    // Every table and edge target has an id here; only names that had to be told apart have a
    // label too.
    std::map<std::string, std::string> idOfName;
    std::map<std::string, std::string> labelOfName;

    MermaidEntities(const std::vector<PlacedTable> &tables, const std::vector<EREdge> &edges)
    {
        std::vector<std::string> order;
        for (const PlacedTable &entry : tables) {
            order.push_back(entry.nodeName);
        }
        for (const EREdge &edge : edges) {
            order.push_back(edge.toTable); // a target that is not loaded is an entity of its own too
        }
        std::map<std::string, std::vector<std::string>> namesPerBase;
        std::vector<std::string> distinct;
        for (const std::string &name : order) {
            if (idOfName.emplace(name, std::string()).second) {
                distinct.push_back(name);
                namesPerBase[sanitizeMermaidIdentifier(name)].push_back(name);
            }
        }
        // Names with a base of their own claim it before any suffix is handed out. With "a b",
        // "a-b" and "a_b_2", the last keeps "a_b_2", so the first two become "a_b" and "a_b_3".
        std::set<std::string> taken;
        for (const auto &[base, names] : namesPerBase) {
            if (names.size() == 1) {
                taken.insert(base);
            }
        }
        for (const std::string &name : distinct) {
            const std::string base = sanitizeMermaidIdentifier(name);
            if (namesPerBase[base].size() == 1) {
                idOfName[name] = base;
                continue;
            }
            std::string id = base;
            for (int suffix = 2; !taken.insert(id).second; ++suffix) {
                id = base + "_" + std::to_string(suffix);
            }
            idOfName[name] = id;
            labelOfName[name] = name;
        }
    }

    std::string heading(const std::string &name) const
    {
        const auto label = labelOfName.find(name);
        return label == labelOfName.end() ? idOfName.at(name)
                                          : idOfName.at(name) + "[\"" + mermaidLabel(label->second) + "\"]";
    }
};

std::string buildMermaid(const std::vector<PlacedTable> &tables, const std::vector<EREdge> &edges)
{
    const MermaidEntities entities(tables, edges);
    std::string out = "erDiagram";
    for (const PlacedTable &entry : tables) {
        out += "\n    " + entities.heading(entry.nodeName) + " {";
        for (const TableColumnInfo &column : entry.table->columns) {
            out += "\n        " + sanitizeMermaidType(column.dataType) + " " + sanitizeMermaidIdentifier(column.name);
            const bool foreign = std::any_of(entry.table->foreignKeys.begin(), entry.table->foreignKeys.end(),
                                             [&](const ForeignKeyInfo &key) { return key.column == column.name; });
            if (column.isPrimaryKey || foreign) {
                out += column.isPrimaryKey && foreign ? " PK,FK" : column.isPrimaryKey ? " PK" : " FK";
            }
        }
        out += "\n    }";
    }
    for (const EREdge &edge : edges) {
        // The referenced table stands first here, the reverse of EREdge, so the "}o--||" there is
        // written as "||--o{". A line reads: users ||--o{ orders : "user_id".
        out += "\n    " + entities.idOfName.at(edge.toTable) + " ||--o{ " + entities.idOfName.at(edge.fromTable) +
               " : \"" + mermaidLabel(edge.fromColumn) + "\"";
    }
    return out;
}

} // namespace

ERDiagramGraph ERDiagramGenerator::generate(const std::vector<TableSchema> &tables)
{
    const std::vector<PlacedTable> ordered = orderedTables(tables);
    ERDiagramGraph graph;
    // Without tables the graph keeps its defaults, a 640 by 400 canvas and the bare "erDiagram"
    // line.
    if (ordered.empty()) {
        return graph;
    }

    // The rounded-up square root keeps small diagrams roughly square: 1 table gives 1 column, 2 to
    // 4 give 2, and 5 or more give 3.
    const auto gridColumns =
        static_cast<std::size_t>(std::clamp(std::ceil(std::sqrt(static_cast<double>(ordered.size()))), 1.0, 3.0));
    // The next free top edge of each column, so a tall box pushes down only those below it.
    std::vector<double> nextY(gridColumns, gridTop);
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const std::size_t column = i % gridColumns;
        // The height allows for 1 to 12 rows, while the node still carries all its columns.
        const auto rows = std::clamp<std::size_t>(ordered[i].table->columns.size(), 1, 12);
        ERNode node{ordered[i].nodeName,
                    ordered[i].table->columns,
                    static_cast<double>(column) * columnPitch + gridLeft,
                    nextY[column],
                    boxWidth,
                    static_cast<double>(rows) * rowHeight + boxChrome};
        nextY[column] = node.y + node.height + verticalGap;
        graph.nodes.push_back(std::move(node));
    }

    std::set<std::string> edgeIDs;
    for (const PlacedTable &entry : ordered) {
        for (const ForeignKeyInfo &key : entry.table->foreignKeys) {
            EREdge edge{entry.nodeName, key.column, key.referencedTable, key.referencedColumn, "}o--||", key.onDelete};
            // A repeat of the same column pair is left out, so the first one's delete rule stands.
            // The id is built before the edge is moved from.
            if (edgeIDs.insert(edge.id()).second) {
                graph.edges.push_back(std::move(edge));
            }
        }
    }

    graph.mermaidSource = buildMermaid(ordered, graph.edges);
    double right = 0;
    double bottom = 0;
    for (const ERNode &node : graph.nodes) {
        right = std::max(right, node.x + node.width);
        bottom = std::max(bottom, node.y + node.height);
    }
    // Repeats the left and top margins on the far sides and sets a least size: a single box ends
    // at 48 + 230 = 278, and 278 + 48 = 326 is raised to 680.
    graph.canvasWidth = std::max(right + gridLeft, 680.0);
    graph.canvasHeight = std::max(bottom + gridTop, 420.0);
    return graph;
}

} // namespace vorndb
