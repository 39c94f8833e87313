// The Version & Logs panel standing alone and as the settings sheet's tab, in English and Turkish,
// over a log and release history of fixed entries.
#include "StudioWindowScreen.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/Views/DBSettingsView.h"
#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Qt/VornQtExecutor.h"
#include "VornKit/UI/Feedback/VornVersionAndLogsView.h"
#include "support/TestSupport.h"

#include <QDialog>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <fstream>

namespace {

using namespace vorndb;

// Replaces whatever the log holds with the same dozen entries.
void writeFixtureLog(vorn::VornAppLogger &logger)
{
    logger.clear();
    std::filesystem::create_directories(logger.currentLogFileURL().parent_path());
    std::ofstream out(logger.currentLogFileURL(), std::ios::trunc);
    const struct {
        const char *level;
        const char *category;
        const char *message;
    } lines[] = {
        {"info", "lifecycle", "VornDB 1.0.0 (100) started on Debian GNU/Linux 12"},
        {"debug", "discovery", "Scanned 14 local ports in 212 ms"},
        {"info", "connection", "Connected to analytics.sqlite (read-write)"},
        {"warn", "query", "Statement took 2.4 s: SELECT * FROM events ORDER BY created_at"},
        {"info", "export", "Exported 1,204 rows as CSV"},
        {"error", "connection", "Could not reach db.staging.internal:5432 (connection refused)"},
        {"info", "settings", "Page size set to 200"},
    };
    int second = 10;
    for (const auto &line : lines) {
        const nlohmann::json entry{{"id", "00000000-0000-4000-8000-0000000000" + std::to_string(second)},
                                   {"timestamp", "2026-03-01T09:41:" + std::to_string(second) + ".000Z"},
                                   {"level", line.level},
                                   {"category", line.category},
                                   {"message", line.message},
                                   {"version", "1.0.0"},
                                   {"build", "100"}};
        out << entry.dump() << '\n';
        second += 7;
    }
    // One line longer than a row shows: its preview and the line's size.
    std::string statement = "Slow statement (3.1 s): SELECT id, name FROM customers WHERE id IN (";
    for (int id = 1000; statement.size() < 2400; id += 7) {
        statement += std::to_string(id) + ", ";
    }
    statement += "0)";
    out << nlohmann::json{{"id", "00000000-0000-4000-8000-000000000099"},
                          {"timestamp", "2026-03-01T09:42:01.000Z"},
                          {"level", "warn"},
                          {"category", "query"},
                          {"message", statement},
                          {"version", "1.0.0"},
                          {"build", "100"}}
               .dump()
        << '\n';
}

std::vector<vorn::VornReleaseLogRecord> fixtureReleases()
{
    vorn::VornReleaseLogRecord first;
    first.timestamp = "2026-02-10T10:00:00Z";
    first.app = "VornKitGallery";
    first.toVersion = "1.1.0";
    first.toBuild = 104;
    first.bumpKind = "minor";
    first.section = "Added";
    first.summary = "Redis key browser and staged table edits";
    first.summaryI18n = {{"tr", "Redis anahtar tarayıcısı ve hazırlanan tablo düzenlemeleri"}};
    first.details = {"Scan keys by pattern", "Commit edits in one transaction"};
    first.detailsI18n = {{"tr", {"Anahtarları kalıba göre tara", "Düzenlemeleri tek işlemde kaydet"}}};
    vorn::VornReleaseLogRecord second = first;
    second.timestamp = "2026-01-05T10:00:00Z";
    second.toVersion = "1.0.0";
    second.toBuild = 100;
    second.bumpKind = "major";
    second.section = "Initial";
    second.summary = "First release";
    second.summaryI18n = {{"tr", "İlk sürüm"}};
    second.details = {};
    second.detailsI18n = {};
    return {first, second};
}

// The panel in a frame of its own; the picture waits for the log and the release history it reads on
// showing.
class PanelScreen : public vorn::screens::ScreenHost {
public:
    explicit PanelScreen(vorn::VornLanguage language)
    {
        writeFixtureLog(logger_);
        auto *layout = new QVBoxLayout(&frame_);
        layout->setContentsMargins(0, 0, 0, 0);
        panel_ =
            new vorn::VornVersionAndLogsView("VornKitGallery", vorn::VornAppVersion("1.1.0", "104"), logger_,
                                             vorn::VornProductPalette::deepIndigo, language, fixtureReleases(), [] {});
        panel_->setReleaseResourceDirectory(dir_.path()); // no release log there: the fixture list shows
        layout->addWidget(panel_);
    }

    // The panel's reads run on workers that hold the logger: they end before it does, even when the
    // picture was never taken.
    ~PanelScreen() override { (void)vorn::VornQtExecutor::waitForDone(std::chrono::seconds(30)); }

    QWidget *subject() const override { return const_cast<QWidget *>(&frame_); }
    bool settled() const override { return !panel_->isBusy(); }

private:
    vorn::test::TempDir dir_;
    vorn::VornAppLogger logger_{
        "VornKitGallery", dir_.path() / "logs", vorn::VornAppLogger::defaultMaxFileBytes, 5, {}};
    QWidget frame_; // goes before the logger the panel reads
    vorn::VornVersionAndLogsView *panel_ = nullptr;
};

// The settings sheet over the studio's window, on its Version & Logs tab.
std::unique_ptr<QWidget> settingsLogs(vorn::VornLanguage language)
{
    auto screen = std::make_unique<vorn::screens::StudioWindowScreen>(language);
    writeFixtureLog(screen->model->context().logger());
    screen->model->setShowSettingsSheet(true);
    screen->showSheet("settingsSheet");
    if (screen->overSheet != nullptr) {
        if (auto *sheet = screen->overSheet->findChild<DBSettingsView *>()) {
            sheet->uiState().setSelectedTab(DBSettingsTab::logs);
        }
    }
    return screen;
}

const vorn::screens::ScreenRegistrar registrar{{
    {"kit-version-and-logs", {820, 760}, [] { return std::make_unique<PanelScreen>(vorn::VornLanguage::en); }},
    {"kit-version-and-logs-tr", {820, 760}, [] { return std::make_unique<PanelScreen>(vorn::VornLanguage::tr); }},
    {"studio-settings-logs", vorn::screens::studioWindowSize, [] { return settingsLogs(vorn::VornLanguage::en); }},
    {"studio-settings-logs-tr", vorn::screens::studioWindowSize, [] { return settingsLogs(vorn::VornLanguage::tr); }},
}};

} // namespace
