/*
 * Stores the browser's edit texts and the sheet flag, and signals a change only when the new value
 * differs. That check ends the round trip with the view: typed text is stored here, the signal
 * offers it to the fields, and an equal value signals nothing more.
 */
#include "VornDB/Views/RedisBrowserUIState.h"

namespace vorndb {

void RedisBrowserUIState::setEditedStringValue(const QString &text)
{
    if (text != editedStringValue_) {
        editedStringValue_ = text;
        emit editorsChanged();
    }
}

void RedisBrowserUIState::setEditedTTLText(const QString &text)
{
    if (text != editedTTLText_) {
        editedTTLText_ = text;
        emit editorsChanged();
    }
}

void RedisBrowserUIState::setNewKeyName(const QString &text)
{
    if (text != newKeyName_) {
        newKeyName_ = text;
        emit newKeyChanged();
    }
}

void RedisBrowserUIState::setNewKeyValue(const QString &text)
{
    if (text != newKeyValue_) {
        newKeyValue_ = text;
        emit newKeyChanged();
    }
}

void RedisBrowserUIState::setShowNewKeySheet(bool shown)
{
    if (shown != showNewKeySheet_) {
        showNewKeySheet_ = shown;
        emit newKeySheetChanged();
    }
}

} // namespace vorndb
