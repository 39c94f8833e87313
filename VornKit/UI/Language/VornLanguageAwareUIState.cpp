#include "VornKit/UI/Language/VornLanguageAwareUIState.h"

#include "VornKit/Localization/VornText.h"

#include <QCoreApplication>
#include <QPointer>

namespace vorn {

VornLanguageAwareUIState::VornLanguageAwareUIState(QObject *parent)
    : QObject(parent)
{
    // The notification may come on any thread and while a view is being torn down: the raise is queued to
    // the GUI thread and finds the state only if it still lives.
    QPointer<VornLanguageAwareUIState> self(this);
    observer_ = NotificationObservation(NotificationCenter::defaultCenter(), VornLanguage::didChangeNotification,
                                        [self](const Notification &) {
                                            QMetaObject::invokeMethod(
                                                QCoreApplication::instance(),
                                                [self] {
                                                    if (self) {
                                                        ++self->languageRevision_;
                                                        emit self->languageRevisionChanged();
                                                    }
                                                },
                                                Qt::QueuedConnection);
                                        });
}

VornLanguage VornLanguageAwareUIState::resolvedLanguage(std::optional<VornLanguage> languageOverride)
{
    return languageOverride.value_or(VornLanguage::current());
}

QString VornLanguageAwareUIState::t(std::string_view en, std::string_view tr,
                                    std::optional<VornLanguage> languageOverride) const
{
    return QString::fromStdString(vornText(en, tr, resolvedLanguage(languageOverride)));
}

} // namespace vorn
