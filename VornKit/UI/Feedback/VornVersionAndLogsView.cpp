/*
 * Builds a scrolling panel of three cards (version, release history, runtime log) and the capsule
 * button that opens it in a dialog. Constructing the panel lays the cards out around lists that
 * hold no rows yet; showing it asks for the rows. Reads, exports and clears go through onFiles,
 * which runs a job on the view's strand and brings the outcome back to a callback. The read
 * callbacks store the rows in releases_ and entries_ and refill the lists from them. A change of
 * language rebuilds the cards from those stored rows, with no new read. The capsule keeps at most
 * one dialog open.
 */
#include "VornKit/UI/Feedback/VornVersionAndLogsView.h"

#include "VornKit/Foundation/VornReleaseLogReader.h"
#include "VornKit/Identity/VornAppIdentity.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/AtomicFile.h"
#include "VornKit/Platform/IOProbe.h"
#include "VornKit/Qt/VornQtExecutor.h"
#include "VornKit/Qt/VornQtText.h"
#include "VornKit/UI/Emblems/VornBrandMark.h"
#include "VornKit/UI/Feedback/VornLogEntryList.h"
#include "VornKit/UI/Feedback/VornPanelParts.h"
#include "VornKit/UI/Feedback/VornVersionBadge.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassCard.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"
#include "VornKit/UI/Glass/VornSymbolButton.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"
#include "VornKit/UI/Language/VornLanguageEnvironment.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

namespace vorn {

using namespace panelparts;

namespace {

// A filled rounded rectangle behind its children: release blocks and log rows.
class FilledBlock : public QWidget {
public:
    FilledBlock(QColor fill, qreal radius, QWidget *parent = nullptr)
        : QWidget(parent), fill_(std::move(fill)), radius_(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the default pen would draw an outline around the fill.
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    QColor fill_;
    qreal radius_;
};

QWidget *titled(const QString &symbol, const QString &title, const QColor &color, QWidget *parent = nullptr)
{
    QWidget *row = box(QBoxLayout::LeftToRight, 6, parent);
    auto *mark = new QLabel(row);
    // The mark is 16 x 16 logical pixels; the row's pixel ratio is read once, when the row is
    // built, and passed along for the screen's density.
    mark->setPixmap(vornSymbolPixmap(symbol.toStdString(), QSize(16, 16), color, row->devicePixelRatioF()));
    boxLayout(row)->addWidget(mark);
    boxLayout(row)->addWidget(label(title, vornFont(VornTextStyle::headline, QFont::DemiBold), color, row));
    // The stretch takes the spare width, so mark and title stay together at the leading edge.
    boxLayout(row)->addStretch(1);
    return row;
}

VornCapsuleLabel *chip(const QString &title, const QString &value, QWidget *parent)
{
    auto *chip = new VornCapsuleLabel(parent);
    chip->setLook({.font = vornMonospacedFont(VornTextStyle::caption2, QFont::Bold),
                   .textColor = VornGlassTokens::textPrimary(),
                   .fill = VornGlassTokens::surface2(),
                   .horizontalInset = 8,
                   .verticalInset = 4,
                   .cornerRadius = 6});
    // A short version of 1.4.0 reads "Version: v1.4.0" and a build number of 27 reads "Build:
    // #27"; the callers add the "v" and the "#".
    chip->setText(title + ": " + value);
    return chip;
}

} // namespace

VornVersionAndLogsView::VornVersionAndLogsView(std::string appName, VornAppVersion version, VornAppLogger &logger,
                                               VornProductPalette palette, VornLanguage language,
                                               std::vector<VornReleaseLogRecord> fallbackReleases,
                                               std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), appName_(std::move(appName)), version_(std::move(version)), logger_(logger), palette_(palette),
      language_(language), fallbackReleases_(std::move(fallbackReleases)), onClose_(std::move(onClose)),
      files_(VornExecutor::shared().makeStrand())
{
    setObjectName("versionAndLogsView");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(QMargins());
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName("versionAndLogsScroll");
    // The content follows the viewport's width, so wrapped labels break to fit it and the panel
    // scrolls by height. A row whose minimum width is larger gets cut off, as the horizontal bar
    // is turned off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(18, 18, 18, 18);
    column_->setSpacing(16);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // An embedded view has no close action and must not take Escape from its host. The same test
    // guards the header in rebuild, so onClose_ is never called while it holds no function.
    if (onClose_) {
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        // The shortcut works while the view or one of its descendants has the focus, so Escape
        // also closes the panel from a filter button or a log row.
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, this, [this] { onClose_(); });
    }
    // Needs column_, made above. Both row vectors are still empty here, so the cards open with
    // their "no records" texts until the first read comes back.
    rebuild();
}

QString VornVersionAndLogsView::text(const char *en, const char *tr) const
{
    // The language is applied when the string is made, so texts already on widgets stay as they
    // are until rebuild makes new ones.
    return qText(vornText(en, tr, language_));
}

QString VornVersionAndLogsView::titleText(const std::string &appName, VornLanguage language)
{
    return qText(appName + " · " + vornText("Version & Logs", "Sürüm & Loglar", language));
}

QString VornVersionAndLogsView::timeOfDay(const std::string &timestamp)
{
    return VornLogEntryList::timeOfDay(timestamp);
}

void VornVersionAndLogsView::setReleaseResourceDirectory(std::optional<std::filesystem::path> directory)
{
    // Only stores the folder: it counts from the next reloadAll, since that call copies it into
    // its job. Set it before the view is shown for the first read to use it.
    releaseDirectory_ = std::move(directory);
}

void VornVersionAndLogsView::setLanguage(VornLanguage language)
{
    // Setting the same language again keeps the widgets, and with them the focus and the scroll
    // position.
    if (language_ != language) {
        language_ = language;
        rebuild();
    }
}

void VornVersionAndLogsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first read happens here and not in the constructor. Each later show event reads again,
    // so a settings tab that is reopened picks up entries written in the meantime.
    reloadAll();
}

