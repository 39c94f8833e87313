#pragma once

#include <QObject>
#include <QString>

namespace vorndb {

// What the browser keeps of its own while it is placed: the edit fields and whether the new-key sheet is up.
class RedisBrowserUIState : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const QString &editedStringValue() const { return editedStringValue_; }
    void setEditedStringValue(const QString &text);
    const QString &editedTTLText() const { return editedTTLText_; }
    void setEditedTTLText(const QString &text);
    const QString &newKeyName() const { return newKeyName_; }
    void setNewKeyName(const QString &text);
    const QString &newKeyValue() const { return newKeyValue_; }
    void setNewKeyValue(const QString &text);
    bool showNewKeySheet() const { return showNewKeySheet_; }
    void setShowNewKeySheet(bool shown);

signals:
    void editorsChanged();
    void newKeyChanged();
    void newKeySheetChanged();

private:
    QString editedStringValue_;
    QString editedTTLText_;
    QString newKeyName_;
    QString newKeyValue_;
    bool showNewKeySheet_ = false;
};

} // namespace vorndb
