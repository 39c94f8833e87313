#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace vorndb {

// Shows the studio's sheets as window-modal dialogs over the host's window, one at a time, each while
// its view-model flag is raised. A raised sheet waits while another is up; sheets come in the order they
// were registered. The view model lowers a flag to close its sheet; a sheet the user closes (Escape, the
// window's close) is dismissed through its own callback, which lowers the flag.
class StudioSheetPresenter : public QObject {
    Q_OBJECT

public:
    struct Sheet {
        QString name;                              // the dialog's object name
        std::function<bool()> isRaised;            // read after every announcement
        std::function<QWidget *(QDialog &)> build; // the content, made anew each time the sheet shows
        std::function<void()> dismiss;             // the user closed it: lower the flag
        std::function<QString()> identity = {};    // a shown sheet whose identity changes is built anew
        QSize fixedSize = {};                      // none: the content's own size
        // A sheet of a view that may go (a workspace): it leaves with its owner, closed without a dismissal.
        const QObject *owner = nullptr;
    };

    explicit StudioSheetPresenter(QWidget &host, QObject *parent = nullptr);
    ~StudioSheetPresenter() override;

    // Registers a sheet and the signals that announce a change of its flag, all of `announcer`:
    //   presenter.registerSheet(sheet, &model, &DBStudioViewModel::settingsSheetChanged);
    template <typename Announcer, typename... Signals>
    void registerSheet(Sheet sheet, const Announcer *announcer, Signals... announcements)
    {
        const QObject *owner = sheet.owner;
        sheets_.push_back(std::move(sheet));
        if (owner != nullptr) {
            QObject::connect(owner, &QObject::destroyed, this, [this, owner] { unregisterOwner(owner); });
        }
        (QObject::connect(announcer, announcements, this, &StudioSheetPresenter::refresh), ...);
        refresh();
    }

    // The sheet that is up, or null.
    QDialog *currentSheet() const { return current_; }
    QString currentName() const;

    // Shows, closes or rebuilds sheets after a flag changed.
    void refresh();

signals:
    void sheetShown(const QString &name);
    void sheetClosed(const QString &name);

private:
    void show(std::size_t index);
    void close(bool byUser);
    void unregisterOwner(const QObject *owner);

    QWidget &host_;
    std::vector<Sheet> sheets_;
    QPointer<QDialog> current_;
    std::size_t currentIndex_ = 0;
    QString currentIdentity_;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
};

} // namespace vorndb
