#pragma once

#include "VornKit/Localization/VornLanguage.h"

#include <QObject>

#include <memory>
#include <optional>

class QTranslator;

namespace vorndb {

// Qt's own texts (the buttons and labels of file dialogs and message boxes) in the interface language, where
// the system has Qt's translations for it; English otherwise. The translation file is read on a worker.
class QtDialogTranslation : public QObject {
    Q_OBJECT

public:
    explicit QtDialogTranslation(QObject *parent = nullptr);
    ~QtDialogTranslation() override;

    void follow(vorn::VornLanguage language);
    // The language whose Qt translation is installed now; none while Qt speaks English.
    const std::optional<vorn::VornLanguage> &installedLanguage() const { return installedLanguage_; }

signals:
    void installedChanged();

private:
    void install(std::shared_ptr<QTranslator> translator, vorn::VornLanguage language);

    std::optional<vorn::VornLanguage> wanted_;
    std::optional<vorn::VornLanguage> installedLanguage_;
    std::shared_ptr<QTranslator> installed_;
};

} // namespace vorndb
