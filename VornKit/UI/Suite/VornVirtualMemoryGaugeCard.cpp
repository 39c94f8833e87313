/*
 * Shows one memory summary as a header of badges and buttons, two gauges and four figures, and
 * sends commands to the memory program from the buttons. The widgets are built once in the
 * constructor; after that each change of summary, language or program reach goes through `redraw`,
 * which writes every text, colour and visibility again from the members. Whether the memory
 * program can be reached is looked up in the background by `refresh` and decides which buttons
 * show. Offload and thaw run with a time limit and report to the host's callback, while the disk
 * lab command is sent without a report.
 */
#include "VornKit/UI/Suite/VornVirtualMemoryGaugeCard.h"

#include "VornKit/Foundation/VornByteFormatter.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Qt/VornQtExecutor.h"
#include "VornKit/Suite/VornSuiteCatalog.h"
#include "VornKit/Suite/VornSuiteCommandBus.h"
#include "VornKit/Suite/VornSuiteSessionBus.h"
#include "VornKit/UI/Desktop/VornBackgroundWork.h"
#include "VornKit/UI/Glass/VornAdaptiveGridLayout.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornDisplayText.h"
#include "VornKit/UI/Glass/VornFlowLayout.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextStyle.h"
#include "VornKit/UI/Suite/VornMemoryGaugeBar.h"
#include "VornKit/UI/Suite/VornMemoryStatPill.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn {

