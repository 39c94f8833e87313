#include "VornDB/App/StudioOpenRouting.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDBCore/Models/DBURLCommand.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace vorndb {

void openHandedOverURIs(DBStudioViewModel &model, const QStringList &uris, const std::function<void()> &showWindow)
{
    const auto &extensions = StudioDiscovery::openableFileExtensions();
    for (const QString &uri : uris) {
        const QUrl url(uri, QUrl::StrictMode);
        if (!url.isValid()) {
            continue;
        }
        if (url.isLocalFile()) {
            const std::string extension = QFileInfo(url.toLocalFile()).suffix().toLower().toStdString();
            if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) {
                continue;
            }
            showWindow();
            model.openFileFromOutside(url.toLocalFile().toStdString());
        } else if (url.scheme() == "vorndb") {
            if (const auto command = DBURLCommand::parse(uri.toStdString())) {
                model.handleURLCommand(*command, DBStudioViewModel::URLCommandOrigin::link);
            }
        }
    }
}

} // namespace vorndb
