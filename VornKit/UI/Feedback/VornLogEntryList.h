#pragma once

#include "VornKit/Foundation/VornLogEntry.h"
#include "VornKit/Localization/VornLanguage.h"

#include <QColor>
#include <QListView>

#include <string>
#include <vector>

namespace vorn {

// The rows of the runtime log: an item view over the entries, each row painted with its time, level,
// category and a bounded preview of its message (with the message's size where it is cut). The list is
// as tall as its rows, for a column that scrolls as one. Ctrl+C or the row's menu copies a message whole.
class VornLogEntryList : public QListView {
    Q_OBJECT
public:
    enum Role {
        timeRole = Qt::UserRole + 1,
        levelRole,
        categoryRole,
        messageRole,    // the whole message
        cutCaptionRole, // where the preview is cut: what it shows of how much
    };
    static constexpr std::size_t previewBytes = 512;
    static constexpr std::size_t previewLines = 6;

    VornLogEntryList(QColor accent, VornLanguage language, QWidget *parent = nullptr);
    ~VornLogEntryList() override;

    void setEntries(const std::vector<VornLogEntry> &entries);
    // The time of day of a row: up to 8 characters after the first "T", else the first 8.
    static QString timeOfDay(const std::string &timestamp);
    // Puts the whole message of the current row on the clipboard.
    void copyCurrentMessage();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Model;
    class Delegate;
    Model *model_;
    Delegate *delegate_;
    VornLanguage language_;
};

} // namespace vorn
