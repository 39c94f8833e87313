/*
 * Shows log entries as a list of time, level, category and wrapped message, with rows as tall as
 * their text needs. Setting entries turns each one into ready display strings in the model, which
 * also measures row heights and remembers them per width. The delegate asks the model for those
 * heights and paints with the same layout steps, so measuring and painting have to change
 * together. The view reports the sum of the row heights as its own height and asks for a new
 * layout when the entries or its width change. Copying takes the whole message, not the shortened
 * preview on screen.
 */
#include "VornKit/UI/Feedback/VornLogEntryList.h"

#include "VornKit/Localization/VornText.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextPreview.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QAbstractListModel>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <cmath>

namespace vorn {

namespace {

// These sizes feed both the measuring in the model and the painting in the delegate, so a cell
// added to one side has to be accounted for in messageWidth as well.
constexpr int rowGap = 4;
constexpr int insetX = 6;
constexpr int insetY = 3;
constexpr int cellSpacing = 8;
constexpr int timeWidth = 66;
constexpr int levelWidth = 42;
constexpr int categoryWidth = 82;
constexpr int captionGap = 2;
constexpr qreal rowRadius = 6;

QColor levelColor(VornLogLevel level)
{
    switch (level) {
    case VornLogLevel::debug: return VornGlassTokens::textMuted();
    case VornLogLevel::info: return VornGlassTokens::success();
    case VornLogLevel::warn: return VornGlassTokens::warning();
    case VornLogLevel::error: return VornGlassTokens::danger();
    }
    // Reached only by a value outside the four enumerators, which then gets the muted colour.
    return VornGlassTokens::textMuted();
}

QFont timeFont()
{
    return vornMonospacedFont(10);
}
QFont levelFont()
{
    return vornMonospacedFont(9.5, QFont::Bold);
}
QFont messageFont()
{
    return vornSystemFont(11);
}
QFont captionFont()
{
    return vornFont(VornTextStyle::caption2);
}

// A cut preview ends in an ellipsis, so the row says there is more.
QString shownText(const VornTextPreview &preview)
{
    return preview.cut ? preview.text + QChar(0x2026) : preview.text;
}

// What remains for the message after both insets, three fixed cells and the three gaps between
// four cells. A 320 wide row leaves 320 - 12 - 66 - 42 - 82 - 24 = 94; at 227 or less the result
// stays at 1, so the layout is not given a zero or negative width.
int messageWidth(int rowWidth)
{
    return std::max(1, rowWidth - 2 * insetX - timeWidth - levelWidth - categoryWidth - 3 * cellSpacing);
}

// The preview laid out in `width`, wrapping between words and inside a word too long for a line.
void layOut(QTextLayout &layout, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // createLine returns an invalid line once the text is used up, which ends the loop. The width
    // has to be set before the height is read, and y stacks the lines, which would otherwise all
    // sit at the top.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

} // namespace

class VornLogEntryList::Model : public QAbstractListModel {
public:
    // The row holds its own copy of the entry, so the full message can still be copied when the
    // caller's vector is gone. The height fields are mutable because measuring happens inside
    // const calls; -1 matches no real width and so forces the first measurement.
    struct Row {
        VornLogEntry entry;
        QString time;
        QString level;
        QString category;
        VornTextPreview preview;
        mutable int heightWidth = -1; // the width `height` was measured at
        mutable int height = 0;
    };

    explicit Model(QObject *parent) : QAbstractListModel(parent) {}

    void setEntries(const std::vector<VornLogEntry> &entries)
    {
        // The reset tells the view to drop its indexes and selection. New rows start unmeasured,
        // so no height survives from the earlier entries.
        beginResetModel();
        rows_.clear();
        rows_.reserve(entries.size());
        for (const VornLogEntry &entry : entries) {
            rows_.push_back({entry, timeOfDay(entry.timestamp), QString::fromUtf8(label(entry.level)),
                             QString::fromStdString("[" + entry.category + "]"),
                             VornTextPreview::of(entry.message, previewBytes, previewLines)});
        }
        endResetModel();
    }
    // Emits no change signal; the constructor calls it before the view is given the model.
    void setLanguage(VornLanguage language) { language_ = language; }

