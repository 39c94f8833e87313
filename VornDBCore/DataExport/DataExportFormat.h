#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vorndb {

// The export file formats, in the order the export menus list them.
enum class DataExportFormat { csv, json, markdown, sqlInserts };

const std::array<DataExportFormat, 4> &allDataExportFormats();

// Also the format's `id`.
std::string_view rawValue(DataExportFormat format);
std::optional<DataExportFormat> dataExportFormatFromRawValue(std::string_view raw);
std::string_view fileExtension(DataExportFormat format);
// English only, as the menus show them.
std::string_view displayName(DataExportFormat format);

} // namespace vorndb
