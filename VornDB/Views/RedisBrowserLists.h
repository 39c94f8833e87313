#pragma once

#include "VornDBCore/Models/RedisKeyDetail.h"
#include "VornDBCore/Models/RedisKeySummary.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QListView>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorndb {

// The scanned keys as list rows, and which of them the view model inspects.
class RedisKeyListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { typeRole = Qt::UserRole + 1, ttlRole, selectedRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Resets only when the keys differ, so an equal rescan keeps the scroll and the current row.
    void setKeys(const std::vector<RedisKeySummary> &keys);
    void setSelectedKey(const std::optional<std::string> &key);
    const std::vector<RedisKeySummary> &keys() const { return keys_; }
    // The row of the key, or -1.
    int rowOf(const std::string &key) const;

    // A key's text as a row shows it: a long one as its head and tail, made once per scan, not per paint.
    static QString shownKey(const std::string &key);

private:
    std::vector<RedisKeySummary> keys_;
    std::vector<QString> shownKeys_;
    std::optional<std::string> selectedKey_;
};

// The key list: rows painted by a delegate (type badge, key cut in the middle, TTL). The highlight is the
// inspected key's, drawn from the model; a click or Return on a row asks for that row's key.
class RedisKeyListView : public QListView {
    Q_OBJECT

public:
    RedisKeyListView(RedisKeyListModel &model, QColor accent, QWidget *parent = nullptr);

signals:
    void rowChosen(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// A member, field or value as a collection shows it: a long one as its head, ending in an ellipsis.
QString redisMemberPreview(const std::string &text);

// A hash's entries, in the server's order; two entries of one field are two rows. Each field and value is
// previewed once, as it arrives; the whole value stays for copying.
class RedisHashModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { fieldRole = Qt::UserRole + 1, valueRole, wholeValueRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void setEntries(const std::vector<RedisHashEntry> &entries);
    // Entries past the rows there are go on as new rows; the rows there stay as they are.
    void appendEntries(const std::vector<RedisHashEntry> &entries);

private:
    struct Shown {
        QString field;
        QString value;
    };
    static Shown shownOf(const RedisHashEntry &entry);

    std::vector<RedisHashEntry> entries_;
    std::vector<Shown> shown_;
};

// The hash rows: the field in the accent, its value beside it. Ctrl+C copies the current row's value; the
// current row's value opens as selectable text.
class RedisHashView : public QListView {
    Q_OBJECT

public:
    RedisHashView(RedisHashModel &model, QColor accent, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The console's exchanges, newest first, each previewed once as it arrives: a new one is inserted on top,
// the rows already there are never made again.
class RedisTranscriptModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { totalBytesRole = Qt::UserRole + 1, cutRole };
    // The line said under a cut exchange: its shown and its true size.
    using Caption = std::function<QString(std::size_t shownBytes, std::size_t totalBytes)>;

    RedisTranscriptModel(QFont font, Caption caption, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // An exchange goes on top; beyond `limit` rows the oldest goes.
    void prepend(const std::string &text, std::size_t totalBytes, std::size_t limit);
    template <typename Entries> void setEntries(const Entries &entries)
    {
        beginResetModel();
        rows_.clear();
        for (const auto &entry : entries) {
            rows_.push_back(makeRow(entry.text, entry.totalBytes));
        }
        endResetModel();
    }

private:
    struct Row {
        QString text;
        std::size_t totalBytes = 0;
        bool cut = false;
        QSize size;
    };
    Row makeRow(const std::string &text, std::size_t totalBytes) const;

    QFont font_;
    Caption caption_;
    std::deque<Row> rows_;
};

} // namespace vorndb
