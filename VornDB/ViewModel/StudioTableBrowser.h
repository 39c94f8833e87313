#pragma once

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDBCore/ERDiagram/ERDiagramGraph.h"
#include "VornDBCore/Models/QueryResult.h"
#include "VornDBCore/Models/SchemaObject.h"
#include "VornDBCore/Models/TableSchema.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// The schema a name was given with; an empty one is none.
inline std::optional<std::string> givenSchema(const std::optional<std::string> &schema)
{
    return schema && !schema->empty() ? schema : std::nullopt;
}

// The schema sidebar, the structure and ER views, and the table browser: the objects of the active
// connection, the selected table, and its pages under a filter and a sort. A table is described once per
// schema load and counted once per filter.
class StudioTableBrowser : public QObject {
    Q_OBJECT

public:
    using Done = StudioContext::Done;
    // What the browser asks of the parts after it.
    struct Neighbours {
        std::function<void()> tableSwitched; // the edits staged on the previous table are forgotten
        // Asks before staged edits would be dropped; runs `leave` or `stay`.
        std::function<void(std::function<void()> leave, std::function<void()> stay)> askBeforeLeaving;
    };

    StudioTableBrowser(StudioContext &context, Neighbours neighbours, QObject *parent);

    const std::vector<SchemaObject> &schemaObjects() const { return schemaObjects_; }
    const std::string &schemaSearchQuery() const { return schemaSearchQuery_; }
    void setSchemaSearchQuery(std::string text);
    std::vector<SchemaObject> filteredSchemaObjects() const;
    const std::optional<std::string> &selectedTableName() const { return selectedTableName_; }
    // The schema and name of the selected table, each whole.
    const std::optional<SchemaObject> &selectedObject() const { return selectedObject_; }
    const std::optional<TableSchema> &selectedTableSchema() const { return selectedTableSchema_; }
    // Whether the selected table's own description is at hand (not yet so while it is described).
    bool selectedTableIsDescribed() const;
    const std::vector<TableSchema> &allTableSchemas() const { return allTableSchemas_; }
    const ERDiagramGraph &erGraph() const { return erGraph_; }

    const std::optional<QueryResult> &tableDataResult() const { return tableDataResult_; }
    // Changes exactly when another page (or none) replaces the one shown; a total counted later keeps it.
    std::uint64_t pageGeneration() const { return pageGeneration_; }
    // Counts the page requests: the newest one made, and the one the page shown answers (0 for none).
    std::uint64_t pageRequestSerial() const { return pageRequestSerial_; }
    std::uint64_t shownPageSerial() const { return shownPageSerial_; }
    // The request the shown page answers: its table, filter, sort and offset.
    const std::optional<TablePageRequest> &tablePageRequest() const { return tablePageRequest_; }
    // Whether the page shown was read from the selected table (not yet so while another one loads).
    bool pageShowsSelectedTable() const;
    bool isLoadingTableData() const { return isLoadingTableData_; }
    const std::string &tableWhereFilter() const { return tableWhereFilter_; }
    void setTableWhereFilter(std::string text);
    // The filter in the field when the engine or the read-only gate refused it: the rows shown are not
    // filtered by it. None once the field changes or a page is read.
    const std::optional<std::string> &refusedFilter() const { return refusedFilter_; }
    // What the browser says of that refusal: the filter, why, and what the rows shown are.
    std::optional<std::string> filterRefusalMessage() const;
    const std::optional<std::string> &tableSortColumn() const { return tableSortColumn_; }
    bool tableSortAscending() const { return tableSortAscending_; }
    std::int64_t tablePageOffset() const { return tablePageOffset_; }
    std::int64_t tablePageSize() const { return tablePageSize_; }
    void setTablePageSize(std::int64_t size); // also the settings' default page size, saved

    void refreshSchema(Done done = {});
    // By the name shown (see qualifiedName), or by the schema and name the catalogue lists, which tells
    // apart tables shown alike (public."s.t" and s.t).
    void selectTable(const std::string &name, Done done = {});
    void selectTable(const SchemaObject &object, Done done = {});
    void loadCurrentTablePage(Done done = {});
    void reloadTableFromFirstPage(Done done = {});
    void toggleSort(const std::string &column, Done done = {});
    void goToPreviousPage(Done done = {});
    void goToNextPage(Done done = {});

    // Forgets the schema, the selection, the page and its filter and sort: the connection changed.
    void reset();
    // Forgets the row count: rows were written.
    void forgetRowCount() { rowCount_.reset(); }
    // The studio wrote rows: the page's total is forgotten and the tables the sidebar counts are counted again.
    void rowsWritten(Done done = {});
    // Asks where to save a value (of the page or a result) and writes its bytes there, as they are, on a worker.
    void saveValueToFile(std::shared_ptr<const std::string> bytes, Done done = {});

signals:
    void schemaChanged();       // objects, described tables and ER graph
    void tableBrowserChanged(); // selection, page, loading flag, sort and paging
    void schemaSearchQueryChanged();
    void tableWhereFilterChanged();

private:
    using Ticket = StudioContext::Ticket;

    void applySchema(std::vector<SchemaObject> objects, std::vector<TableSchema> tables, ERDiagramGraph erGraph,
                     Done done);
    void reselectAfterRefresh(Done done);
    void resetTableBrowser(const SchemaObject &object);
    void showTable(const SchemaObject &object, Done done); // the selection once the staged edits allow it
    TablePageRequest currentPageRequest() const;
    // Sets the shown page's total: known for its table and filter, read off a first page that is not
    // full, or counted once (in the background) for the filter.
    void countRowsOfPage(Done done);
    void endPageLoad(std::uint64_t serial);

    StudioContext &context_;
    Neighbours neighbours_;
    std::vector<SchemaObject> schemaObjects_;
    std::string schemaSearchQuery_;
    std::optional<std::string> selectedTableName_;
    std::optional<TableSchema> selectedTableSchema_;
    std::optional<SchemaObject> selectedObject_;
    std::vector<TableSchema> allTableSchemas_;
    ERDiagramGraph erGraph_{.canvasWidth = 800, .canvasHeight = 500};
    std::optional<QueryResult> tableDataResult_;
    std::optional<TablePageRequest> tablePageRequest_;
    std::uint64_t pageRequestSerial_ = 0; // only the newest page request lands
    std::uint64_t shownPageSerial_ = 0;
    std::uint64_t pageGeneration_ = 0;
    // Bumped by every table selection: descriptions of an earlier selection are dropped.
    std::uint64_t tableGeneration_ = 0;
    // The rows of a table under a filter, counted once; none when the count failed.
    struct RowCount {
        TablePageRequest request;
        std::optional<std::int64_t> rows;
    };
    std::optional<RowCount> rowCount_;
    std::optional<TablePageRequest> countingFor_; // the newest count in flight
    std::uint64_t countSerial_ = 0;
    std::uint64_t recountSerial_ = 0; // only the newest recount of the listed tables lands
    bool isLoadingTableData_ = false;
    std::string tableWhereFilter_;
    std::optional<std::string> refusedFilter_;
    std::string filterRefusalReason_;
    void refuseFilter(const std::string &filter, std::string reason);
    bool forgetRefusedFilter(); // whether there was one
    std::optional<std::string> tableSortColumn_;
    bool tableSortAscending_ = true;
    std::int64_t tablePageOffset_ = 0;
    std::int64_t tablePageSize_ = 100;
};

} // namespace vorndb
