#pragma once

#include "VornDBCore/DataExport/DataExportFormat.h"
#include "VornDBCore/Models/QueryResult.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorndb {

class StudioContext;

// A label in the studio's language.
QString studioText(const StudioContext &context, std::string_view en, std::string_view tr);
QString qText(std::string_view text);

// The window's export of a result (save panel, then a worker), handed to the views that offer it.
using ResultExport = std::function<void(std::shared_ptr<const QueryResult> result, DataExportFormat format,
                                        const std::optional<std::string> &tableName)>;

// A script or value shown in a sheet: white text in a dark, subtly bordered well.
void applyScriptWell(QPlainTextEdit &text);

// A plain label in the given font and colour, on a transparent background.
QLabel *studioLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
// A small title in capitals, as studioLabel. At caption sizes the accents of Turkish capitals (Ğ, İ, Ü) reach
// above the font's ascent, which is all a label is given above the line: it keeps room for them on top, in
// every language, so a change of language does not move what lies below.
QLabel *studioCapitalsTitle(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

// An SSH tag ("SSH:5433", "2 SSH"): the shield and the text in the accent, on the kit's capsule tinted with it.
vorn::VornCapsuleLabel *sshTag(const QString &text, const QColor &accent, QWidget *parent = nullptr);

// Takes a rebuilt part out of the tree at once, so no search finds it while its deletion waits (it may be
// handling the click that rebuilt it). Hidden first: a shown widget without a parent becomes a window of
// its own, which would flash on the desktop and take the activation from the studio.
void discardWidget(QWidget *widget);

// A sheet's scrolling body: frameless, see-through, its upright bar always shown, holding a page whose
// column of cards (returned) keeps `inset` from every edge.
struct StudioSheetBody {
    QScrollArea *scroll;
    QVBoxLayout *cards;
};
StudioSheetBody studioSheetBody(const QString &objectName, int inset, int spacing, QWidget *parent);

// A one-point line tinted with the subtle border colour: across when `horizontal`, else upright.
class StudioDivider : public QWidget {
public:
    explicit StudioDivider(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vorndb