    const Row &row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: only the invisible root has rows, and a valid parent has none.
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        const Row &row = rows_[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole: return row.preview.text;
        case Qt::AccessibleTextRole: return row.time + " " + row.level + " " + row.category + " " + row.preview.text;
        case timeRole: return row.time;
        case levelRole: return row.level;
        case categoryRole: return row.category;
        // The uncut message, for copying; the display role above gives only the preview.
        case messageRole: return QString::fromStdString(row.entry.message);
        case cutCaptionRole: return row.preview.caption(language_);
        default: return {};
        }
    }

    // The row's height at a row width, gap below included; measured once per width.
    int height(int index, int width) const
    {
        const Row &row = this->row(index);
        // Only the latest width is remembered, so asking for two widths in turn lays the text out
        // each time.
        if (row.heightWidth != width) {
            QTextLayout layout(shownText(row.preview), messageFont());
            layOut(layout, messageWidth(width));
            int content = static_cast<int>(std::ceil(layout.boundingRect().height()));
            if (row.preview.cut) {
                // The caption under a cut message takes exactly one line, which matches the single
                // line painted for it.
                content += captionGap + QFontMetrics(captionFont()).height();
            }
            const int cells = std::max(QFontMetrics(timeFont()).height(), QFontMetrics(levelFont()).height());
            // A short message still leaves room for the fixed cells. With content 12 and cells 14
            // the height is 14 + 6 = 20. The gap is left out of the stored value and added on
            // return, giving 20 for the first row and 24 for a later one.
            row.height = std::max(content, cells) + 2 * insetY;
            row.heightWidth = width;
        }
        return row.height + (index > 0 ? rowGap : 0); // the gap above every row but the first
    }

private:
    std::vector<Row> rows_;
    VornLanguage language_ = VornLanguage::en;
};

class VornLogEntryList::Delegate : public QStyledItemDelegate {
public:
    Delegate(const Model &model, QColor accent, QListView *view)
        : QStyledItemDelegate(view), model_(model), accent_(std::move(accent)), view_(view)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem & /*option*/, const QModelIndex &index) const override
    {
        // The viewport's width decides the wrapping, and the same width is returned as the row's,
        // so paint gets a matching rectangle.
        const int width = view_->viewport()->width();
        return {width, model_.height(index.row(), width)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Model::Row &row = model_.row(index.row());
        // Takes off the gap that height() added above later rows, leaving it unpainted between the
        // backgrounds.
        const QRect whole = option.rect.adjusted(0, index.row() > 0 ? rowGap : 0, 0, 0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        const bool current = (option.state & QStyle::State_Selected) != 0;
        painter->setBrush(current ? VornGlassTokens::surface2() : vornOpacity(VornGlassTokens::surface1(), 0.65));
        painter->drawRoundedRect(QRectF(whole), rowRadius, rowRadius);

        const QRect inner = whole.adjusted(insetX, insetY, -insetX, -insetY);
        int x = inner.left();
        // Each call moves x on, so the cells have to be requested in column order. In a row
        // starting at 0 they begin at 6, 80, 130 and 220. visualRect mirrors the result for
        // right-to-left layouts.
        const auto cell = [&](int width) {
            const QRect logical(x, inner.top(), width, inner.height());
            x += width + cellSpacing;
            return QStyle::visualRect(option.direction, whole, logical);
        };
        const auto text = [&](const QRect &rect, const QFont &font, const QColor &color, const QString &value) {
            painter->setFont(font);
            painter->setPen(color);
            const QString shown = QFontMetrics(font).elidedText(value, Qt::ElideRight, rect.width());
            painter->drawText(rect, int(Qt::AlignLeading | Qt::AlignTop) | Qt::TextSingleLine, shown);
        };
        text(cell(timeWidth), timeFont(), VornGlassTokens::textMuted(), row.time);
        text(cell(levelWidth), levelFont(), levelColor(row.entry.level), row.level);
        text(cell(categoryWidth), timeFont(), vornOpacity(accent_, 0.9), row.category);
        const QRect message = cell(messageWidth(option.rect.width()));

        QTextLayout layout(shownText(row.preview), messageFont());
        QTextOption textOption;
        textOption.setTextDirection(option.direction);
        layout.setTextOption(textOption);
        layOut(layout, message.width());
        painter->setPen(VornGlassTokens::textPrimary());
        layout.draw(painter, message.topLeft());
        if (row.preview.cut) {
            // The caption starts below the real height of the wrapped text, using the same
            // rounding and gap as the model's measurement, so it ends inside the row.
            const int top = message.top() + static_cast<int>(std::ceil(layout.boundingRect().height())) + captionGap;
            text(QRect(message.left(), top, message.width(), QFontMetrics(captionFont()).height()), captionFont(),
                 VornGlassTokens::textMuted(), index.data(cutCaptionRole).toString());
        }
        painter->restore();
    }

private:
    const Model &model_;
    QColor accent_;
    QListView *view_;
};

VornLogEntryList::VornLogEntryList(QColor accent, VornLanguage language, QWidget *parent)
    : QListView(parent), model_(new Model(this)), language_(language)
{
    setObjectName("logEntryList");
    model_->setLanguage(language);
    delegate_ = new Delegate(*model_, std::move(accent), this);
    setModel(model_);
    setItemDelegate(delegate_);
    // With no frame and no scroll bars the viewport is as wide as the widget, so heightForWidth
    // and the delegate measure at the same width.
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Lays the items out again on resize, so the delegate is asked for heights at the new width.
    setResizeMode(QListView::Adjust);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QString());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts call heightForWidth only when the size policy announces it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

VornLogEntryList::~VornLogEntryList() = default;

// Takes the eight characters after the first T, so "2000-01-02T03:04:05Z" gives "03:04:05".
// Without a T it takes the first eight characters; shorter text comes back as far as it goes.
QString VornLogEntryList::timeOfDay(const std::string &timestamp)
{
    const auto t = timestamp.find('T');
    return QString::fromStdString(t == std::string::npos ? timestamp.substr(0, 8) : timestamp.substr(t + 1, 8));
}

void VornLogEntryList::setEntries(const std::vector<VornLogEntry> &entries)
{
    model_->setEntries(entries);
    // The total height depends on the entries, so the parent layout has to ask for it again.
    updateGeometry();
}

int VornLogEntryList::heightForWidth(int width) const
{
    int height = 0;
    for (int row = 0; row < model_->rowCount(); ++row) {
        height += model_->height(row, width);
    }
    return height;
}

QSize VornLogEntryList::sizeHint() const
{
    // Before the first layout the viewport can be very narrow, which would wrap messages into a
    // huge height; 320 is the least width assumed.
    const int width = std::max(viewport()->width(), 320);
    return {width, heightForWidth(width)};
}

// Works on the current row; with none, the clipboard keeps what it had.
void VornLogEntryList::copyCurrentMessage()
{
    const QModelIndex index = currentIndex();
    if (index.isValid()) {
        QGuiApplication::clipboard()->setText(index.data(messageRole).toString());
    }
}

void VornLogEntryList::keyPressEvent(QKeyEvent *event)
{
    // Handled before the base class, whose own copy would put the display text, here the shortened
    // preview, on the clipboard.
    if (event->matches(QKeySequence::Copy)) {
        copyCurrentMessage();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void VornLogEntryList::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) {
        return;
    }
    // The copy action reads the current row when triggered, so the row under the pointer has to
    // become current first.
    setCurrentIndex(index);
    auto *menu = new QMenu(this);
    menu->setObjectName("logEntryMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(QString::fromStdString(vornText("Copy Message", "Mesajı Kopyala", language_)));
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, &VornLogEntryList::copyCurrentMessage);
    // popup returns at once, so the menu lives on the heap and deletes itself on closing.
    menu->popup(event->globalPos());
}

void VornLogEntryList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Row heights do not depend on the view's height, so a change of height alone needs no new
    // layout request.
    if (event->size().width() != event->oldSize().width()) {
        updateGeometry(); // the rows wrap anew: the height follows the width
    }
}

} // namespace vorn
