/*
 * Turns a text file of JSON lines into records, last line first. The bundled variant settles on a
 * folder, checks that the log exists there and hands over to the general loader, which accepts or
 * refuses the file as a whole and then decodes it line by line. No state outlives a call.
 */
#include "VornKit/Foundation/VornReleaseLogReader.h"

#include "VornKit/Platform/IOProbe.h"
#include "VornKit/Platform/XdgPaths.h"
#include "VornKit/Text/UnicodeText.h"
#include "VornKit/Text/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vorn {
namespace {

std::optional<std::string> readWholeFile(const std::filesystem::path &file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::ostringstream contents;
    contents << stream.rdbuf();
    // An empty file sets the fail bit on `contents`, not on `stream`, so it comes back as an empty
    // string rather than no value.
    if (stream.bad()) {
        return std::nullopt;
    }
    return std::move(contents).str();
}

} // namespace

std::vector<VornReleaseLogRecord> VornReleaseLogReader::load(const std::filesystem::path &file,
                                                             std::optional<std::string_view> forApp)
{
    const auto text = readWholeFile(file);
    // One invalid UTF-8 byte anywhere empties the whole result, whereas a line of bad JSON costs
    // just that line.
    if (!text || text->empty() || text->size() > static_cast<std::size_t>(INT32_MAX) || !utf8::isValid(*text)) {
        return {};
    }
    const auto filter = forApp ? std::optional<std::string>(UnicodeText::lowercased(*forApp)) : std::nullopt;

    std::vector<VornReleaseLogRecord> records;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        const auto line = rest.substr(0, newline);
        // For a last line without a newline, `npos + 1` would wrap to 0 and the loop would never
        // advance, so the whole rest is dropped instead.
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        if (line.empty()) {
            continue;
        }
        VornReleaseLogRecord record;
        try {
            record = nlohmann::json::parse(line).get<VornReleaseLogRecord>();
        } catch (const nlohmann::json::exception &) {
            continue;
        }
        if (filter && UnicodeText::lowercased(record.app) != *filter) {
            continue;
        }
        records.push_back(std::move(record));
    }
    // Reverses file order; timestamps are not compared.
    std::reverse(records.begin(), records.end());
    return records;
}

std::vector<VornReleaseLogRecord>
VornReleaseLogReader::loadBundled(std::optional<std::string_view> forApp,
                                  std::optional<std::filesystem::path> resourceDirectory)
{
    const auto folder = resourceDirectory ? resourceDirectory : XdgPaths::resourceDirectory();
    if (!folder) {
        return {};
    }
    const auto file = *folder / "release-log.jsonl";
    IOProbe::report(IOProbe::Kind::fileRead, file.native());
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return {};
    }
    return load(file, forApp);
}

} // namespace vorn
