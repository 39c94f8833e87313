/*
 * Sorts handed-over URIs into files and studio links, passes them to the view model in the order
 * given, and counts what exceeds the limit. An entry is filtered before it is counted, so ignored
 * ones use up none of the limit.
 */
#include "VornDB/App/StudioOpenRouting.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDBCore/Models/DBURLCommand.h"

#include <QUrl>

#include <algorithm>
#include <optional>
#include <string>

namespace vorndb {

void openHandedOverURIs(DBStudioViewModel &model, const QStringList &uris, const std::function<void()> &showWindow)
{
    int carried = 0;
    int refused = 0;
    for (const QString &uri : uris) {
        const QUrl url(uri, QUrl::StrictMode);
        if (!url.isValid()) {
            continue;
        }
        // Stays empty for a file, which is how the code below tells a file from a link.
        std::optional<DBURLCommand> command;
        if (url.isLocalFile()) {
            if (!StudioDiscovery::hasOpenableExtension(url.toLocalFile().toStdString())) {
                continue;
            }
        } else if (url.scheme() == "vorndb") {
            command = DBURLCommand::parse(uri.toStdString());
            if (!command) {
                continue;
            }
        } else {
            continue;
        }
        // The loop goes on past the limit so that the message can give the full total: 11 usable
        // items give carried 8 and refused 3, reported as 8 of 11.
        if (carried == handOverLimit) {
            ++refused;
            continue;
        }
        ++carried;
        if (command) {
            model.handleURLCommand(*command, DBStudioViewModel::URLCommandOrigin::link);
        } else {
            showWindow();
            model.openFileFromOutside(url.toLocalFile().toStdString());
        }
    }
    if (refused > 0) {
        const std::string total = std::to_string(carried + refused);
        const std::string first = std::to_string(carried);
        model.context().showToast(
            model.context().t("Opened the first " + first + " of " + total + " items handed over; the rest were left",
                              "Verilen " + total + " öğenin ilk " + first + " tanesi açıldı; kalanı bırakıldı"),
            true);
    }
}

} // namespace vorndb
