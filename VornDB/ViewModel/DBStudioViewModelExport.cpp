// Exports of a result to a file, the Mermaid hand-off and the AI gateway preset.
#include "VornDB/ViewModel/DBStudioViewModel.h"

#include "VornDBCore/DataExport/DataExportEngine.h"
#include "VornKit/AI/VornAIProvider.h"
#include "VornKit/Platform/AtomicFile.h"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <exception>
#include <memory>

namespace vorndb {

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

void DBStudioViewModel::exportResult(std::shared_ptr<const QueryResult> result, DataExportFormat format,
                                     const std::optional<std::string> &tableName, Done done)
{
    if (context_->platform() == nullptr || result == nullptr) {
        return callDone(done);
    }
    const auto profile = connections_->activeConnection();
    const std::string insertTable = tableName.value_or(browser_->selectedTableName().value_or("query_result"));
    const DatabaseEngine engine = profile ? profile->engine : DatabaseEngine::sqlite;

    StudioPlatform::SavePanel panel;
    // A workbench result is named after its tab: the sidebar's table may have nothing to do with the query.
    const SQLQueryTab *tab = workbench_->currentQueryTab();
    panel.suggestedFileName =
        suggestedExportFileName(tableName.value_or(tab != nullptr ? tab->title : "vorndb-export"), format);
    panel.allowedExtensions = {std::string(fileExtension(format))};
    context_->savePanel(
        StudioContext::PanelFolder::exportTo, panel,
        [self = QPointer<DBStudioViewModel>(this), result = std::move(result), format, insertTable, engine,
         done = std::move(done)](std::optional<std::filesystem::path> chosen) mutable {
            if (self == nullptr) {
                return;
            }
            if (!chosen || chosen->empty()) {
                return callDone(done);
            }
            // A large result takes a while to turn into text, and the write waits on the disk: the text goes
            // to the file a piece at a time on a worker, and a long export says how far it is.
            const std::size_t rows = result->rows.size();
            const auto progress = [self, rows, started = std::chrono::steady_clock::now()](std::size_t written) {
                if (written >= rows || std::chrono::steady_clock::now() - started < std::chrono::milliseconds(500)) {
                    return;
                }
                // Posted to the application, which outlives the worker; the view model is looked for there.
                QMetaObject::invokeMethod(QCoreApplication::instance(), [self, written, rows] {
                    if (self == nullptr) {
                        return;
                    }
                    const std::string of = std::to_string(written);
                    const std::string all = std::to_string(rows);
                    self->context().showToast(
                        self->context().t("Exporting… " + of + " of " + all + " rows",
                                          "Dışa aktarılıyor… " + all + " satırın " + of + " tanesi"),
                        false);
                });
            };
            runOnWorker(
                self.data(), nullptr,
                [result = std::move(result), format, insertTable, engine, file = *chosen, progress] {
                    vorn::AtomicFile::writeInPieces(file, [&](const vorn::AtomicFile::Append &append) {
                        DataExportEngine::write(*result, format, insertTable, engine, append, progress);
                    });
                    return file;
                },
                [self, done = std::move(done)](WorkerOutcome<std::filesystem::path> outcome) {
                    if (!outcome.succeeded()) {
                        try {
                            std::rethrow_exception(outcome.error);
                        } catch (const std::exception &error) {
                            self->context().showToast(error.what(), true);
                        } catch (...) {
                            self->context().showToast(self->context().t("Could not export", "Dışa aktarılamadı"), true);
                        }
                        return callDone(done);
                    }
                    const std::string file = outcome.value->filename().string();
                    self->context().rememberExportFolder(*outcome.value);
                    self->context().showToast(self->context().t("Exported " + file, file + " dışa aktarıldı"), false);
                    callDone(done);
                });
        });
}

void DBStudioViewModel::copyERMermaidForVornCanvas()
{
    if (context_->platform() == nullptr) {
        return;
    }
    context_->platform()->copyToClipboard(browser_->erGraph().mermaidSource);
    context_->showToast(
        context_->t("Mermaid ER diagram copied for VornCanvas", "Mermaid ER diyagramı VornCanvas için kopyalandı"),
        false);
}

void DBStudioViewModel::connectVornMindPreset()
{
    VornDBSettings settings = context_->settings();
    settings.aiProvider = vorn::VornAIProvider::ollamaLocal;
    settings.aiEndpoint = VornMindSQLService::vornMindGatewayEndpoint;
    settings.aiModel = "qwen2.5-coder:7b";
    context_->setSettings(settings);
    context_->showToast(context_->t("Configured VornMind Local AI gateway", "VornMind Yerel AI ağ geçidi bağlandı"),
                        false);
}

} // namespace vorndb
