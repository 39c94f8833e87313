#pragma once

#include "VornDB/Views/RedisBrowserUIState.h"
#include "VornDBCore/Models/RedisKeyDetail.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QAbstractButton;
class QDialog;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QStackedWidget;

namespace vorn {
class VornCapsuleLabel;
class VornGlassButton;
class VornPrimaryButton;
} // namespace vorn

namespace vorndb {

class ByteFaithfulDocument;
class RedisHashModel;
class RedisKeyListModel;
class RedisTranscriptModel;
class RedisWriteConflictPanel;
class RedisKeyListView;
class StudioConnections;
class StudioContext;
class StudioRedis;
class StudioSheetPresenter;

// The Redis workspace: a MATCH toolbar, the scanned keys, the inspector of the chosen key, a raw command
// console, and the sheet that makes a new string key, shown through the window's sheets. Everything it
// shows comes from the view model's Redis part; every Redis operation is one of that part's actions.
class RedisBrowserView : public QWidget {
    Q_OBJECT

public:
    static constexpr int keyListWidth = vorn::VornGlassRoles::masterListWidth;
    static constexpr int transcriptHeight = vorn::VornGlassRoles::transcriptHeight;
    static constexpr int newKeySheetWidth = 440;
    static constexpr int newKeySheetHeight = 280;

    RedisBrowserView(StudioContext &context, StudioConnections &connections, StudioRedis &redis,
                     StudioSheetPresenter &sheets, QColor accent, QWidget *parent = nullptr);
    ~RedisBrowserView() override;

    RedisBrowserUIState &uiState() const { return *uiState_; }
    // The new-key sheet while it is up, else null.
    QDialog *newKeySheet() const;

private:
    QWidget *makeToolbar();
    QWidget *makeInspector();
    QWidget *makeConsole();
    void retranslate();
    void refreshFromModel();
    void refreshInputs();
    void refreshWritable();
    void refreshDetail();
    void syncEditors(const std::optional<RedisKeyDetail> &detail);
    void addTranscriptEntry();
    void addCollectionPage();
    void refreshPageRow();
    void registerNewKeySheet();
    void openNewKeySheet();
    void save();
    void deleteInspected();
    void copyValue();
    void createKey(const QString &name, const QString &value, bool replace);
    void refreshEmptyText();
    void refreshBinaryNotice();
    bool isWritable() const;

    StudioContext &context_;
    StudioConnections &connections_;
    StudioRedis &redis_;
    StudioSheetPresenter &sheets_;
    QColor accent_;
    RedisBrowserUIState *uiState_;
    std::optional<RedisKeyDetail> shownDetail_; // the detail the fields were last filled from
    std::optional<std::string> editorKey_;      // the key whose value fills the editor
    std::optional<std::string> storedValue_;    // the inspected string's bytes, when they are text
    std::optional<std::string> binaryBytes_;    // ... and when they are not
    QString loadedText_;                        // the editor's text as the stored value filled it
    std::optional<std::int64_t> loadedTTL_;     // the TTL field's as the inspected key filled it
    std::size_t shownBytes_ = 0;                // of the inspected string, what the editor was filled from

    QLabel *matchLabel_ = nullptr;
    QLineEdit *patternField_ = nullptr;
    vorn::VornPrimaryButton *scanButton_ = nullptr;
    vorn::VornGlassButton *newKeyButton_ = nullptr;

    RedisKeyListModel *keyModel_ = nullptr;
    RedisKeyListView *keyList_ = nullptr;
    QLabel *emptyKeys_ = nullptr;
    QWidget *scanNotice_ = nullptr;
    QLabel *scanNoticeText_ = nullptr;
    vorn::VornGlassButton *scanOnButton_ = nullptr;

    QStackedWidget *inspector_ = nullptr;
    QLabel *inspectorPlaceholder_ = nullptr;
    QLabel *detailKey_ = nullptr;
    vorn::VornCapsuleLabel *detailType_ = nullptr;
    QLabel *detailTTL_ = nullptr;
    QAbstractButton *deleteButton_ = nullptr;
    RedisWriteConflictPanel *conflictPanel_ = nullptr; // after a refused write
    QStackedWidget *body_ = nullptr;
    QLabel *binaryNotice_ = nullptr;
    QPlainTextEdit *valueEditor_ = nullptr;
    // The inspected string's bytes as the editor edits them.
    ByteFaithfulDocument *valueDocument_ = nullptr;
    QWidget *cutRow_ = nullptr; // under a value shown cut: its sizes and a copy of the whole
    QLabel *valueCaption_ = nullptr;
    vorn::VornGlassButton *copyValueButton_ = nullptr;
    QWidget *ttlRow_ = nullptr;
    QLabel *ttlLabel_ = nullptr;
    QLineEdit *ttlField_ = nullptr;
    vorn::VornPrimaryButton *saveButton_ = nullptr;
    RedisHashModel *hashModel_ = nullptr;
    QListView *hashView_ = nullptr;
    QPlainTextEdit *rawPreview_ = nullptr;
    QWidget *pageRow_ = nullptr; // under a collection shown in pages: its count and the next page
    QLabel *pageCaption_ = nullptr;
    vorn::VornGlassButton *loadMoreButton_ = nullptr;

    QLineEdit *consoleInput_ = nullptr;
    vorn::VornGlassButton *sendButton_ = nullptr;
    RedisTranscriptModel *transcriptModel_ = nullptr;
    QListView *transcript_ = nullptr;

    QPointer<QDialog> newKeySheet_; // the sheet as last built; up while it is the presenter's current one
};

} // namespace vorndb
