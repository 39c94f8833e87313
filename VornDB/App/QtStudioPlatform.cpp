#include "VornDB/App/QtStudioPlatform.h"

#include "VornKit/Localization/VornText.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>

namespace vorndb {

namespace {

std::optional<std::filesystem::path> runDialog(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

} // namespace

namespace {

// What the extensions are, in words: the label names what the panel offers and nothing else.
QString kindOfFiles(const std::vector<std::string> &extensions)
{
    const auto isAny = [](const QString &extension, std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(), [&](const char *name) { return extension == name; });
    };
    bool sqlite = false;
    bool otherDatabase = false;
    bool sql = false;
    QStringList others;
    for (const std::string &extension : extensions) {
        const QString lower = QString::fromStdString(extension).toLower();
        if (isAny(lower, {"sqlite", "sqlite3", "db"})) {
            sqlite = true;
        } else if (lower == "duckdb") {
            otherDatabase = true;
        } else if (lower == "sql") {
            sql = true;
        } else if (!others.contains(lower.toUpper())) {
            others << lower.toUpper();
        }
    }
    const auto text = [](std::string_view en, std::string_view tr) {
        return QString::fromStdString(vorn::vornText(en, tr));
    };
    if (!others.isEmpty()) {
        return text("%1 files", "%1 dosyaları").arg(others.join(QStringLiteral(", ")));
    }
    const bool database = sqlite || otherDatabase;
    if (database && sql) {
        return text("Databases and SQL files", "Veritabanları ve SQL dosyaları");
    }
    if (sql) {
        return text("SQL files", "SQL dosyaları");
    }
    return otherDatabase ? text("Databases", "Veritabanları") : text("SQLite databases", "SQLite veritabanları");
}

} // namespace

QString QtStudioPlatform::nameFilter(const std::vector<std::string> &extensions)
{
    if (extensions.empty()) {
        return {};
    }
    QStringList patterns;
    for (const std::string &extension : extensions) {
        const QString lower = QString::fromStdString(extension).toLower();
        patterns << "*." + lower << "*." + lower.toUpper();
    }
    return kindOfFiles(extensions) + " (" + patterns.join(' ') + ")";
}

std::optional<std::filesystem::path> QtStudioPlatform::runOpenPanel(const OpenPanel &panel)
{
    QFileDialog dialog(window_ ? window_() : nullptr, QString::fromStdString(panel.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (const QString filter = nameFilter(panel.allowedExtensions); !filter.isEmpty()) {
        dialog.setOption(QFileDialog::HideNameFilterDetails); // the label says it; the two cases stay unsaid
        dialog.setNameFilter(filter);
    }
    return runDialog(dialog);
}

std::optional<std::filesystem::path> QtStudioPlatform::runSavePanel(const SavePanel &panel)
{
    QFileDialog dialog(window_ ? window_() : nullptr, QString::fromStdString(panel.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (const QString filter = nameFilter(panel.allowedExtensions); !filter.isEmpty()) {
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilter(filter);
        dialog.setDefaultSuffix(QString::fromStdString(panel.allowedExtensions.front()));
    }
    dialog.selectFile(QString::fromStdString(panel.suggestedFileName));
    return runDialog(dialog);
}

void QtStudioPlatform::copyToClipboard(const std::string &text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void QtStudioPlatform::openURL(const std::string &url)
{
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

} // namespace vorndb
