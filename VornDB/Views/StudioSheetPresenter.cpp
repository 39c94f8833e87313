/*
 * Matches the one open dialog to the raised flags. Each announcement runs refresh(), which closes
 * a sheet that no longer applies and then shows the first raised one. A close by the user comes in
 * through the dialog's finished signal, is passed on as a dismissal and ends in refresh() too. The
 * current index and identity mean something only while current_ is set.
 */
#include "VornDB/Views/StudioSheetPresenter.h"

#include "VornKit/UI/Glass/VornGlassTokens.h"
#include <QVBoxLayout>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;

StudioSheetPresenter::StudioSheetPresenter(QWidget &host, QObject *parent) : QObject(parent), host_(host)
{
}

StudioSheetPresenter::~StudioSheetPresenter()
{
    // The pointer is already null if the host's window deleted the dialog first. Disconnecting
    // keeps a late signal from reaching a presenter that is being destroyed.
    if (current_ != nullptr) {
        current_->disconnect(this);
        delete current_;
    }
}

QString StudioSheetPresenter::currentName() const
{
    return current_ != nullptr ? sheets_[currentIndex_].name : QString();
}

void StudioSheetPresenter::refresh()
{
    // A dismissal lowers a flag, whose announcement lands here again: finish this pass, then look again.
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    do {
        refreshAgain_ = false;
        if (current_ != nullptr) {
            const Sheet &sheet = sheets_[currentIndex_];
            if (!sheet.isRaised()) {
                close(false);
            } else if (sheet.identity && sheet.identity() != currentIdentity_) {
                close(false);
            }
        }
        if (current_ == nullptr) {
            for (std::size_t index = 0; index < sheets_.size(); ++index) {
                if (sheets_[index].isRaised()) {
                    show(index);
                    break;
                }
            }
        }
    } while (refreshAgain_);
    refreshing_ = false;
}

// Called only from refresh(), so an announcement made while the content is being built is put off
// until this pass is done.
void StudioSheetPresenter::show(std::size_t index)
{
    const Sheet &sheet = sheets_[index];
    auto *dialog = new QDialog(host_.window());
    dialog->setObjectName(sheet.name);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(QMargins());
    layout->setSpacing(Metrics::spacingNone);
    if (QWidget *content = sheet.build(*dialog)) {
        layout->addWidget(content);
    }
    if (sheet.fixedSize.isValid()) {
        dialog->setFixedSize(sheet.fixedSize);
    }
    currentIndex_ = index;
    currentIdentity_ = sheet.identity ? sheet.identity() : QString();
    current_ = dialog;
    // Escape, the window's close button and the content's own reject all end here.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (dialog == current_) {
            close(true);
            // Needed even if the dismissal announced nothing, so that a waiting sheet gets its
            // turn.
            refresh();
        }
    });
    dialog->open(); // window-modal
    emit sheetShown(sheet.name);
}

// Needs an open sheet. current_ is cleared before the dismissal, because that may call refresh()
// at once. Deletion is deferred, as this can run inside the dialog's own signal.
void StudioSheetPresenter::close(bool byUser)
{
    QDialog *dialog = current_;
    const Sheet &sheet = sheets_[currentIndex_];
    current_ = nullptr;
    dialog->disconnect(this);
    dialog->hide();
    dialog->deleteLater();
    if (byUser && sheet.dismiss) {
        sheet.dismiss();
    }
    emit sheetClosed(sheet.name);
}

void StudioSheetPresenter::unregisterOwner(const QObject *owner)
{
    // The owner is gone, and with it what the sheet's content points at: the dialog goes at once.
    if (current_ != nullptr && sheets_[currentIndex_].owner == owner) {
        QDialog *dialog = current_;
        const QString name = sheets_[currentIndex_].name;
        current_ = nullptr;
        dialog->disconnect(this);
        delete dialog;
        emit sheetClosed(name);
    }
    // Goes backwards so that an erase shifts only entries already checked. If sheet 3 is up and
    // sheet 1 is erased, the open sheet's index becomes 2.
    for (std::size_t index = sheets_.size(); index-- > 0;) {
        if (sheets_[index].owner == owner) {
            sheets_.erase(sheets_.begin() + static_cast<std::ptrdiff_t>(index));
            if (current_ != nullptr && index < currentIndex_) {
                --currentIndex_;
            }
        }
    }
    refresh();
}

} // namespace vorndb