void VornVersionAndLogsView::paintEvent(QPaintEvent * /*event*/)
{
    if (onClose_) {
        QPainter painter(this);
        VornGroundBackground::paintGround(painter, QRectF(rect()), palette_);
    }
}

namespace {

// Both lists come from one job and travel in one outcome, so they are replaced together or, when
// the job fails, not at all.
struct LoadedLog {
    std::vector<VornReleaseLogRecord> releases;
    std::vector<VornLogEntry> entries;
};

} // namespace

// The definition sits in this file with its callers; a call from another source file would not
// link. `work` runs off the UI thread and must capture copies or the logger's pointer, never
// `this`, because the view may be destroyed while the job runs. `done` may use the view freely, as
// it is called only while the view lives.
template <typename Work, typename Done> void VornVersionAndLogsView::onFiles(Work work, Done done)
{
    // Counted when the job is handed over, not when it starts, so isBusy is already true as the
    // caller returns. A Clear followed by its read counts 2, then 1, then 0.
    ++pending_;
    VornQtExecutor::run(this, &files_, std::move(work), [this, done = std::move(done)](auto outcome) mutable {
        // Lowered before `done` and on failure too, so a job that failed does not leave the view
        // busy, and `done` no longer counts its own job.
        --pending_;
        done(std::move(outcome));
    });
}

void VornVersionAndLogsView::reloadAll()
{
    // Name, folder and level are copied at the time of the call; a filter changed while the job
    // waits does not alter what this job reads.
    onFiles(
        [logger = &logger_, appName = appName_, directory = releaseDirectory_, level = selectedMinLevel_] {
            return LoadedLog{VornReleaseLogReader::loadBundled(appName, directory),
                             logger->recentEntries(entryLimit, level)};
        },
        [this](VornWorkerOutcome<LoadedLog> outcome) {
            // After a failed read the rows already on screen stay.
            if (!outcome.succeeded()) {
                return;
            }
            // The fallback list is copied, not moved, so it is still there for the next reload. It
            // steps in when the read succeeds with no records; a failed read has already returned
            // above.
            releases_ = outcome.value->releases.empty() ? fallbackReleases_ : std::move(outcome.value->releases);
            entries_ = std::move(outcome.value->entries);
            rebuildReleases();
            rebuildEntries();
        });
}

