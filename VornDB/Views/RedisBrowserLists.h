#pragma once

#include "VornDBCore/Models/RedisKeyDetail.h"
#include "VornDBCore/Models/RedisKeySummary.h"

#include <QAbstractListModel>
#include <QColor>
#include <QListView>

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

private:
    std::vector<RedisKeySummary> keys_;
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

// A hash's entries, in the server's order; two entries of one field are two rows.
class RedisHashModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { fieldRole = Qt::UserRole + 1, valueRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void setEntries(const std::vector<RedisHashEntry> &entries);

private:
    std::vector<RedisHashEntry> entries_;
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

} // namespace vorndb
