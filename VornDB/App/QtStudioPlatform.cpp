#include "VornDB/App/QtStudioPlatform.h"

#include "VornKit/Localization/VornText.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QUrl>

namespace vorndb {

namespace {

// The dialog answers once, when it finishes, and then goes.
void answerWhenFinished(QFileDialog *dialog, StudioPlatform::Chosen chosen)
{
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
        std::optional<std::filesystem::path> file;
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            file = std::filesystem::path(dialog->selectedFiles().front().toStdString());
        }
        dialog->deleteLater();
        if (chosen) {
            chosen(std::move(file));
        }
    });
    dialog->open();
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

QFileDialog *QtStudioPlatform::makeDialog(const std::string &title)
{
    auto *dialog = new QFileDialog(window_ ? window_() : nullptr, QString::fromStdString(title));
    dialog->setObjectName("studioFilePanel");
    return dialog;
}

void QtStudioPlatform::openPanel(const OpenPanel &panel, Chosen chosen)
{
    QFileDialog *dialog = makeDialog(panel.title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (const QString filter = nameFilter(panel.allowedExtensions); !filter.isEmpty()) {
        dialog->setNameFilter(filter);
    }
    answerWhenFinished(dialog, std::move(chosen));
}

void QtStudioPlatform::savePanel(const SavePanel &panel, Chosen chosen)
{
    QFileDialog *dialog = makeDialog(panel.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (const QString filter = nameFilter(panel.allowedExtensions); !filter.isEmpty()) {
        dialog->setNameFilter(filter);
        dialog->setDefaultSuffix(QString::fromStdString(panel.allowedExtensions.front()));
    }
    dialog->selectFile(QString::fromStdString(panel.suggestedFileName));
    answerWhenFinished(dialog, std::move(chosen));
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
