/*
 * Carries out the studio's requests to the desktop: file panels, clipboard and opening of URLs.
 * Both panels get a dialog from makeDialog, set its mode, filter and folder, and pass it to
 * answerWhenFinished, which shows it without blocking and reports the choice through the callback.
 * The caller therefore has no answer yet when openPanel or savePanel returns.
 */
#include "VornDB/App/QtStudioPlatform.h"

#include "VornDBCore/Models/DatabaseEngineDescription.h"
#include "VornKit/Localization/VornText.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>

namespace vorndb {

namespace {

// The dialog answers once, when it finishes, and then goes.
void answerWhenFinished(QFileDialog *dialog, StudioPlatform::Chosen chosen)
{
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
        std::optional<std::filesystem::path> file;
        // Cancelling leaves `file` empty, so the callback hears of that too. The path is copied
        // out before the dialog is marked for deletion.
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            file = std::filesystem::path(dialog->selectedFiles().front().toStdString());
        }
        dialog->deleteLater();
        if (chosen) {
            chosen(std::move(file));
        }
    });
    // open() returns at once and makes the dialog modal to its parent window only.
    dialog->open();
}

// What the extensions are, in words: the label names what the panel offers and nothing else.
QString kindOfFiles(const std::vector<std::string> &extensions)
{
    bool sqlite = false;
    bool otherDatabase = false;
    bool sql = false;
    QStringList others;
    for (const std::string &extension : extensions) {
        const QString lower = QString::fromStdString(extension).toLower();
        const auto engine = databaseEngineForFileExtension(extension);
        if (engine == DatabaseEngine::sqlite) {
            sqlite = true;
        } else if (engine) {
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
    // Only database extensions get this far, since nameFilter returns early on an empty list. One
    // engine other than SQLite is enough for the wider label.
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
        // Both cases are listed for file systems and dialogs that match case: "csv" adds "*.csv"
        // and "*.CSV".
        patterns << "*." + lower << "*." + lower.toUpper();
    }
    return kindOfFiles(extensions) + " (" + patterns.join(' ') + ")";
}

QFileDialog *QtStudioPlatform::makeDialog(const std::string &title)
{
    // Without a window function, or when it returns null, the dialog has no parent and stands as a
    // window of its own.
    auto *dialog = new QFileDialog(window_ ? window_() : nullptr, QString::fromStdString(title));
    dialog->setObjectName("studioFilePanel");
    return dialog;
}

void QtStudioPlatform::openPanel(const OpenPanel &panel, Chosen chosen)
{
    QFileDialog *dialog = makeDialog(panel.title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // An empty extension list sets no filter, so the panel does not limit the files by name.
    if (const QString filter = nameFilter(panel.allowedExtensions); !filter.isEmpty()) {
        dialog->setOption(QFileDialog::HideNameFilterDetails); // the label says it; the two cases stay unsaid
        dialog->setNameFilter(filter);
    }
    if (!panel.folder.empty()) {
        dialog->setDirectory(QString::fromStdString(panel.folder.string()));
    }
    answerWhenFinished(dialog, std::move(chosen));
}

void QtStudioPlatform::savePanel(const SavePanel &panel, Chosen chosen)
{
    QFileDialog *dialog = makeDialog(panel.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (const QString filter = nameFilter(panel.allowedExtensions); !filter.isEmpty()) {
        dialog->setOption(QFileDialog::HideNameFilterDetails); // the label says it; the two cases stay unsaid
        dialog->setNameFilter(filter);
        // Added to a name typed without a suffix, so the order of the extensions matters: the
        // first is the default. front() is valid here because a non-empty filter means a non-empty
        // list.
        dialog->setDefaultSuffix(QString::fromStdString(panel.allowedExtensions.front()));
    }
    if (!panel.folder.empty()) {
        dialog->setDirectory(QString::fromStdString(panel.folder.string()));
    }
    // Chosen after the folder is set, so that a bare file name is taken to lie in that folder.
    dialog->selectFile(QString::fromStdString(panel.suggestedFileName));
    answerWhenFinished(dialog, std::move(chosen));
}

void QtStudioPlatform::copyToClipboard(const std::string &text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

bool QtStudioPlatform::openURL(const std::string &url)
{
    // StrictMode makes a malformed address an invalid QUrl instead of repairing it, and openUrl
    // then returns false.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

} // namespace vorndb
