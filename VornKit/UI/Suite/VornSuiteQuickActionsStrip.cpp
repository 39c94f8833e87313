/*
 * Turns the host's figures, the language and the set of available programs into a row of chips,
 * and each click into a command sent from a background thread. Every input setter stores its value
 * and calls `rebuild`, which asks `chipsToShow` for the wanted chips and matches them by command
 * kind with the widgets already in the row. A click comes back through `tap`, which finds the
 * chip's current description and hands it to `trigger` or `sendThroughBus`. Widgets and members
 * are touched on the GUI thread only; background work gets copies. The strip also hides itself
 * while it has no chips, and remembers whether the host wanted it seen.
 */
#include "VornKit/UI/Suite/VornSuiteQuickActionsStrip.h"

#include "VornKit/Localization/VornText.h"
#include "VornKit/Qt/VornQtExecutor.h"
#include "VornKit/Qt/VornQtText.h"
#include "VornKit/Suite/VornSuiteCatalog.h"
#include "VornKit/Suite/VornSuiteCommandBus.h"
#include "VornKit/UI/Desktop/VornBackgroundWork.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"
#include "VornKit/UI/Suite/VornSuiteActionChip.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

namespace vorn {

namespace {

// Time limit handed to a command-line run, in seconds. The run happens on a background thread, so
// a slow one does not hold up the GUI.
constexpr double headlessTimeoutSeconds = 45;
constexpr int headerSymbolSide = 10;

// How a tap travels: `headless` goes through the bus's `execute`, which gives back a full result,
// while `bus` goes through `send`, which gives back only a bool. That is why only bus chips need
// failure texts of their own.
enum class Route { headless, bus };

// Drawn when painted, so it is sharp at whatever scale the screen has.
class HeaderSymbol final : public QWidget {
public:
    explicit HeaderSymbol(QWidget *parent) : QWidget(parent) { setFixedSize(headerSymbolSide, headerSymbolSide); }

protected:
    // Asks for the pixmap on each paint with the current device pixel ratio, so moving the window
    // to a screen of another scale needs no extra handling.
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        painter.drawPixmap(
            0, 0, vornSymbolPixmap("square.grid.2x2.fill", size(), VornGlassTokens::textMuted(), devicePixelRatioF()));
    }
};

} // namespace

// Everything needed to draw one chip and to carry out its tap. `chipsToShow` makes these afresh on
// each rebuild, so they hold no widget; the widgets live in `chips_` under the same `kind`.
struct VornSuiteQuickActionsStrip::Chip {
    VornSuiteCommandKind kind;
    VornSuiteApp target;
    Route route;
    // Title and help are already in the strip's language when the chip is described. The outcome
    // texts below stay in both languages and are chosen when the outcome arrives.
    std::string title;
    // Points at a string literal, so copies of a Chip that outlive the strip's own list still have
    // a valid pointer.
    const char *symbol;
    QColor tint;
    bool emphasized;
    std::string help;
    std::string successEn;
    std::string successTr;
    std::string failureEn; // the bus route's; a headless run reports its own outcome
    std::string failureTr;
};

