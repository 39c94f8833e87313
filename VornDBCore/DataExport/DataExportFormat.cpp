/*
 * Maps each export format to its raw value, file extension and menu text. The lookups read one
 * switch in `texts`, and the way back from a raw value tries the formats of allDataExportFormats
 * in turn, so a new format needs an entry in both.
 */
#include "VornDBCore/DataExport/DataExportFormat.h"

namespace vorndb {

namespace {

struct FormatTexts {
    std::string_view raw;
    std::string_view extension;
    std::string_view display;
};

FormatTexts texts(DataExportFormat format)
{
    switch (format) {
    case DataExportFormat::csv: return {"csv", "csv", "CSV (Formula-Safe)"};
    case DataExportFormat::json: return {"json", "json", "JSON (Pretty)"};
    case DataExportFormat::markdown: return {"markdown", "md", "Markdown Table"};
    case DataExportFormat::sqlInserts: return {"sqlInserts", "sql", "SQL INSERT Script"};
    }
    // Reached only by a value outside the enum, which then gets the CSV texts.
    return {"csv", "csv", "CSV (Formula-Safe)"};
}

} // namespace

const std::array<DataExportFormat, 4> &allDataExportFormats()
{
    static constexpr std::array<DataExportFormat, 4> all = {DataExportFormat::csv, DataExportFormat::json,
                                                            DataExportFormat::markdown, DataExportFormat::sqlInserts};
    return all;
}

std::string_view rawValue(DataExportFormat format)
{
    return texts(format).raw;
}

std::optional<DataExportFormat> dataExportFormatFromRawValue(std::string_view raw)
{
    for (DataExportFormat format : allDataExportFormats()) {
        // An exact, case-sensitive match on the raw value: "markdown" is found, its extension "md"
        // is not.
        if (texts(format).raw == raw) {
            return format;
        }
    }
    return std::nullopt;
}

std::string_view fileExtension(DataExportFormat format)
{
    return texts(format).extension;
}

std::string_view displayName(DataExportFormat format)
{
    return texts(format).display;
}

} // namespace vorndb
