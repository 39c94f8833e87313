#pragma once

#include "VornKit/Platform/NotificationCenter.h"
#include "VornKit/Localization/VornLanguage.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string_view>

namespace vorn {

// The small state object of a view whose texts follow the interface language: a language change raises
// the revision (after the notification returns, on the GUI thread) and the view re-labels itself.
class VornLanguageAwareUIState : public QObject {
    Q_OBJECT

public:
    explicit VornLanguageAwareUIState(QObject *parent = nullptr);

    qint64 languageRevision() const { return languageRevision_; }

    // The view's own language when it was given one, else the program's.
    static VornLanguage resolvedLanguage(std::optional<VornLanguage> languageOverride);
    QString t(std::string_view en, std::string_view tr, std::optional<VornLanguage> languageOverride) const;

signals:
    void languageRevisionChanged();

private:
    qint64 languageRevision_ = 0;
    NotificationObservation observer_;
};

} // namespace vorn