void VornVersionAndLogsView::reloadEntries()
{
    onFiles([logger = &logger_, level = selectedMinLevel_] { return logger->recentEntries(entryLimit, level); },
            [this](VornWorkerOutcome<std::vector<VornLogEntry>> outcome) {
                // As in reloadAll, a failed read leaves the old rows. The release list is not
                // touched, so changing the filter does not rebuild the history.
                if (outcome.succeeded()) {
                    entries_ = std::move(*outcome.value);
                    rebuildEntries();
                }
            });
}

void VornVersionAndLogsView::rebuild()
{
    // Taking an item out of the layout does not remove its widget from the parent. deleteLater
    // waits for the event loop, so the widget is hidden first or the old cards would show through
    // the new ones. The stretch at the end has no widget, and only its item is deleted.
    while (QLayoutItem *item = column_->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    vornApplyLayoutDirection(this, language_);
    QWidget *host = column_->parentWidget();
    const QColor accent = palette_.accentColor();

    if (onClose_) {
        QWidget *header = box(QBoxLayout::LeftToRight, 10, host);
        // A name that resolves to no identity still gets a mark, that of the current app.
        const auto identity = VornAppIdentity::resolve(appName_);
        auto *mark = new VornBrandMark(
            24, identity ? VornBrandMarkStyle::app(*identity) : VornBrandMarkStyle::currentApp(), header);
        boxLayout(header)->addWidget(mark);
        auto *title = label(titleText(appName_, language_), vornSystemFont(16, QFont::Bold), Qt::white, header);
        title->setObjectName("versionAndLogsTitle");
        boxLayout(header)->addWidget(title);
        boxLayout(header)->addStretch(1);
        auto *close = new VornSymbolButton("xmark.circle.fill", 18, VornGlassTokens::textSecondary(), 2, header);
        close->setObjectName("versionAndLogsClose");
        close->setToolTip(text("Close", "Kapat"));
        close->setAccessibleName(close->toolTip());
        connect(close, &QAbstractButton::clicked, this, [this] { onClose_(); });
        boxLayout(header)->addWidget(close);
        column_->addWidget(header);
    }

    // Version card.
    QWidget *version = box(QBoxLayout::TopToBottom, 10);
    QWidget *titleRow = box(QBoxLayout::LeftToRight, 10, version);
    boxLayout(titleRow)->addWidget(
        titled("tag.fill", text("Version & Release Info", "Sürüm Bilgileri"), accent, titleRow));
    boxLayout(titleRow)->addStretch(1);
    boxLayout(titleRow)->addWidget(new VornVersionBadge(version_, true, titleRow));
    boxLayout(version)->addWidget(titleRow);
    auto *about =
        label(text("Application version details, full release changelog from initial release to latest, and "
                   "runtime logs.",
                   "Uygulama sürüm bilgileri, ilk sürümden son sürüme kadar tüm değişiklik geçmişi ve çalışma "
                   "logları."),
              vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), version);
    about->setWordWrap(true);
    boxLayout(version)->addWidget(about);
    QWidget *chips = box(QBoxLayout::LeftToRight, 12, version);
    boxLayout(chips)->addWidget(chip(text("Version", "Sürüm"), qText("v" + version_.shortVersion), chips));
    boxLayout(chips)->addWidget(chip("Build", qText("#" + version_.buildNumber), chips));
    boxLayout(chips)->addStretch(1);
    auto *feedback = new VornFeedbackButton(appName_, version_, VornFeedbackKind::feature, language_,
                                            VornFeedbackButtonStyle::labeledPill, std::nullopt, chips);
    boxLayout(chips)->addWidget(feedback);
    boxLayout(version)->addWidget(chips);
    // On a line of its own, so a long file name never widens the panel.
    auto *file = label(qText(logger_.currentLogFileURL().filename().string()),
                       vornMonospacedFont(VornTextStyle::caption2), VornGlassTokens::textMuted(), version);
    file->setObjectName("logFileName");
    // AlignTrailing follows the layout direction: right in a left-to-right layout, left in a
    // mirrored one.
    file->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    boxLayout(version)->addWidget(file);
    column_->addWidget(new VornGlassCard(16, 14, version, host));

    // Release history card.
    QWidget *history = box(QBoxLayout::TopToBottom, 12);
    boxLayout(history)->addWidget(titled("clock.arrow.circlepath",
                                         text("Release History (CHANGELOG)", "Sürüm Geçmişi (Değişiklik Logu)"),
                                         VornGlassTokens::textPrimary(), history));
    // An empty holder that rebuildReleases fills, as entryList_ below is for rebuildEntries. A
    // finished read can then swap the rows while the toolbar, its checked filter and the focus
    // stay in place. Both pointers are set anew on each rebuild, so later refills reach the new
    // cards and not those waiting for deletion.
    releaseList_ = box(QBoxLayout::TopToBottom, 8, history);
    releaseList_->setObjectName("releaseList");
    boxLayout(history)->addWidget(releaseList_);
    column_->addWidget(new VornGlassCard(16, 14, history, host));

    // Runtime logs card.
    QWidget *logs = box(QBoxLayout::TopToBottom, 12);
    QWidget *toolbar = box(QBoxLayout::LeftToRight, 8, logs);
    boxLayout(toolbar)->addWidget(titled("doc.text.magnifyingglass",
                                         text("Rotating Runtime Logs", "Uygulama Çalışma Logları"),
                                         VornGlassTokens::textPrimary(), toolbar));
    boxLayout(toolbar)->addStretch(1);
    // The group is a child of the toolbar and goes away with it on the next rebuild; levels_ then
    // already points to the new group.
    levels_ = new QButtonGroup(toolbar);
    levels_->setExclusive(true);
    const struct {
        VornLogLevel level;
        QString title;
        const char *name;
    } segments[] = {{VornLogLevel::debug, text("All", "Tümü"), "levelAll"},
                    {VornLogLevel::info, "INFO+", "levelInfo"},
                    {VornLogLevel::warn, "WARN+", "levelWarn"},
                    {VornLogLevel::error, "ERROR", "levelError"}};
    QWidget *segmentRow = box(QBoxLayout::LeftToRight, 2, toolbar);
    for (const auto &segment : segments) {
        // The level in force is set both as the starting look and as the checked state. The
        // toggled connection is made only after setChecked, so that first check does not reach
        // setActive.
        auto *button = new VornGlassButton(segment.title, segment.level == selectedMinLevel_, segmentRow);
        button->setObjectName(segment.name);
        button->setCheckable(true);
        button->setChecked(segment.level == selectedMinLevel_);
        // The level itself serves as the button's id, which lets the click handler cast the id
        // straight back to a level.
        levels_->addButton(button, static_cast<int>(segment.level));
        // In an exclusive group one click toggles two buttons, the one gained and the one lost, so
        // both update their look through this connection.
        connect(button, &QAbstractButton::toggled, button, &VornGlassButton::setActive);
        boxLayout(segmentRow)->addWidget(button);
    }
    // idClicked answers to clicks and not to setChecked, so restoring the filter during a rebuild
    // starts no read.
    connect(levels_, &QButtonGroup::idClicked, this, [this](int id) { selectLevel(static_cast<VornLogLevel>(id)); });
    boxLayout(toolbar)->addWidget(segmentRow);
    boxLayout(logs)->addWidget(toolbar);
    // The actions on a second row: the longer Turkish labels then fit beside the filter.
    toolbar = box(QBoxLayout::LeftToRight, 8, logs);
    boxLayout(toolbar)->addStretch(1);
    auto *refresh = rowButton(
        toolbar, QString(), "refreshLogsButton", false, [this] { reloadEntries(); }, "arrow.clockwise");
    // The button has a symbol and no text, so the tooltip also serves as the name a screen reader
    // speaks.
    refresh->setToolTip(text("Refresh logs", "Logları yenile"));
    refresh->setAccessibleName(refresh->toolTip());
    // Kept in a member because copyLog changes its label when the export comes back. The flag
    // carries "Copied" over to the new button after a change of language.
    copyButton_ = rowButton(
        toolbar, copiedToast_ ? text("Copied", "Kopyalandı") : text("Copy", "Kopyala"), "copyLogsButton", false,
        [this] { copyLog(); }, "doc.on.doc");
    rowButton(
        toolbar, text("Folder", "Klasör"), "logFolderButton", false, [this] { revealFolder(); }, "folder");
    rowButton(
        toolbar, text("Clear", "Temizle"), "clearLogsButton", false, [this] { clearLog(); }, "trash");
    boxLayout(logs)->addWidget(toolbar);
    entryList_ = box(QBoxLayout::TopToBottom, 0, logs);
    entryList_->setObjectName("logEntries");
    boxLayout(logs)->addWidget(entryList_);
    column_->addWidget(new VornGlassCard(16, 14, logs, host));
    column_->addStretch(1);

    // Both need the holders made above, and fill them from the rows in memory.
    rebuildReleases();
    rebuildEntries();
    // Children added to a parent that is already on screen start out hidden; showing them here
    // makes the new cards visible at once. The trailing stretch has no widget and is passed over.
    for (int index = 0; index < column_->count(); ++index) {
        if (QWidget *widget = column_->itemAt(index)->widget()) {
            widget->show();
        }
    }
}

