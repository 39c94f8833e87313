// Export → CSV of a 1,000,000-row, 4-column result in the studio's own window, offscreen: the query run with
// the Run button, then the export menu's CSV entry triggered as a click does. Measured per export: the delay
// from the click until the save dialog is asked for, and the growth of the process's resident memory over
// what it held before the click, at its peak while the file is written and after. No reference tool: the
// targets are the dialog within a frame and a growth of at most 32 MiB. The row keeps the worst of several
// exports, the first included: the first is the one a user meets, and a copy of the rows costs most there.
//   vorndb_studio_export_bench [rows] [exports]      (defaults: 1000000 3)
#include "../BenchSupport.h"
#include "../StudioBenchSupport.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDB/ViewModel/StudioPlatform.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/MainDBStudioView.h"
#include "VornDB/Views/SQLQueryWorkbenchView.h"
#include "VornDBCore/Models/UUID.h"
#include "VornDBCore/Store/ConnectionStore.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vorndb;
using Clock = std::chrono::steady_clock;

// Save dialogs answered with the next file, from the event loop as a real dialog answers; the moment
// each was asked for is kept.
struct AnsweringPlatform : StudioPlatform {
    std::optional<std::filesystem::path> answer;
    std::optional<Clock::time_point> asked;

    void openPanel(const OpenPanel &, Chosen chosen) override
    {
        QTimer::singleShot(0, [chosen = std::move(chosen)] { chosen(std::nullopt); });
    }
    void savePanel(const SavePanel &, Chosen chosen) override
    {
        asked = Clock::now();
        QTimer::singleShot(0, [chosen = std::move(chosen), file = answer] { chosen(file); });
    }
    void copyToClipboard(const std::string &) override {}
    void copyToClipboard(std::string &&) override {}
    bool openURL(const std::string &) override { return true; }
};

constexpr std::chrono::milliseconds waitSlice{20};

bool waitUntil(const std::function<bool()> &condition, std::chrono::seconds timeout)
{
    return bench::waitUntil(condition, timeout, waitSlice);
}

double mib(long kib)
{
    return static_cast<double>(kib) / 1024;
}

struct Export {
    double delaySeconds = 0;
    long peakGrowthKiB = 0;
    long keptGrowthKiB = 0;
    long peakKiB = 0;
};

int run(int rows, int exports)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "vorndb_studio_export_bench";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);

    char folder[] = "/tmp/vorndb-studio-export-bench.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    const std::filesystem::path dir(folder);
    const auto database = dir / "empty.sqlite";
    {
        sqlite3 *db = nullptr;
        sqlite3_open(database.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t(x INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    std::vector<Export> measured;
    {
        ConnectionStore store(dir / "store");
        DBStudioViewModel model(store);
        auto platform = std::make_shared<AnsweringPlatform>();
        model.context().setPlatform(platform);
        MainDBStudioView view(model, DBVisualStyle::accent());
        view.resize(1360, 860);
        view.show();

        bench::connectInSQLWorkspace(model, database, waitSlice);
        auto *workbench = view.findChild<SQLQueryWorkbenchView *>("sqlWorkbench");
        auto *runButton = view.findChild<QAbstractButton *>("runButton");
        auto *menu = view.findChild<QMenu *>("exportMenu");
        QAction *csv = menu != nullptr ? menu->findChild<QAction *>("export-csv") : nullptr;
        if (workbench == nullptr || runButton == nullptr || csv == nullptr) {
            throw std::runtime_error("the workbench, its Run button or its CSV export is missing");
        }

        // The rows of the studio's own export test, a million of them.
        workbench->editor()->setPlainText(QString::fromStdString(fmt::format(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < {}) "
            "SELECT x, 'name ' || x AS name, x * 0.25 AS score, CASE WHEN x % 7 = 0 THEN NULL "
            "ELSE 'says \"hi\", then leaves' END AS note FROM c",
            rows)));
        const auto before = model.workbench().history().size();
        runButton->click();
        const auto ran = [&] {
            const auto *tab = model.workbench().currentQueryTab();
            return model.workbench().history().size() > before && tab != nullptr && !tab->isExecuting;
        };
        if (!waitUntil(ran, std::chrono::seconds(300))) {
            throw std::runtime_error("the query did not finish");
        }
        const auto &result = model.workbench().currentQueryTab()->result;
        if (result == nullptr || result->rows.size() != static_cast<std::size_t>(rows)) {
            throw std::runtime_error("the result does not hold every row");
        }
        for (int i = 0; i < 60; ++i) { // the grid drawn and settled, as a user sees it before the click
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        fmt::print("{} rows x 4 columns held; resident {:.1f} MiB\n", rows, mib(bench::statusKiB("VmRSS")));

        for (int i = 0; i < exports; ++i) {
            const std::string fileName = fmt::format("export-{}.csv", i);
            platform->answer = dir / fileName;
            platform->asked.reset();
            const long residentBefore = bench::statusKiB("VmRSS");
            std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
            const auto clicked = Clock::now();
            csv->trigger();
            if (!waitUntil([&] { return platform->asked.has_value(); }, std::chrono::seconds(60))) {
                throw std::runtime_error("no save dialog was asked for");
            }
            const std::string done = "Exported " + fileName;
            if (!waitUntil([&] { return model.context().toastMessage() == done; }, std::chrono::seconds(300))) {
                throw std::runtime_error("the export did not finish");
            }
            Export made;
            made.delaySeconds = std::chrono::duration<double>(*platform->asked - clicked).count();
            made.peakKiB = bench::statusKiB("VmHWM");
            made.peakGrowthKiB = made.peakKiB - residentBefore;
            made.keptGrowthKiB = bench::statusKiB("VmRSS") - residentBefore;
            fmt::print("export {}: dialog asked after {:.3f} ms; resident +{:.1f} MiB at the peak, +{:.1f} MiB "
                       "after; {:.1f} MB written\n",
                       i + 1, made.delaySeconds * 1000, mib(made.peakGrowthKiB),
                       mib(made.keptGrowthKiB), static_cast<double>(std::filesystem::file_size(dir / fileName)) / 1e6);
            std::filesystem::remove(dir / fileName);
            measured.push_back(made);
        }
    }
    std::filesystem::remove_all(dir);

    Export worst;
    for (const Export &made : measured) {
        worst.delaySeconds = std::max(worst.delaySeconds, made.delaySeconds);
        worst.peakGrowthKiB = std::max(worst.peakGrowthKiB, made.peakGrowthKiB);
        worst.keptGrowthKiB = std::max(worst.keptGrowthKiB, made.keptGrowthKiB);
        worst.peakKiB = std::max(worst.peakKiB, made.peakKiB);
    }
    constexpr double frameSeconds = 1.0 / 60;
    const bool met = worst.delaySeconds <= frameSeconds && worst.peakGrowthKiB <= 32 * 1024;
    bench::reportRow({fmt::format("Studio: Export → CSV of a {}-row, 4-column result, the save dialog's delay and "
                                  "the memory growth while writing (the worst of {} exports, the first included)",
                                  rows, exports),
                      fmt::format("dialog {:.2f} ms; +{:.1f} MiB at the peak, +{:.1f} MiB after",
                                  worst.delaySeconds * 1000, mib(worst.peakGrowthKiB), mib(worst.keptGrowthKiB)),
                      "—", -1, "dialog within a frame (16.7 ms); ≤ +32 MiB", met, worst.peakKiB, 0});
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1'000'000;
        const int exports = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
        return run(rows, exports);
    } catch (const std::exception &error) {
        fmt::print(stderr, "benchmark failed: {}\n", error.what());
        return 1;
    }
}
