#include "VornDB/App/QtStudioPlatform.h"

#include "VornKit/Localization/VornText.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QUrl>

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
    const QString label =
        QString::fromStdString(vorn::vornText("Databases and SQL files", "Veritabanları ve SQL dosyaları"));
    return label + " (" + patterns.join(' ') + ")";
}

std::optional<std::filesystem::path> QtStudioPlatform::runOpenPanel(const OpenPanel &panel)
{
    QFileDialog dialog(window_ ? window_() : nullptr, QString::fromStdString(panel.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (const QString filter = nameFilter(panel.allowedExtensions); !filter.isEmpty()) {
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