void VornVersionAndLogsView::rebuildReleases()
{
    auto *layout = boxLayout(releaseList_);
    // The layout item does not own its widget, so each is deleted by itself. Deleting at once, and
    // not later, leaves the holder empty before the new rows go in.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // No else is needed: with no records the loop below runs zero times and this text stands
    // alone.
    if (releases_.empty()) {
        auto *empty = label(
            text("No release log records found for this build.", "Bu derleme için sürüm geçmişi kaydı bulunamadı."),
            vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), releaseList_);
        empty->setObjectName("noReleasesText");
        layout->addWidget(empty);
    }
    for (const auto &record : releases_) {
        auto *block = new FilledBlock(VornGlassTokens::surface1(), 10, releaseList_);
        block->setObjectName("releaseBlock");
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(5);
        QWidget *head = box(QBoxLayout::LeftToRight, 8, block);
        boxLayout(head)->addWidget(label(qText("v" + record.toVersion),
                                         vornMonospacedFont(VornTextStyle::callout, QFont::Bold),
                                         palette_.accentColor(), head));
        // With build 27, bump kind "minor" and section "ui" this reads "Build 27 · minor/ui".
        boxLayout(head)->addWidget(
            label(qText("Build " + std::to_string(record.toBuild) + " · " + record.bumpKind + "/" + record.section),
                  vornMonospacedFont(VornTextStyle::caption2), VornGlassTokens::textSecondary(), head));
        boxLayout(head)->addStretch(1);
        boxLayout(head)->addWidget(label(qText(record.shortDate()), vornMonospacedFont(VornTextStyle::caption2),
                                         VornGlassTokens::textMuted(), head));
        column->addWidget(head);
        // A record with no summary in this language gets no line at all, which avoids an empty gap
        // above the details.
        if (const std::string summary = record.localizedSummary(language_); !summary.empty()) {
            auto *line = label(qText(summary), vornFont(VornTextStyle::caption, QFont::Medium),
                               VornGlassTokens::textPrimary(), block);
            line->setObjectName("releaseSummary");
            line->setWordWrap(true);
            column->addWidget(line);
        }
        for (const auto &detail : record.localizedDetails(language_)) {
            auto *line =
                label(qText("• " + detail), vornFont(VornTextStyle::caption2), VornGlassTokens::textSecondary(), block);
            line->setWordWrap(true);
            column->addWidget(line);
        }
        layout->addWidget(block);
    }
}