VornSuiteQuickActionsStrip::VornSuiteQuickActionsStrip(VornSuiteApp currentApp,
                                                       std::optional<VornVirtualMemorySummary> vmSummary,
                                                       std::optional<VornKillLiveStatus> killStatus,
                                                       VornLanguage language, bool compact, Feedback onFeedback,
                                                       QWidget *parent)
    : QWidget(parent), currentApp_(currentApp), vmSummary_(std::move(vmSummary)), killStatus_(std::move(killStatus)),
      language_(language), compact_(compact), onFeedback_(std::move(onFeedback))
{
    // Build order matters here: `rebuild` at the end uses the row, its layout, the header and the
    // title label, so all of them have to exist by then.
    setObjectName(QStringLiteral("vornSuiteQuickActionsStrip"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("vornSuiteQuickActionsScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both bars are off, yet the horizontal one still keeps the range and position of the row.
    // `eventFilter` scrolls through it.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    // Neither the scroll area nor its viewport fills its background, so the surface colour painted
    // by `paintEvent` shows behind the chips.
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    // Wheel events over the row reach the viewport rather than the strip, so the filter has to sit
    // on the viewport.
    scroll_->viewport()->installEventFilter(this);

    row_ = new QWidget;
    rowLayout_ = new QHBoxLayout(row_);
    header_ = new QWidget(row_);
    header_->setObjectName(QStringLiteral("vornSuiteQuickActionsHeader"));
    auto *headerLayout = new QHBoxLayout(header_);
    headerLayout->setContentsMargins(0, 0, 2, 0);
    headerLayout->setSpacing(5);
    auto *headerSymbol = new HeaderSymbol(header_);
    headerTitle_ = new QLabel(header_);
    headerTitle_->setObjectName(QStringLiteral("vornSuiteQuickActionsTitle"));
    headerTitle_->setTextFormat(Qt::PlainText);
    headerTitle_->setFont(vornSystemFont(10.5, QFont::Bold));
    QPalette palette = headerTitle_->palette();
    palette.setColor(QPalette::WindowText, VornGlassTokens::textMuted());
    headerTitle_->setPalette(palette);
    headerLayout->addWidget(headerSymbol, 0, Qt::AlignVCenter);
    headerLayout->addWidget(headerTitle_, 0, Qt::AlignVCenter);
    scroll_->setWidget(row_);
    row_->setAutoFillBackground(false); // the scroll area turns it on

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    // No program is known yet, so this first pass yields no chips and only sets texts and margins.
    // The chips come with the answer to the lookup started next.
    rebuild();
    refresh();
}

// Defined here because `shown_` is a vector of Chip, which the header only declares. Destroying
// the vector needs the complete type.
VornSuiteQuickActionsStrip::~VornSuiteQuickActionsStrip() = default;

// Without a summary, or with a frozen count of 0, the Thaw chip goes away; with a count of 3 it
// reads "Thaw Apps (3)". No new lookup is made.
void VornSuiteQuickActionsStrip::setVMSummary(std::optional<VornVirtualMemorySummary> summary)
{
    vmSummary_ = std::move(summary);
    rebuild();
}

// Without a status, or with a count below 1, the Kill Frozen chip stays but loses its number and
// its emphasis.
void VornSuiteQuickActionsStrip::setKillStatus(std::optional<VornKillLiveStatus> status)
{
    killStatus_ = std::move(status);
    rebuild();
}

void VornSuiteQuickActionsStrip::setLanguage(VornLanguage language)
{
    language_ = language;
    rebuild();
}

void VornSuiteQuickActionsStrip::setCompact(bool compact)
{
    compact_ = compact;
    rebuild();
}

void VornSuiteQuickActionsStrip::refresh()
{
    // Numbers this lookup so a late answer can be told from the current one. With two calls in a
    // row the lookups are 1 and 2; when answer 1 arrives, 1 != 2 and it is dropped without a
    // `refreshed` signal, and `lookingUp_` stays true until answer 2.
    const auto lookup = ++lookups_;
    lookingUp_ = true;
    vornRunInBackground(
        this, [] { return availablePrograms(); },
        [this, lookup](std::set<VornSuiteApp> programs) {
            if (lookup != lookups_) {
                return;
            }
            lookingUp_ = false;
            available_ = std::move(programs);
            rebuild();
            emit refreshed();
        });
}

void VornSuiteQuickActionsStrip::setAvailablePrograms(std::set<VornSuiteApp> programs)
{
    // Moving the counter on makes a running lookup's number stale, so its answer cannot overwrite
    // the set given here. `refreshed` is not emitted for this path.
    ++lookups_;
    lookingUp_ = false;
    available_ = std::move(programs);
    rebuild();
}

bool VornSuiteQuickActionsStrip::isAvailable(VornSuiteApp app)
{
    return VornSuiteCatalog::isCLIAvailable(app) || VornSuiteCatalog::isInstalled(app);
}

// Runs on a background thread from `refresh`, so it is static and reads no member of the strip.
// The list has to name each program `chipsToShow` has a group for; a group for a program left out
// here would not appear after a lookup.
std::set<VornSuiteApp> VornSuiteQuickActionsStrip::availablePrograms()
{
    std::set<VornSuiteApp> programs;
    for (const auto app : {VornSuiteApp::vornRAM, VornSuiteApp::vornKill, VornSuiteApp::vornPulse}) {
        if (isAvailable(app)) {
            programs.insert(app);
        }
    }
    return programs;
}

// A summary wins whether the run succeeded or failed, so the run's own account of a failure is
// shown ahead of the general text.
QString VornSuiteQuickActionsStrip::headlessMessage(const VornSuiteCommandResult &result, VornSuiteApp target,
                                                    const std::string &en, const std::string &tr, VornLanguage language)
{
    if (!result.summary.empty()) {
        return qText(result.summary);
    }
    if (result.succeeded) {
        return qText(vornText(en, tr, language));
    }
    const std::string program(rawValue(target));
    return qText(vornText(program + " CLI is unavailable", program + " CLI bulunamadı", language));
}

// Works out the wanted chips from the current members without touching a widget. Their order here
// is their order on screen and for the Tab key. A kind may be used only once: `rebuild` keeps one
// widget per kind, and `tap` stops at the first match. Compact mode leaves out the chips that open
// a larger view: the disk lab, the 24h usage and the thermals.
std::vector<VornSuiteQuickActionsStrip::Chip> VornSuiteQuickActionsStrip::chipsToShow() const
{
    using Kind = VornSuiteCommandKind;
    using App = VornSuiteApp;
    const auto text = [this](const std::string &en, const std::string &tr) { return vornText(en, tr, language_); };
    const QColor violet = vornColor(0xA98BFF);
    const QColor rose = vornColor(0xFF6B81);
    const QColor cyan = vornColor(0x38E8FF);
    // Decides a whole group at once. For a strip hosted by VornRAM, with all three programs
    // available and not compact, the result is the four kill chips and the two pulse chips.
    const auto shows = [this](App app) { return app != currentApp_ && available_.contains(app); };
    std::vector<Chip> chips;

    // clang-format off
    if (shows(App::vornRAM)) {
        chips.push_back({Kind::ramSmartOffload, App::vornRAM, Route::headless,
                         text("Smart RAM Offload", "Akıllı RAM Aç"), "bolt.fill", violet, false,
                         text("Trigger VornRAM smart memory offload in the background",
                              "Arka planda VornRAM akıllı bellek rahatlatmayı çalıştır"),
                         "Sent Smart RAM Offload to VornRAM", "VornRAM Akıllı RAM Açma tetiklendi", {}, {}});
        if (vmSummary_ && vmSummary_->frozenAppCount >= 1) {
            const auto count = std::to_string(vmSummary_->frozenAppCount);
            chips.push_back({Kind::ramThawAll, App::vornRAM, Route::headless,
                             text("Thaw Apps (" + count + ")", "Donukları Uyandır (" + count + ")"), "sun.max.fill",
                             VornGlassTokens::warning(), false,
                             text("Resume all apps frozen by VornRAM",
                                  "VornRAM tarafından dondurulan tüm uygulamaları uyandır"),
                             "Sent Thaw All command to VornRAM", "VornRAM tüm donukları uyandırma komutu gönderildi",
                             {}, {}});
        }
        if (!compact_) {
            chips.push_back({Kind::ramOpenDiskLab, App::vornRAM, Route::bus, text("Virtual Disk Lab", "Sanal Disk Lab"),
                             "externaldrive.badge.timemachine", violet, false,
                             text("Open VornRAM Virtual Disk & mmap Pool Lab",
                                  "VornRAM Sanal Disk ve Bellek Havuzu Laboratuvarını aç"),
                             "Opening VornRAM Virtual Disk Lab", "VornRAM Sanal Disk Laboratuvarı açılıyor",
                             "VornRAM is not installed", "VornRAM kurulu değil"});
        }
    }

    if (shows(App::vornKill)) {
        // The `&&` guards the reads of `killStatus_` below: the count is taken only when a status
        // exists and reports at least one app.
        const bool counted = killStatus_ && killStatus_->problematicCount >= 1;
        const auto count = counted ? std::to_string(killStatus_->problematicCount) : std::string();
        chips.push_back({Kind::killAllFrozen, App::vornKill, Route::headless,
                         counted ? text("Kill Frozen (" + count + ")", "Donmuşları Öldür (" + count + ")")
                                 : text("Kill Frozen", "Donmuşları Öldür"),
                         "xmark.octagon.fill", VornGlassTokens::danger(), counted,
                         text("Terminate unresponsive or frozen apps via VornKill",
                              "Yanıt vermeyen/donmuş uygulamaları VornKill ile sonlandır"),
                         "Sent Kill All Frozen command to VornKill",
                         "VornKill'e donmuş uygulamaları öldürme komutu gönderildi", {}, {}});
        chips.push_back({Kind::killOpenCrosshair, App::vornKill, Route::bus, text("Target Window", "Pencere Hedefle"),
                         "scope", rose, false,
                         text("Activate VornKill crosshair to click-kill any frozen window",
                              "Herhangi bir donmuş pencereyi tıklayıp öldürmek için VornKill nişangahını aç"),
                         "VornKill window targeter activated", "VornKill pencere hedefleme nişangahı açıldı",
                         "VornKill is not installed", "VornKill kurulu değil"});
        chips.push_back({Kind::killToggleQuickHUD, App::vornKill, Route::bus, text("Quick Kill HUD", "Hızlı Öldür HUD"),
                         "bolt.circle.fill", rose, false,
                         text("Toggle VornKill floating Quick Kill HUD", "VornKill yüzen Hızlı Öldürme panelini aç/kapat"),
                         "Toggled VornKill Quick HUD", "VornKill Hızlı Öldür HUD açıldı/kapatıldı",
                         "VornKill is not installed", "VornKill kurulu değil"});
        if (!compact_) {
            chips.push_back({Kind::killOpenAnalytics24h, App::vornKill, Route::bus, text("24h Usage", "24s Analiz"),
                             "chart.bar.xaxis", rose, false,
                             text("Open VornKill 24h CPU / RAM / Disk analytics",
                                  "VornKill 24 saatlik CPU / RAM / Disk analizini aç"),
                             "Opening VornKill 24h Analytics", "VornKill 24 Saatlik Analiz açılıyor",
                             "VornKill is not installed", "VornKill kurulu değil"});
        }
    }

    if (shows(App::vornPulse)) {
        chips.push_back({Kind::pulseToggleHUD, App::vornPulse, Route::bus, text("Pulse HUD", "Pulse HUD"),
                         "rectangle.inset.topright.filled", cyan, false,
                         text("Show or hide the VornPulse floating desktop telemetry HUD",
                              "VornPulse masaüstü yüzen sensör HUD'unu aç/kapat"),
                         "Toggled VornPulse Floating HUD", "VornPulse Masaüstü HUD açıldı/kapatıldı",
                         "VornPulse is not installed", "VornPulse kurulu değil"});
        if (!compact_) {
            chips.push_back({Kind::pulseOpenThermalsPower, App::vornPulse, Route::bus,
                             text("Thermals & Fan", "Sıcaklık & Fan"), "thermometer.medium", cyan, false,
                             text("Open VornPulse live thermal sensors, fan RPM & power view",
                                  "VornPulse canlı sıcaklık sensörleri, fan RPM ve güç ekranını aç"),
                             "Opening VornPulse Thermals & Power", "VornPulse Sıcaklık ve Fan ekranı açılıyor",
                             "VornPulse is not installed", "VornPulse kurulu değil"});
        }
    }
    // clang-format on
    return chips;
}

void VornSuiteQuickActionsStrip::rebuild()
{
    // Stored before the widgets are updated, as `tap` looks up the clicked kind in this list and
    // has to find the texts and figures now on show.
    shown_ = chipsToShow();

    rowLayout_->setContentsMargins(compact_ ? QMargins(2, 0, 2, 0) : QMargins(14, 7, 14, 7));
    rowLayout_->setSpacing(compact_ ? 6 : 8);
    headerTitle_->setText(qText(vornText("Suite Actions", "Suite Hızlı İşlemler", language_)));
    header_->setVisible(!compact_);

    // Chips are kept across rebuilds, so a host refreshing its figures does not take the focus away.
    while (auto *item = rowLayout_->takeAt(0)) {
        delete item;
    }
    rowLayout_->addWidget(header_, 0, Qt::AlignVCenter);
    std::map<VornSuiteCommandKind, VornSuiteActionChip *> next;
    QWidget *previous = nullptr;
    for (const auto &wanted : shown_) {
        const QString title = qText(wanted.title);
        const QString symbol = QString::fromLatin1(wanted.symbol);
        VornSuiteActionChip *chip = nullptr;
        // A kind already shown keeps its widget and only changes its look. A count going from 2 to
        // 3 thus alters the title of the same button.
        if (const auto found = chips_.find(wanted.kind); found != chips_.end()) {
            chip = found->second;
            chip->setLook(title, symbol, wanted.tint, wanted.emphasized, compact_);
        } else {
            chip = new VornSuiteActionChip(title, symbol, wanted.tint, wanted.emphasized, compact_, row_);
            const auto kindName = rawValue(wanted.kind);
            chip->setObjectName(QStringLiteral("vornSuiteAction.") +
                                QString::fromLatin1(kindName.data(), static_cast<qsizetype>(kindName.size())));
            // Connected only when the widget is made; doing it for a reused chip as well would
            // send the command twice per click. The lambda keeps just the kind, because the
            // description behind it is replaced on each rebuild.
            connect(chip, &QAbstractButton::clicked, this, [this, kind = wanted.kind] { tap(kind); });
        }
        // Set for new and reused chips alike, so a language change also reaches the tooltip and
        // the text for screen readers.
        chip->setToolTip(qText(wanted.help));
        chip->setAccessibleDescription(qText(wanted.help));
        rowLayout_->addWidget(chip, 0, Qt::AlignVCenter);
        // A new widget goes to the end of the focus chain, even when it is placed in the middle of
        // the row, as the Thaw chip is when apps become frozen. Linking each chip to the one
        // before it keeps the Tab order equal to the order on screen.
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, chip);
        }
        previous = chip;
        next.emplace(wanted.kind, chip);
    }
    rowLayout_->addStretch(1);
    // Compares the old map with the new one, so it has to run before `chips_` is replaced. A
    // dropped chip is hidden at once, since it is out of the layout but lives on until the event
    // loop deletes it.
    for (const auto &[kind, chip] : chips_) {
        if (!next.contains(kind)) {
            chip->hide();
            chip->deleteLater(); // it may be the one whose click is being handled
        }
    }
    chips_ = std::move(next);

    // `isEmpty` reads `chips_`, so this has to follow the move above. `isHidden` is used rather
    // than `isVisible`, because a strip whose window is not shown yet is invisible but still
    // wanted.
    if (isEmpty()) {
        if (!isHidden()) {
            hiddenWhileEmpty_ = true;
            // Calls the base class directly. The strip's own `setVisible(false)` would clear the
            // flag just set, and the strip would not come back with its first chip.
            QWidget::setVisible(false);
        }
    } else if (hiddenWhileEmpty_) {
        hiddenWhileEmpty_ = false;
        QWidget::setVisible(true);
    }
    // The size hint depends on the chips and their titles, so the host's layout has to ask for it
    // again.
    updateGeometry();
    update();
}

// `show()` on an empty strip only sets the flag, and `rebuild` shows it when a chip arrives.
// `hide()` clears the flag, so chips arriving later do not bring back a strip the host has hidden.
void VornSuiteQuickActionsStrip::setVisible(bool visible)
{
    // An empty strip stays hidden; the host's wish to see it waits for the first chip.
    hiddenWhileEmpty_ = visible && isEmpty();
    QWidget::setVisible(visible && !isEmpty());
}

// Looks the kind up in the current list instead of trusting the widget. A kind that is no longer
// listed does nothing.
void VornSuiteQuickActionsStrip::tap(VornSuiteCommandKind kind)
{
    for (const auto &chip : shown_) {
        if (chip.kind == kind) {
            const Chip tapped = chip; // a feedback handler may rebuild the strip
            if (tapped.route == Route::headless) {
                trigger(tapped);
            } else {
                sendThroughBus(tapped);
            }
            return;
        }
    }
}

// Language and callback are copied at the time of the tap. A later `setLanguage` or
// `setOnFeedback` does not change the message of a run already under way.
void VornSuiteQuickActionsStrip::trigger(const Chip &chip)
{
    // The outcome is dropped once the strip is gone, as the host's callback may reach into a view closed
    // with it. Texts are chosen on the GUI thread, where the host's callback runs.
    vornRunInBackground(
        this,
        [kind = chip.kind, from = currentApp_, to = chip.target] {
            return VornSuiteCommandBus::shared().execute(kind, from, to, std::nullopt, std::nullopt, std::nullopt,
                                                         false, false, {}, headlessTimeoutSeconds);
        },
        [to = chip.target, en = chip.successEn, tr = chip.successTr, language = language_,
         feedback = onFeedback_](const VornSuiteCommandResult &result) {
            if (feedback) {
                feedback(headlessMessage(result, to, en, tr, language));
            }
        });
}

// The answer is only sent or not sent, so the message comes from the chip's own texts. The chip is
// captured by value because the reference is to a local of `tap`, which has returned by the time
// the answer arrives.
void VornSuiteQuickActionsStrip::sendThroughBus(const Chip &chip)
{
    // Sending asks the session bus whether the program runs, and may start it.
    vornRunInBackground(
        this,
        [kind = chip.kind, from = currentApp_, to = chip.target] {
            return VornSuiteCommandBus::shared().send(kind, from, to, std::nullopt, std::nullopt, std::nullopt, true,
                                                      true);
        },
        [chip, language = language_, feedback = onFeedback_](bool sent) {
            if (feedback) {
                feedback(qText(sent ? vornText(chip.successEn, chip.successTr, language)
                                    : vornText(chip.failureEn, chip.failureTr, language)));
            }
        });
}

// Taken from the row itself, as the scroll area's own hint would not follow the chips.
QSize VornSuiteQuickActionsStrip::sizeHint() const
{
    return isEmpty() ? QSize(0, 0) : row_->sizeHint();
}

// Width 0 lets the host make the strip narrower than its chips, which then scroll sideways; the
// full height is kept because the row does not scroll vertically.
QSize VornSuiteQuickActionsStrip::minimumSizeHint() const
{
    return isEmpty() ? QSize(0, 0) : QSize(0, row_->sizeHint().height());
}

void VornSuiteQuickActionsStrip::paintEvent(QPaintEvent * /*event*/)
{
    if (!compact_ && !isEmpty()) {
        QPainter painter(this);
        painter.fillRect(rect(), VornGlassTokens::surface1());
    }
}

bool VornSuiteQuickActionsStrip::eventFilter(QObject *watched, QEvent *event)
{
    // A plain wheel scrolls the one row sideways.
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // Only a mostly vertical turn is changed; sideways and evenly diagonal movement goes on to
        // the scroll area as it came.
        if (std::abs(wheel->angleDelta().y()) > std::abs(wheel->angleDelta().x())) {
            // Swaps the axes of both deltas: an angle delta of (0, -120) becomes (-120, 0), which
            // a horizontal bar takes as movement along its own axis. Returning true afterwards
            // keeps the original event from the viewport.
            QWheelEvent turned(wheel->position(), wheel->globalPosition(), wheel->pixelDelta().transposed(),
                               wheel->angleDelta().transposed(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                               wheel->inverted());
            QCoreApplication::sendEvent(scroll_->horizontalScrollBar(), &turned);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vorn
