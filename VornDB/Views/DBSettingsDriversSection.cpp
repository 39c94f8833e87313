/*
 * Shows the detected engine drivers as rows in a card, with a button that asks for a new
 * detection. The button just starts the recheck; the result comes back through the discovery
 * object's change signal, on which the rows are compared with the last list shown and rebuilt if
 * they differ. A settings change takes the same path but forces the rebuild, because a row fixes
 * its texts in the language of the moment it is made.
 */
#include "VornDB/Views/DBSettingsDriversSection.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioDiscovery.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassCard.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSurface.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;

namespace {

// One driver on a faint rounded surface.
class DriverRow : public vorn::VornSurface {
public:
    // Everything is read from the status and the context here and nothing is updated later: a new
    // status or language needs a new row.
    DriverRow(const StudioContext &context, const InstalledCLIDriverStatus &status, QWidget *parent)
        : vorn::VornSurface(vorn::VornGlassTokens::surface1(), vorn::VornGlassMetrics::radiusLarge, parent)
    {
        setObjectName("driverRow-" + qText(status.id()));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(Metrics::spacingM, Metrics::spacingM, Metrics::spacingM, Metrics::spacingM);
        row->setSpacing(Metrics::spacingL);

        // Decides the symbol, its colour and its accessible name together, so the three agree.
        const bool available = status.isAvailable();
        const char *symbol = available ? "checkmark.circle.fill" : "exclamationmark.triangle.fill";
        auto *icon = new vorn::VornSymbolLabel(
            symbol, vorn::VornGlassRoles::availabilitySymbolSide, available ? vorn::VornGlassTokens::success() : vorn::VornGlassTokens::warning(), this);
        icon->setObjectName("driverStatusIcon");
        icon->setAccessibleName(available ? studioText(context, "Available", "Kullanılabilir")
                                          : studioText(context, "Not found", "Bulunamadı"));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addWidget(new DBEnginePill(status.engine, this), 0, Qt::AlignVCenter);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(Metrics::spacing2xs);
        // Shown as the detection found them, in every language.
        auto *name = studioLabel(QString::fromStdString(status.binaryName),
                                 vorn::vornFont(vorn::VornTextStyle::caption, QFont::Bold), Qt::white, this);
        name->setObjectName("driverName");
        // Plain text shows characters such as < as they are instead of reading them as markup.
        name->setTextFormat(Qt::PlainText);
        texts->addWidget(name);
        // The path where the driver was found, or the install hint in the current language when
        // there is none.
        auto *detail = studioLabel(
            QString::fromStdString(status.resolvedPath.value_or(status.installHintIn(context.language()))),
            vorn::vornMonospacedFont(vorn::VornTextStyle::caption2), vorn::VornGlassTokens::textSecondary(), this);
        detail->setObjectName("driverDetail");
        detail->setTextFormat(Qt::PlainText);
        // Lets the user select and copy the path or the hint.
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(detail);
        // The stretch gives the texts the width that the icon and the pill leave over.
        row->addLayout(texts, 1);
    }
};

} // namespace

DBSettingsDriversSection::DBSettingsDriversSection(StudioContext &context, StudioDiscovery &discovery, QWidget *parent)
    : QWidget(parent), context_(context), discovery_(discovery)
{
    setObjectName("driversSection");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(QMargins());
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(QMargins());
    column->setSpacing(Metrics::spacingL);
    auto *card =
        new vorn::VornGlassCard(vorn::VornGlassMetrics::spacing2xl, vorn::VornGlassMetrics::radiusXl, content, this);
    card->setObjectName("driversCard");
    outer->addWidget(card);

    auto *header = new QHBoxLayout;
    auto *symbol = new vorn::VornSymbolLabel(QStringLiteral("cylinder.split.1x2.fill"), vorn::VornGlassRoles::sectionSymbolSide, Qt::white, content);
    header->addWidget(symbol, 0, Qt::AlignVCenter);
    // Made empty; retranslate writes the text, here and on the button below.
    title_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::headline), Qt::white, content);
    title_->setObjectName("driversTitle");
    header->addWidget(title_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto *recheck = new vorn::VornGlassButton(QString(), false, content);
    recheck->setObjectName("recheckDriversButton");
    recheck_ = recheck;
    header->addWidget(recheck, 0, Qt::AlignVCenter);
    column->addLayout(header);

    rows_ = new QVBoxLayout;
    rows_->setSpacing(Metrics::spacingL);
    column->addLayout(rows_);

    connect(recheck, &QAbstractButton::clicked, this, [this] { discovery_.recheckInstalledDrivers(); });
    // Rows stay in place when the statuses are the same as those shown.
    connect(&discovery_, &StudioDiscovery::discoveryChanged, this, [this] { showDrivers(); });
    // Runs on a change of whichever setting, not just the language, and so rebuilds the rows each
    // time.
    connect(&context_, &StudioContext::settingsChanged, this, [this] { retranslate(); });
    // Must come after the title, the button and the rows layout exist, since it writes to all
    // three.
    retranslate();
    showDrivers();
}

void DBSettingsDriversSection::retranslate()
{
    title_->setText(studioText(context_, "Installed Engine Drivers", "Kurulu Motor Sürücüleri"));
    recheck_->setText(studioText(context_, "Recheck", "Yeniden Kontrol Et"));
    // The rows' icons carry a name in the language too.
    filled_ = false;
    // With filled_ cleared, equal statuses no longer end the call early, and the rows are made
    // anew.
    showDrivers();
}

void DBSettingsDriversSection::showDrivers()
{
    const auto &statuses = discovery_.driverStatuses();
    // filled_ tells a list never shown, or one to be redone, from one that is up to date;
    // comparing alone could not, as equal statuses may still need new texts.
    if (filled_ && statuses == shown_) {
        return;
    }
    filled_ = true;
    // A copy, so the next call compares against what the rows show and not against the live list.
    shown_ = statuses;
    // takeAt hands over the layout item, which does not own its widget, so both are deleted. On an
    // empty layout it returns null and the loop ends.
    while (QLayoutItem *item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const InstalledCLIDriverStatus &status : shown_) {
        rows_->addWidget(new DriverRow(context_, status, this));
    }
}

} // namespace vorndb