void VornVersionAndLogsView::rebuildEntries()
{
    auto *layout = boxLayout(entryList_);
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (entries_.empty()) {
        auto *empty =
            label(text("No runtime log entries match the filter yet.", "Filtreye uyan çalışma logu henüz yok."),
                  vornFont(VornTextStyle::caption), VornGlassTokens::textSecondary(), entryList_);
        empty->setObjectName("noLogEntriesText");
        empty->setContentsMargins(0, 8, 0, 8);
        layout->addWidget(empty);
    } else {
        // An item view: a row costs nothing until painted, and paints a bounded preview of its message.
        auto *list = new VornLogEntryList(palette_.accentColor(), language_, entryList_);
        // entries_ stays with the view, so entries() and a later rebuild can use the same rows.
        list->setEntries(entries_);
        layout->addWidget(list);
    }
    // Needed as in rebuild: this also runs when a read comes back to a view already on screen,
    // where a new list starts hidden.
    for (int index = 0; index < layout->count(); ++index) {
        if (QWidget *widget = layout->itemAt(index)->widget()) {
            widget->show();
        }
    }
}

void VornVersionAndLogsView::selectLevel(VornLogLevel level)
{
    // Stored before the read, because reloadEntries copies the level into its job. The rows on
    // screen keep the old filter until that job is back. With two quick clicks the reads run one
    // after the other, so the later choice is read last.
    selectedMinLevel_ = level;
    reloadEntries();
}

