// Exports of a result to a file, the Mermaid hand-off and the AI gateway preset.
#include "VornDB/ViewModel/DBStudioViewModel.h"

#include "VornDBCore/DataExport/DataExportEngine.h"
#include "VornKit/AI/VornAIProvider.h"
#include "VornKit/Platform/AtomicFile.h"

#include <exception>

namespace vorndb {

namespace {

std::string exportText(const QueryResult &result, DataExportFormat format, const std::string &insertTable,
                       DatabaseEngine engine)
{
    switch (format) {
    case DataExportFormat::csv: return DataExportEngine::exportCSV(result);
    case DataExportFormat::json: return DataExportEngine::exportJSON(result);
    case DataExportFormat::markdown: return DataExportEngine::exportMarkdown(result);
    case DataExportFormat::sqlInserts: return DataExportEngine::exportSQLInserts(result, insertTable, engine);
    }
    return DataExportEngine::exportCSV(result);
}

} // namespace

std::string DBStudioViewModel::suggestedExportFileName(const std::string &stem, DataExportFormat format)
{
    // A table name is outside text: it must not name another folder or a hidden file.
    std::string name;
    for (const char c : stem) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ' ' || c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) {
            name += '_';
        } else {
            name += c;
        }
    }
    name.erase(0, name.find_first_not_of('.'));
    if (name.empty()) {
        name = "vorndb-export";
    }
    return name + "." + std::string(fileExtension(format));
}

void DBStudioViewModel::exportResult(const QueryResult &result, DataExportFormat format,
                                     const std::optional<std::string> &tableName)
{
    if (platform() == nullptr) {
        return;
    }
    const auto profile = connections_->activeConnection();
    const std::string insertTable = tableName.value_or(browser_->selectedTableName().value_or("query_result"));
    const std::string text =
        exportText(result, format, insertTable, profile ? profile->engine : DatabaseEngine::sqlite);

    StudioPlatform::SavePanel panel;
    panel.suggestedFileName =
        suggestedExportFileName(tableName.value_or(browser_->selectedTableName().value_or("vorndb-export")), format);
    panel.allowedExtensions = {std::string(fileExtension(format))};
    const auto chosen = platform()->runSavePanel(panel);
    if (!chosen || chosen->empty()) {
        return;
    }
    try {
        vorn::AtomicFile::write(*chosen, text);
    } catch (const std::exception &error) {
        showToast(error.what(), true);
        return;
    }
    const std::string file = chosen->filename().string();
    showToast(t("Exported " + file, file + " dışa aktarıldı"), false);
}

void DBStudioViewModel::copyERMermaidForVornCanvas()
{
    if (platform() == nullptr) {
        return;
    }
    platform()->copyToClipboard(browser_->erGraph().mermaidSource);
    showToast(t("Mermaid ER diagram copied for VornCanvas", "Mermaid ER diyagramı VornCanvas için kopyalandı"), false);
}

void DBStudioViewModel::connectVornMindPreset()
{
    VornDBSettings settings = context_->settings();
    settings.aiProvider = vorn::VornAIProvider::ollamaLocal;
    settings.aiEndpoint = VornMindSQLService::vornMindGatewayEndpoint;
    settings.aiModel = "qwen2.5-coder:7b";
    context_->setSettings(settings);
    showToast(t("Configured VornMind Local AI gateway", "VornMind Yerel AI ağ geçidi bağlandı"), false);
}

} // namespace vorndb
