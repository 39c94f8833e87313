#pragma once

#include "VornDB/ViewModel/StudioRedis.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;

namespace vorn {
class VornGlassButton;
class VornPrimaryButton;
} // namespace vorn

namespace vorndb {

class StudioContext;

// Over the key inspector after a refused write: why nothing was written, what the key holds now, and the
// user's choice between loading that value into the inspector and keeping their own edits.
class RedisWriteConflictPanel : public QWidget {
    Q_OBJECT

public:
    RedisWriteConflictPanel(StudioContext &context, QWidget *parent = nullptr);

    // Shown while there is a conflict.
    void setConflict(const std::optional<StudioRedis::WriteConflict> &conflict);
    void retranslate();

signals:
    void loadRequested();
    void keepRequested();

private:
    StudioContext &context_;
    std::optional<StudioRedis::WriteConflict> conflict_;
    QLabel *message_ = nullptr;
    QLabel *currentLabel_ = nullptr;
    QPlainTextEdit *current_ = nullptr;
    vorn::VornPrimaryButton *loadButton_ = nullptr;
    vorn::VornGlassButton *keepButton_ = nullptr;
};

} // namespace vorndb