void VornVersionAndLogsView::copyLog()
{
    // Exports under the filter in force but asks for up to 250 entries where the rows ask for 120,
    // so the copied text can hold more than the list shows.
    onFiles([logger = &logger_, level = selectedMinLevel_] { return logger->exportPlainText(exportLimit, level); },
            [this](VornWorkerOutcome<std::string> outcome) {
                // A failed export returns before the clipboard is touched, so what the user had
                // copied earlier is kept.
                if (!outcome.succeeded()) {
                    return;
                }
                QClipboard *clipboard = QGuiApplication::clipboard();
                clipboard->clear();
                clipboard->setText(qText(*outcome.value));
                copiedToast_ = true;
                // copyButton_ is read when the export arrives, so after a rebuild in the meantime
                // the label goes to the button now on screen.
                copyButton_->setText(text("Copied", "Kopyalandı"));
            });
}

void VornVersionAndLogsView::revealFolder()
{
    // The file manager's own interface selects the file; a desktop without one gets the folder opened.
    QDBusConnection bus = fileManagerBus_ ? *fileManagerBus_ : QDBusConnection::sessionBus();
    // The bus is checked here on the UI thread and the job gets only the result. False sends the
    // job down the logger's own way of opening the folder; its false return then tells the
    // callback that nothing is left to do.
    const bool fileManager = bus.isConnected();
    onFiles(
        [logger = &logger_, fileManager] {
            if (!fileManager) {
                logger->revealInFinder();
                return false;
            }
            const auto &folder = logger->logDirectoryURL();
            IOProbe::report(IOProbe::Kind::fileWrite, folder.native());
            try {
                // The folder may not exist yet. It is made before the file manager is asked to
                // show a file inside it, on the worker because this touches the disk.
                AtomicFile::createDirectories(folder, 0700); // private, as the logger makes it
            } catch (const std::exception &) {
                // the file manager is still asked; it says itself what it cannot show
            }
            return true;
        },
        [this, bus](VornWorkerOutcome<bool> outcome) {
            if (outcome.succeeded() && *outcome.value) {
                showLogFile(bus);
            }
        });
}

void VornVersionAndLogsView::showLogFile(QDBusConnection bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    // ShowItems takes a list of URIs and not paths, so the log file's path is turned into a file
    // URL first.
    call << QStringList{QUrl::fromLocalFile(qText(logger_.currentLogFileURL().string())).toString()} << QString();
    // The call does not wait for the answer, so a slow file manager does not freeze the window.
    // The watcher is a child of the view: if the view goes first, the answer is dropped and the
    // fallback below does not run.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    VornAppLogger *logger = &logger_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [logger](QDBusPendingCallWatcher *finished) {
        if (finished->isError()) {
            // An error reply, such as no file manager offering this interface, ends in the logger
            // opening the folder. The posted job holds only the logger's pointer and so does not
            // depend on the view.
            VornQtExecutor::post(nullptr, [logger] { logger->revealInFinder(); });
        }
        // Deleted later because the watcher is still emitting the signal that led here.
        finished->deleteLater();
    });
}

void VornVersionAndLogsView::clearLog()
{
    onFiles(
        [logger = &logger_] {
            logger->clear();
            // onFiles hands on an outcome, so the job returns a value, which the callback ignores.
            // The rows change through the read below, which shows what the log really holds even
            // if the Clear failed.
            return true;
        },
        [](VornWorkerOutcome<bool> /*cleared*/) {});
    reloadEntries(); // runs after the Clear: the same strand
}

