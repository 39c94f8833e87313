/*
 * Builds the sheet that shows a connection asked for by a link and waits for the user to accept or
 * refuse it. The constructor lays out the profile's name, engine, host, port, database and user as
 * read-only text, then wires the two buttons to the callbacks it was given. Nothing is saved or
 * connected here: that is left to the connect callback. The profile and the context are read only
 * while the sheet is built, so neither has to outlive it.
 */
#include "VornDB/Views/LinkConnectionSheet.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/Views/DBVisualStyle.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;

namespace {

// The label does not wrap by itself; the long explanation turns that on for its own label. Its
// parent comes later, from the layout it is added to.
QLabel *plainLabel(const QString &text, vorn::VornTextStyle style, const QColor &colour)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText); // a link chooses these texts: never read as markup
    label->setFont(vorn::vornFont(style));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

// Both callbacks are moved into members and called without a check, so both must be set: calling
// an empty std::function throws.
LinkConnectionSheet::LinkConnectionSheet(const StudioContext &context, const DatabaseConnectionProfile &profile,
                                         std::function<void()> onConnect, std::function<void()> onCancel,
                                         QWidget *parent)
    : vorn::VornGroundBackground(vorn::VornProductPalette::deepIndigo, parent), onConnect_(std::move(onConnect)),
      onCancel_(std::move(onCancel))
{
    setObjectName("linkConnectionSheet");
    const auto language = context.language();
    const auto text = [language](std::string_view en, std::string_view tr) {
        return QString::fromStdString(vorn::vornText(en, tr, std::nullopt, language));
    };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Metrics::spacing5xl, Metrics::spacing4xl, Metrics::spacing5xl, Metrics::spacing4xl);
    column->setSpacing(Metrics::spacingXl);
    auto *title = plainLabel(text("Connect to a server from a link?", "Bir bağlantıdaki sunucuya bağlanılsın mı?"),
                             vorn::VornTextStyle::title2, vorn::VornGlassTokens::textPrimary());
    title->setObjectName("linkConnectionTitle");
    column->addWidget(title);
    auto *explanation = plainLabel(text("A link asks to save this connection and connect to it. Connect only if "
                                        "you trust where the link came from.",
                                        "Bir bağlantı bu bağlantının kaydedilip bağlanılmasını istiyor. Yalnızca "
                                        "bağlantının kaynağına güveniyorsanız bağlanın."),
                                   vorn::VornTextStyle::callout, vorn::VornGlassTokens::textSecondary());
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    // Adds one row of caption and value. An empty value shows as a dash, so a missing host is seen
    // as missing instead of leaving a blank row. The object name goes on the value, not the
    // caption, and the value can be selected with the mouse for copying.
    const auto field = [&](const char *name, std::string_view en, std::string_view tr, const std::string &value) {
        auto *shown = plainLabel(QString::fromStdString(value.empty() ? "—" : value), vorn::VornTextStyle::callout,
                                 vorn::VornGlassTokens::textPrimary());
        shown->setObjectName(name);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(plainLabel(text(en, tr), vorn::VornTextStyle::caption, vorn::VornGlassTokens::textSecondary()),
                     shown);
    };
    field("linkConnectionName", "Name", "Ad", profile.name);
    // The engine by its name, the pill beside it as everywhere else in the studio.
    auto *engineRow = new QHBoxLayout;
    // The length is passed along with the pointer, so the conversion does not depend on a
    // terminating zero.
    auto *engineName = plainLabel(QString::fromUtf8(displayName(profile.engine).data(),
                                                    static_cast<qsizetype>(displayName(profile.engine).size())),
                                  vorn::VornTextStyle::callout, vorn::VornGlassTokens::textPrimary());
    engineName->setObjectName("linkConnectionEngine");
    engineRow->addWidget(engineName);
    engineRow->addWidget(new DBEnginePill(profile.engine));
    // The stretch takes the rest of the row, which keeps the pill right next to the engine's name.
    engineRow->addStretch();
    form->addRow(
        plainLabel(text("Engine", "Motor"), vorn::VornTextStyle::caption, vorn::VornGlassTokens::textSecondary()),
        engineRow);
    field("linkConnectionHost", "Host", "Sunucu", profile.host);
    // A port of zero or less counts as not given: 5432 shows as "5432", while 0 becomes an empty
    // string and so the dash.
    field("linkConnectionPort", "Port", "Port", profile.port > 0 ? std::to_string(profile.port) : std::string());
    field("linkConnectionDatabase", "Database", "Veritabanı", profile.database);
    field("linkConnectionUser", "User", "Kullanıcı", profile.username);
    column->addLayout(form);
    column->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new vorn::VornGlassButton(text("Cancel", "Vazgeç"));
    cancel->setObjectName("linkConnectionCancel");
    auto *connectButton = new vorn::VornPrimaryButton(text("Connect", "Bağlan"));
    connectButton->setObjectName("linkConnectionConnect");
    buttons->addWidget(cancel);
    buttons->addWidget(connectButton);
    // The buttons get the sheet as their parent here, which setTabOrder below needs, as it works
    // only within one window.
    column->addLayout(buttons);
    cancel_ = cancel;
    connect_ = connectButton;
    setTabOrder(cancel, connectButton);
    cancel->setFocus(); // Connect takes a deliberate click (or Tab, Space)

    // Neither handler closes the sheet; that is up to the callbacks. The function being run is a
    // member of this sheet, so a callback must not destroy the sheet before it returns;
    // deleteLater would be the way to do it from inside.
    QObject::connect(cancel, &QAbstractButton::clicked, this, [this] { onCancel_(); });
    QObject::connect(connectButton, &QAbstractButton::clicked, this, [this] { onConnect_(); });
}

} // namespace vorndb
