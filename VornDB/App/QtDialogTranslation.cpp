/*
 * Swaps the application's Qt translator when the interface language changes. follow records the
 * wanted language and has a worker load the file; the result comes back to install, which replaces
 * the old translator. A result for a language no longer wanted is dropped.
 */
#include "VornDB/App/QtDialogTranslation.h"

#include "VornKit/Qt/VornQtExecutor.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTranslator>

namespace vorndb {

QtDialogTranslation::QtDialogTranslation(QObject *parent) : QObject(parent)
{
}

QtDialogTranslation::~QtDialogTranslation()
{
    if (installed_ != nullptr) {
        QCoreApplication::removeTranslator(installed_.get());
    }
}

void QtDialogTranslation::follow(vorn::VornLanguage language)
{
    if (wanted_ == language) {
        return;
    }
    // Set before the load starts, so a repeated call does not load twice. It stays set when the
    // load fails, so the same language is not tried again.
    wanted_ = language;
    if (language == vorn::VornLanguage::en) {
        install(nullptr, language); // Qt's own texts are English
        return;
    }
    QThread *guiThread = thread();
    vorn::VornQtExecutor::run(
        this, nullptr,
        [guiThread,
         tag = QString::fromUtf8(language.rawValue().data(), static_cast<qsizetype>(language.rawValue().size()))] {
            auto translator = std::make_shared<QTranslator>();
            // The locale's own fallbacks find "qtbase_pt_BR" for pt-BR and "qtbase_zh_CN" for zh-Hans.
            const bool loaded = translator->load(QLocale(tag), QStringLiteral("qtbase"), QStringLiteral("_"),
                                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath));
            // A QObject can only be moved away by the thread it lives in, so the worker hands the
            // translator over itself.
            translator->moveToThread(guiThread);
            return loaded ? translator : std::shared_ptr<QTranslator>();
        },
        [this, language](vorn::VornWorkerOutcome<std::shared_ptr<QTranslator>> outcome) {
            if (wanted_ == language) { // a later choice overtook this one
                install(outcome.value.value_or(nullptr), language);
            }
        });
}

void QtDialogTranslation::install(std::shared_ptr<QTranslator> translator, vorn::VornLanguage language)
{
    if (installed_ != nullptr) {
        QCoreApplication::removeTranslator(installed_.get());
    }
    // A null translator, from English or a failed load, still replaces the old one: going from
    // German to a language without a file leaves Qt's texts in English.
    installed_ = std::move(translator);
    installedLanguage_.reset();
    if (installed_ != nullptr && QCoreApplication::installTranslator(installed_.get())) {
        installedLanguage_ = language;
    }
    emit installedChanged();
}

} // namespace vorndb