VornVersionBadgeButton::VornVersionBadgeButton(std::string appName, VornAppVersion version, VornAppLogger *logger,
                                               VornProductPalette palette, VornLanguage language, bool showBuild,
                                               bool showFeedbackButton, QWidget *parent)
    : QWidget(parent), appName_(std::move(appName)), version_(std::move(version)),
      logger_(logger != nullptr ? *logger : VornAppLogger::shared(appName_)), palette_(palette), language_(language)
{
    setObjectName("versionBadgeButton");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(QMargins());
    row->setSpacing(5);

    // A button around the capsule: the capsule draws, the button takes clicks and the focus.
    class BadgeClick : public QAbstractButton {
    public:
        BadgeClick(VornVersionBadge *badge, QWidget *parent) : QAbstractButton(parent), badge_(badge)
        {
            badge_->setParent(this);
            // Mouse events pass through the capsule to the button beneath; otherwise the child
            // would receive the clicks itself.
            badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
            setFocusPolicy(Qt::StrongFocus);
            setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // The size is taken once, from the capsule's hint, so the button is exactly as large
            // as what it frames.
            setFixedSize(badge_->sizeHint());
        }

    protected:
        void paintEvent(QPaintEvent * /*event*/) override
        {
            if (hasFocus()) {
                QPainter painter(this);
                // Half the height as radius gives the ring round ends: a button 22 pixels high
                // gets a radius of 11.
                paintVornFocusRing(painter, QRectF(rect()), height() / 2.0);
            }
        }

    private:
        VornVersionBadge *badge_;
    };
    auto *badge = new VornVersionBadge(version_, showBuild);
    // The capsule was made without a parent; BadgeClick adopts it, so it is deleted together with
    // the button.
    badge_ = new BadgeClick(badge, this);
    badge_->setObjectName("versionBadgeClick");
    // No layout manages the capsule inside the button, so it has to be given its size by hand.
    badge->resize(badge->sizeHint());
    row->addWidget(badge_);
    connect(badge_, &QAbstractButton::clicked, this, [this] { openPanel(); });
    if (showFeedbackButton) {
        feedback_ = new VornFeedbackButton(appName_, version_, VornFeedbackKind::feature, language_,
                                           VornFeedbackButtonStyle::compactIcon, std::nullopt, this);
        row->addWidget(feedback_);
    }
    // Comes last because it writes to badge_ and, when there is one, to feedback_; it sets the
    // first tooltip and accessible name.
    setLanguage(language);
}

QString VornVersionBadgeButton::toolTipText(const VornAppVersion &version, VornLanguage language)
{
    // Version 1.4.0 with build 27 gives "v1.4.0 (27)", the same in both languages.
    const std::string detailed = "v" + version.shortVersion + " (" + version.buildNumber + ")";
    return qText(vornText("Version " + detailed + " — Click to view Release History & Logs",
                          "Sürüm " + detailed + " — Sürüm Geçmişi ve Logları görmek için tıklayın", language));
}

void VornVersionBadgeButton::setLanguage(VornLanguage language)
{
    language_ = language;
    badge_->setToolTip(toolTipText(version_, language_));
    badge_->setAccessibleName(badge_->toolTip());
    if (feedback_ != nullptr) {
        feedback_->setLanguage(language_);
    }
}

void VornVersionBadgeButton::openPanel()
{
    // dialog_ is a QPointer and turns null when a closed dialog is deleted, so a later click makes
    // a new one. While one exists, a click only brings it to the front.
    if (dialog_ != nullptr) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    // Parented to the window, not to this row, so a rebuilt header leaves an open panel in place.
    auto *dialog = new QDialog(window());
    dialog->setObjectName("versionAndLogsDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(VornVersionAndLogsView::titleText(appName_, language_));
    dialog->setMinimumSize(720, 560);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(QMargins());
    // The close action holds a guarded pointer, so calling it after the dialog is gone does
    // nothing. It goes to the panel as its onClose, which is what gives the panel its header and
    // its Escape shortcut.
    QPointer<QDialog> guard(dialog);
    auto *panel = new VornVersionAndLogsView(
        appName_, version_, logger_, palette_, language_, {},
        [guard] {
            if (guard != nullptr) {
                guard->close();
            }
        },
        dialog);
    layout->addWidget(panel);
    dialog_ = dialog;
    // open() returns at once, and dialog_ is set before it, so dialog() already answers when the
    // panel is shown. Showing the panel also starts its first read.
    dialog->open();
}

} // namespace vorn