namespace {

// The gap between badges and buttons, used across when they share a row and downwards when they
// are stacked.
constexpr int headerSpacing = 8;

// The badges beside the buttons when both fit on one row, else the buttons under the badges.
class HeaderRow : public QWidget {
public:
    // Takes over both widgets as their Qt parent. The row has no QLayout, so their places come
    // from `place` alone.
    HeaderRow(QWidget *badges, QWidget *buttons) : badges_(badges), buttons_(buttons)
    {
        badges_->setParent(this);
        buttons_->setParent(this);
        // Not fixed: a fixed height would hold the one-row height when the buttons move below.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // Has to choose the same arrangement as `place`, so both ask `fitsOnOneRow`. Say the badges
    // want 400x20 and the buttons 200x28: at width 700 the height is max(20, 28) = 28. At width
    // 500 the buttons move below, and with the badges still 20 high it is 20 + 8 + 28 = 56.
    int heightForWidth(int width) const override
    {
        if (fitsOnOneRow(width)) {
            return std::max(badges_->sizeHint().height(), buttonsShown() ? buttons_->sizeHint().height() : 0);
        }
        return badges_->heightForWidth(width) + (buttonsShown() ? headerSpacing + buttons_->sizeHint().height() : 0);
    }
    // Asks for the width of the one-row form. As the height is computed for exactly that width,
    // `fitsOnOneRow` holds and the result is the one-row height.
    QSize sizeHint() const override
    {
        const int width =
            badges_->sizeHint().width() + (buttonsShown() ? headerSpacing + buttons_->sizeHint().width() : 0);
        return {width, heightForWidth(width)};
    }
    // Lets a layout squeeze the row below its one-row width, which is what brings the stacked form
    // into use.
    QSize minimumSizeHint() const override { return {0, 0}; }
    // For changes that leave the row's own size alone, such as a button being hidden or a text
    // growing: no resize event comes then, so the children are placed directly.
    void relayout()
    {
        updateGeometry();
        place();
    }

protected:
    bool event(QEvent *event) override
    {
        // Qt posts this to the parent when a child's size hint changes. With no layout on the row
        // to answer it, the row passes the news up and places its children itself.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    // `isHidden` tells only whether the buttons were hidden on purpose. `isVisible` would be false
    // until the window is first shown, and the buttons would be missing from the first
    // measurements.
    bool buttonsShown() const { return !buttons_->isHidden(); }
    // An exact fit counts as fitting, which `sizeHint` relies on. Hidden buttons take neither
    // width nor gap.
    bool fitsOnOneRow(int width) const
    {
        const int needed =
            badges_->sizeHint().width() + (buttonsShown() ? headerSpacing + buttons_->sizeHint().width() : 0);
        return needed <= width;
    }
    // On one row the badges go left and the buttons right, each centred in the height. With a row
    // of 700x28, badges of 400x20 and buttons of 200x28, the badges sit at y = (28 - 20) / 2 = 4
    // and the buttons at x = 700 - 200 = 500.
    void place()
    {
        const int width = this->width();
        const QSize buttons = buttonsShown() ? buttons_->sizeHint() : QSize();
        if (fitsOnOneRow(width)) {
            const int row = height();
            const QSize badges = badges_->sizeHint();
            badges_->setGeometry(0, (row - badges.height()) / 2, badges.width(), badges.height());
            buttons_->setGeometry(width - buttons.width(), (row - buttons.height()) / 2, buttons.width(),
                                  buttons.height());
            return;
        }
        const int badgesHeight = badges_->heightForWidth(width);
        badges_->setGeometry(0, 0, width, badgesHeight);
        // Stacked buttons start at the left edge and are cut to the row's width, so they do not
        // reach past it on a very narrow card.
        buttons_->setGeometry(0, badgesHeight + headerSpacing, std::min(width, buttons.width()), buttons.height());
    }

    QWidget *badges_;
    QWidget *buttons_;
};

QString bytes(std::int64_t count)
{
    return QString::fromStdString(VornByteFormatter::format(count));
}

// An empty list gives an empty string, so a figure without names gets an empty detail line.
QString joined(const std::vector<std::string> &names)
{
    QStringList parts;
    for (const auto &name : names) {
        parts << vornOneLine(name);
    }
    return parts.join(QStringLiteral(", "));
}

// Takes a percentage from 0 to 100, not a fraction; the gauges below want the fraction instead.
QString percentText(double percent)
{
    return QString::number(vornWholePercent(percent)) + QLatin1Char('%');
}

VornCapsuleLabel *badge(const QString &objectName, QWidget *parent)
{
    auto *label = new VornCapsuleLabel(parent);
    label->setObjectName(objectName);
    return label;
}

// Made without a text, because the text depends on the language and, for thawing, on a count.
// `updateHeader` fills it in.
VornGlassButton *actionButton(const QString &objectName, bool active, const QString &symbol, QWidget *parent)
{
    auto *button = new VornGlassButton(QString(), active, parent);
    button->setObjectName(objectName);
    button->setSymbol(symbol);
    button->setFont(vornFont(VornTextStyle::caption2, QFont::Bold));
    return button;
}

} // namespace

// Only builds and connects the widgets; texts, colours and visibility are left to `redraw`. That
// call has to come after all of them exist, since it writes to each one.
VornVirtualMemoryGaugeCard::VornVirtualMemoryGaugeCard(VornVirtualMemorySummary summary, VornLanguage language,
                                                       QColor accentColor, VornSuiteApp sourceApp, Feedback onFeedback,
                                                       QWidget *parent)
    : VornGlassCard(14, 13, nullptr, parent), summary_(std::move(summary)), language_(language),
      accentColor_(std::move(accentColor)), sourceApp_(sourceApp), onFeedback_(std::move(onFeedback))
{
    setObjectName(QStringLiteral("virtualMemoryGaugeCard"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *badges = new QWidget;
    auto *flow = new VornFlowLayout(7, 5, badges);
    flow->setContentsMargins(0, 0, 0, 0);
    title_ = badge(QStringLiteral("memoryGaugeTitle"), badges);
    stateBadge_ = badge(QStringLiteral("memoryGaugeStateBadge"), badges);
    liveBadge_ = badge(QStringLiteral("memoryGaugeLiveBadge"), badges);
    effectiveBadge_ = badge(QStringLiteral("memoryGaugeEffectiveBadge"), badges);
    for (auto *label : {title_, stateBadge_, liveBadge_, effectiveBadge_}) {
        flow->addWidget(label);
    }

    buttons_ = new QWidget;
    auto *buttonRow = new QHBoxLayout(buttons_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(6);
    offloadButton_ =
        actionButton(QStringLiteral("memoryGaugeOffloadButton"), true, QStringLiteral("bolt.fill"), buttons_);
    thawButton_ =
        actionButton(QStringLiteral("memoryGaugeThawButton"), false, QStringLiteral("sun.max.fill"), buttons_);
    diskLabButton_ = actionButton(QStringLiteral("memoryGaugeDiskLabButton"), false,
                                  QStringLiteral("externaldrive.badge.timemachine"), buttons_);
    for (auto *button : {offloadButton_, thawButton_, diskLabButton_}) {
        buttonRow->addWidget(button);
    }
    connect(offloadButton_, &QAbstractButton::clicked, this,
            [this] { runCommand(VornSuiteCommandKind::ramSmartOffload); });
    connect(thawButton_, &QAbstractButton::clicked, this, [this] { runCommand(VornSuiteCommandKind::ramThawAll); });
    connect(diskLabButton_, &QAbstractButton::clicked, this, [this] { sendDiskLabCommand(); });

    // The badges and the button group have no parent until this point, where the row adopts them.
    header_ = new HeaderRow(badges, buttons_);
    column->addWidget(header_);

    auto *gauges = new QWidget;
    auto *gaugeGrid = new VornAdaptiveGridLayout(260, 14, 10, gauges);
    physicalGauge_ = new VornMemoryGaugeBar(gauges);
    physicalGauge_->setObjectName(QStringLiteral("memoryGaugePhysical"));
    virtualGauge_ = new VornMemoryGaugeBar(gauges);
    virtualGauge_->setObjectName(QStringLiteral("memoryGaugeVirtual"));
    gaugeGrid->addWidget(physicalGauge_);
    gaugeGrid->addWidget(virtualGauge_);
    column->addWidget(gauges);

    auto *figures = new QWidget;
    auto *figureGrid = new VornAdaptiveGridLayout(155, 8, 8, figures);
    swapPill_ = new VornMemoryStatPill(figures);
    swapPill_->setObjectName(QStringLiteral("memoryFigureSwap"));
    poolsPill_ = new VornMemoryStatPill(figures);
    poolsPill_->setObjectName(QStringLiteral("memoryFigurePools"));
    sparsePill_ = new VornMemoryStatPill(figures);
    sparsePill_->setObjectName(QStringLiteral("memoryFigureDiskImages"));
    ramDiskPill_ = new VornMemoryStatPill(figures);
    ramDiskPill_->setObjectName(QStringLiteral("memoryFigureRAMDisk"));
    for (auto *pill : {swapPill_, poolsPill_, sparsePill_, ramDiskPill_}) {
        figureGrid->addWidget(pill);
    }
    column->addWidget(figures);
    // Takes up spare height at the bottom, so a card stretched by its host keeps its rows together
    // at the top.
    column->addStretch(1);

    setContent(content);
    redraw();
    refresh();
}

// Reads `language_` at each call, so a redraw after `setLanguage` is enough to translate the card.
QString VornVirtualMemoryGaugeCard::t(std::string_view en, std::string_view tr) const
{
    return QString::fromStdString(vornText(en, tr, language_));
}

// Replaces only the figures; what is known about the memory program stays as it was, and no lookup
// starts.
void VornVirtualMemoryGaugeCard::setSummary(const VornVirtualMemorySummary &summary)
{
    summary_ = summary;
    redraw();
}

void VornVirtualMemoryGaugeCard::setLanguage(VornLanguage language)
{
    language_ = language;
    redraw();
}

// Runs on a background thread from `refresh`, hence static and without access to the card. An
// installed program counts as reachable at once, and the command line is looked for only when it
// is not installed. `installed` therefore implies `reachable`, but not the other way round.
VornVirtualMemoryGaugeCard::MemoryProgramReach VornVirtualMemoryGaugeCard::memoryProgramReach()
{
    const bool installed = VornSuiteCatalog::isInstalled(VornSuiteApp::vornRAM);
    return {.installed = installed, .reachable = installed || VornSuiteCatalog::isCLIAvailable(VornSuiteApp::vornRAM)};
}

void VornVirtualMemoryGaugeCard::setMemoryProgramReach(MemoryProgramReach reach)
{
    // Makes the number of a running lookup stale, so its late answer cannot replace the reach
    // given here.
    ++lookups_;
    lookingUp_ = false;
    reach_ = reach;
    redraw();
}

// The first match wins, so the order is the ranking. With critical pressure and swap in use the
// result is the danger colour; a single byte of swap, with neither critical pressure nor an active
// expansion, is enough for cyan.
QColor VornVirtualMemoryGaugeCard::statusColor(const VornVirtualMemorySummary &summary)
{
    if (summary.pressureLevel == "critical") {
        return VornGlassTokens::danger();
    }
    if (summary.isVornRAMVirtualExpansionActive()) {
        return VornGlassTokens::accentViolet();
    }
    if (summary.swapUsedBytes >= 1) {
        return VornGlassTokens::accentCyan();
    }
    return VornGlassTokens::success();
}

void VornVirtualMemoryGaugeCard::refresh()
{
    // Each lookup takes the next number and its answer counts only while that number is the
    // latest. If lookup 4 is overtaken by 5, the answer to 4 is dropped and `lookingUp_` stays
    // true until 5 arrives.
    const auto lookup = ++lookups_;
    lookingUp_ = true;
    vornRunInBackground(
        this, [] { return memoryProgramReach(); },
        [this, lookup](MemoryProgramReach reach) {
            if (lookup != lookups_) {
                return;
            }
            lookingUp_ = false;
            reach_ = reach;
            redraw();
            emit refreshed();
        });
    // Draws at once from the last known reach; the answer brings its own redraw later.
    redraw();
}

// The status colour is worked out once and passed on, so the title's symbol, the state badge and
// the virtual gauge agree.
void VornVirtualMemoryGaugeCard::redraw()
{
    const QColor status = statusColor(summary_);
    updateHeader(status);
    updateGauges(status);
    updateFigures();
    update();
}

void VornVirtualMemoryGaugeCard::updateHeader(const QColor &status)
{
    const bool vmActive = summary_.isAnyVirtualMemoryActive();
    VornCapsuleLabel::Look look;
    look.font = vornSystemFont(11, QFont::Bold);
    look.textColor = VornGlassTokens::textPrimary();
    look.horizontalInset = 0;
    look.verticalInset = 0;
    look.symbol = QStringLiteral("externaldrive.badge.timemachine");
    look.symbolColor = status;
    look.symbolSide = 13;
    look.spacing = 6;
    title_->setLook(look);
    title_->setText(t("Virtual Memory & VornRAM Pools", "Sanal Bellek & VornRAM Havuzları"));

    stateBadge_->setLook({.font = vornMonospacedFont(9.5, QFont::Bold),
                          .textColor = status,
                          .fill = vornOpacity(status, 0.22),
                          .horizontalInset = 7});
    stateBadge_->setText(vmActive ? t("ACTIVE", "AÇIK") : t("STANDBY", "HAZIR"));

    liveBadge_->setLook({.font = vornSystemFont(9.5, QFont::DemiBold),
                         .textColor = VornGlassTokens::success(),
                         .fill = vornOpacity(VornGlassTokens::success(), 0.18)});
    // The memory program's own product name; shown the same in every language.
    liveBadge_->setText(QStringLiteral("VornRAM Live"));
    liveBadge_->setVisible(summary_.isVornRAMRunning);

    effectiveBadge_->setLook({.font = vornMonospacedFont(9.5, QFont::DemiBold),
                              .textColor = VornGlassTokens::textSecondary(),
                              .fill = VornGlassTokens::surface2()});
    const auto effective = VornByteFormatter::format(summary_.totalEffectiveMemoryCapacityBytes());
    // The text is written even when the badge is about to be hidden; it shows only once at least
    // one byte of virtual memory is allocated.
    effectiveBadge_->setText(
        QString::fromStdString(vornText("Effective: " + effective, "Efektif: " + effective, language_)));
    effectiveBadge_->setVisible(summary_.totalVirtualAllocatedBytes() >= 1);

    offloadButton_->setText(t("Smart Offload", "Akıllı RAM Aç"));
    const auto frozen = std::to_string(summary_.frozenAppCount);
    thawButton_->setText(
        QString::fromStdString(vornText("Thaw (" + frozen + ")", "Uyandır (" + frozen + ")", language_)));
    // With 3 frozen apps the button reads "Thaw (3)"; with none it is hidden, as there is nothing
    // to wake.
    thawButton_->setVisible(summary_.frozenAppCount >= 1);
    diskLabButton_->setText(t("Disk Lab", "Disk Lab"));
    // Tied to `installed` rather than `reachable`, because `sendDiskLabCommand` starts the program
    // through its desktop entry. With only the command line present, offload remains and this
    // button goes.
    diskLabButton_->setVisible(reach_.installed);
    // Has to follow the texts above, so that screen readers get the current language and count.
    for (auto *button : {offloadButton_, thawButton_, diskLabButton_}) {
        button->setAccessibleName(button->text());
    }
    // Hides the group as a whole and leaves each button's own visibility alone. `HeaderRow` then
    // measures the badges only.
    buttons_->setVisible(reach_.reachable);
    // The cast holds because the constructor puts nothing but a HeaderRow in `header_`. It comes
    // last, since the row measures the texts and visibilities set above.
    static_cast<HeaderRow *>(header_)->relayout();
}

// The percentage goes into the text as it is and to the bar as a fraction: 62.5 becomes 0.625. The
// physical bar keeps the card's accent colour, while the virtual one follows the status.
void VornVirtualMemoryGaugeCard::updateGauges(const QColor &status)
{
    physicalGauge_->setGauge(t("Physical RAM", "Fiziksel RAM"),
                             bytes(summary_.physicalUsedBytes) + QStringLiteral(" / ") +
                                 bytes(summary_.physicalTotalBytes) + QStringLiteral(" (") +
                                 percentText(summary_.physicalUsedPercent()) + QLatin1Char(')'),
                             summary_.physicalUsedPercent() / 100, accentColor_);
    const auto allocated = summary_.totalVirtualAllocatedBytes();
    // With nothing allocated a standby text stands in for a used / total pair that would read as
    // zero of zero.
    const QString virtualValue = allocated < 1 ? t("0 B (Standby)", "0 B (Boşta)")
                                               : bytes(summary_.totalVirtualUsedBytes()) + QStringLiteral(" / ") +
                                                     bytes(allocated) + QStringLiteral(" (") +
                                                     percentText(summary_.virtualUsedPercent()) + QLatin1Char(')');
    virtualGauge_->setGauge(t("Virtual RAM Area (Swap + VornRAM)", "Sanal RAM Alanı (Swap + VornRAM)"), virtualValue,
                            summary_.virtualUsedPercent() / 100, status);
}

// Each figure gets a label, a value, a detail and a colour. A count below 1 switches the pool and
// disk image values to "Off" and mutes their colour.
void VornVirtualMemoryGaugeCard::updateFigures()
{
    const auto &s = summary_;
    const QString swapLabel = s.swapFileCount >= 1
                                  ? QStringLiteral("Swap (") + QString::number(s.swapFileCount) + QLatin1Char(')')
                                  : QStringLiteral("Swap");
    QString swapDetail;
    // Without any swap there is no share to show, and the check also keeps the division below from
    // having a zero divisor.
    if (s.swapTotalBytes >= 1) {
        // Both sides become double first, as whole-number division would turn 3 / 4 into 0 instead
        // of 75 percent. The clamp keeps the share at 100 if the used figure is briefly above the
        // total.
        const double share =
            std::clamp(static_cast<double>(s.swapUsedBytes) / static_cast<double>(s.swapTotalBytes) * 100, 0.0, 100.0);
        swapDetail = percentText(share) + QStringLiteral(" • ") +
                     (s.swapEncrypted ? t("Encrypted", "Şifreli") : QStringLiteral("Plain"));
    }
    swapPill_->setFigure(swapLabel, bytes(s.swapUsedBytes) + QStringLiteral(" / ") + bytes(s.swapTotalBytes),
                         swapDetail,
                         s.swapUsedBytes >= 1 ? VornGlassTokens::accentCyan() : VornGlassTokens::textSecondary());

    const QString off = t("Off", "Kapalı");
    poolsPill_->setFigure(t("mmap Disk Pools", "Disk Bellek Havuzu"),
                          s.activeDiskPoolCount < 1 ? off
                                                    : bytes(s.diskPoolActualDiskBytes) + QStringLiteral(" / ") +
                                                          bytes(s.diskPoolVirtualBytes),
                          joined(s.diskPoolNames),
                          s.activeDiskPoolCount >= 1 ? VornGlassTokens::accentViolet() : VornGlassTokens::textMuted());

    sparsePill_->setFigure(t("Virtual Disk Image", "Sanal Disk İmajı"),
                           s.mountedSparseDiskCount < 1 ? off
                                                        : bytes(s.sparseDiskActualBytes) + QStringLiteral(" / ") +
                                                              bytes(s.sparseDiskVirtualBytes),
                           joined(s.sparseDiskNames),
                           s.mountedSparseDiskCount >= 1 ? vornColor(0x47E6C1) : VornGlassTokens::textMuted());

    // One figure serves two subjects: with a RAM disk mounted the value is its size, otherwise it
    // is the number of frozen apps, such as "2 frozen".
    const QString ramValue = s.mountedRAMDiskCount < 1
                                 ? QString::number(s.frozenAppCount) + QLatin1Char(' ') + t("frozen", "donuk")
                                 : bytes(s.ramDiskTotalBytes);
    // Memory won back from frozen apps takes precedence over the RAM disk names, so with both
    // present the names are not shown.
    const QString ramDetail = s.reclaimedFromFrozenBytes >= 1 ? QStringLiteral("↓ ") + bytes(s.reclaimedFromFrozenBytes)
                                                              : joined(s.ramDiskNames);
    // Either subject is enough for the warning colour; it is muted only when no RAM disk is
    // mounted and no app is frozen.
    ramDiskPill_->setFigure(t("RAM-Disk / Frozen", "RAM-Disk / Donuk"), ramValue, ramDetail,
                            s.mountedRAMDiskCount >= 1 || s.frozenAppCount >= 1 ? VornGlassTokens::warning()
                                                                                : VornGlassTokens::textMuted());
}

// Serves the offload and thaw buttons. The background part works from copies of the source and
// kind, and the language and callback are those of the moment of the click.
void VornVirtualMemoryGaugeCard::runCommand(VornSuiteCommandKind kind)
{
    // The run may outlast the card; its outcome is dropped once the card is gone.
    vornRunInBackground(
        this,
        [source = sourceApp_, kind] {
            return VornSuiteCommandBus::shared().execute(kind, source, VornSuiteApp::vornRAM, std::nullopt,
                                                         std::nullopt, std::nullopt, false, false, {},
                                                         commandTimeoutSeconds);
        },
        [language = language_, feedback = onFeedback_, kind](const VornSuiteCommandResult &result) {
            // The host may give no callback, and calling an empty std::function throws.
            if (!feedback) {
                return;
            }
            // The card's own sentences are used only for a run that succeeded without a summary.
            if (!result.succeeded || !result.summary.empty()) {
                feedback(QString::fromStdString(result.summary));
                return;
            }
            // Only thawing has a branch of its own; a further kind sent through `runCommand` would
            // be reported as a finished offload unless it gets one too.
            feedback(QString::fromStdString(
                kind == VornSuiteCommandKind::ramThawAll
                    ? vornText("Thawed all frozen apps via VornRAM CLI",
                               "VornRAM CLI ile donuk uygulamalar uyandırıldı", language)
                    : vornText("Completed VornRAM Smart RAM Offload", "VornRAM Akıllı RAM Açma tamamlandı", language)));
        });
}

// The lambda holds only the source program and no pointer to the card, and the call names no
// owner, so the command is still sent if the card closes right after the click. Nothing is
// reported back.
void VornVirtualMemoryGaugeCard::sendDiskLabCommand()
{
    // Whether the program runs is a bus call and a /proc scan; the command file is a write.
    vornRunInBackground([source = sourceApp_] {
        constexpr auto memoryProgram = VornSuiteApp::vornRAM;
        auto &bus = VornSuiteCommandBus::shared();
        // One envelope serves both branches; they differ only in how it is delivered.
        const auto envelope =
            VornSuiteCommandEnvelope::make(VornSuiteCommandKind::ramOpenDiskLab, source, memoryProgram);
        if (VornSuiteCatalog::isRunning(memoryProgram)) {
            // Written and announced: the running program takes it now.
            if (bus.enqueue(envelope)) {
                // Reached only when the command was queued, so a failed enqueue does not launch
                // the program without it.
                VornSuiteCatalog::launch(memoryProgram);
            }
            return;
        }
        // Not running: the file waits for the program, which takes it when it starts.
        const auto entry = VornSuiteCatalog::installedDesktopEntry(memoryProgram);
        // The entry is checked first, and the `||` then skips the write. No command file is left
        // behind for a program that cannot be started.
        if (!entry || !bus.writeCommandFile(envelope)) {
            return;
        }
        // Comes after the write, so the command is already in place when the program starts.
        VornSuiteSessionBus::shared()->launchDesktopEntry(*entry, true);
    });
}

} // namespace vorn
