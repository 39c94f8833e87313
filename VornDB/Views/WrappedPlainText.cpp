/*
 * Draws plain text wrapped to the widget's width and lets it be selected and copied. The
 * constructor splits the text into paragraphs once, and laidOutAt() makes one QTextLayout of each
 * for a given width; painting and finding the character under the pointer both work on that
 * result. A parent trying several widths costs few layouts, as heights already worked out are kept
 * in a short list. The selection is an anchor and a cursor, offsets into the whole text in either
 * order, and is mapped to a paragraph where one is drawn.
 */
#include "VornDB/Views/WrappedPlainText.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vorndb {

namespace {

// The heights kept for widths other than the one laid out: a layout settling asks for a handful.
constexpr std::size_t keptHeights = 8;
// What the text asks for when nothing gives it a width: a column this many average characters wide.
constexpr int hintCharacters = 40;
// The narrowest the text asks to be, counted in widths of the letter M.
constexpr int minimumCharacters = 4;

} // namespace

// The entry at an index of layouts belongs to the same index of paragraphs_, which painting and
// positionAt() rely on. The initial width of -1 matches no request, as those are raised to at
// least 1.
struct WrappedPlainText::LaidOut {
    int width = -1;
    std::vector<std::unique_ptr<QTextLayout>> layouts; // one per paragraph, placed at its top
    int height = 0;
};

// The text is kept as given, so copying returns its own line breaks; only the paragraphs leave
// them out. "a\r\nb" gives the paragraphs (0, 1) and (3, 1).
WrappedPlainText::WrappedPlainText(QString text, QWidget *parent) : QWidget(parent), text_(std::move(text))
{
    // Each of LF, CR LF, a lone CR and the paragraph separator ends a line, so a value from another system
    // shows its lines as that system wrote them.
    qsizetype start = 0;
    for (qsizetype at = 0; at < text_.size(); ++at) {
        const QChar c = text_.at(at);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator) {
            paragraphs_.push_back({start, at - start});
            // The LF of a CR LF pair is skipped, or it would end a second, empty paragraph.
            if (c == QLatin1Char('\r') && at + 1 < text_.size() && text_.at(at + 1) == QLatin1Char('\n')) {
                ++at;
            }
            start = at + 1;
        }
    }
    // Added even when empty, so there is at least one paragraph, which positionAt() and the double
    // click depend on. "a\n" gives (0, 1) and (2, 0).
    paragraphs_.push_back({start, text_.size() - start});

    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Takes the focus by click as well as by Tab, so the copy and select-all keys reach
    // keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Defined here because destroying the unique_ptr needs the complete LaidOut, which the header only
// declares.
WrappedPlainText::~WrappedPlainText() = default;

// Takes effect with the next context menu, as each one is built when it opens.
void WrappedPlainText::setMenuTexts(QString copy, QString selectAll)
{
    copyText_ = std::move(copy);
    selectAllText_ = std::move(selectAll);
}

// Returns the layout for a width, replacing the one held if that has another width. The reference
// is good only until the next call with a different width or a font change.
const WrappedPlainText::LaidOut &WrappedPlainText::laidOutAt(int width) const
{
    width = std::max(width, 1);
    if (laidOut_ != nullptr && laidOut_->width == width) {
        return *laidOut_;
    }
    // The layout it replaces keeps its height, as a layout settling asks for it again.
    if (laidOut_ != nullptr && std::none_of(heights_.begin(), heights_.end(),
                                            [&](const auto &entry) { return entry.first == laidOut_->width; })) {
        // The oldest entry makes room: a ninth width pushes out the first one kept.
        if (heights_.size() == keptHeights) {
            heights_.erase(heights_.begin());
        }
        heights_.emplace_back(laidOut_->width, laidOut_->height);
    }
    auto laid = std::make_unique<LaidOut>();
    laid->width = width;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal top = 0;
    for (const Paragraph &paragraph : paragraphs_) {
        // Each layout takes the widget's font as it is now, which is why a font change has to
        // discard them.
        auto layout = std::make_unique<QTextLayout>(text_.mid(paragraph.start, paragraph.length), font());
        layout->setTextOption(option);
        // Keeps the layout's details after endLayout(), so repaints and pointer lookups need not
        // work them out again.
        layout->setCacheEnabled(true);
        layout->beginLayout();
        qreal height = 0;
        // An empty paragraph gets one line too, so a blank line takes up its height and each
        // layout has a line to look at.
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout->endLayout();
        // The tops never decrease from one paragraph to the next, which the binary search in
        // positionAt() needs.
        layout->setPosition(QPointF(0, top));
        top += height;
        laid->layouts.push_back(std::move(layout));
    }
    // Rounded up, so a total of 100.2 asks for 101 pixels and the last line is not clipped.
    laid->height = static_cast<int>(std::ceil(top));
    laidOut_ = std::move(laid);
    return *laidOut_;
}

// Tries the current layout, then the kept heights, and lays the text out only if both fail. The
// width is clamped as in laidOutAt(), so the two look up the same key.
int WrappedPlainText::heightForWidth(int width) const
{
    width = std::max(width, 1);
    if (laidOut_ != nullptr && laidOut_->width == width) {
        return laidOut_->height;
    }
    const auto kept =
        std::find_if(heights_.begin(), heights_.end(), [&](const auto &entry) { return entry.first == width; });
    return kept != heights_.end() ? kept->second : laidOutAt(width).height;
}

QSize WrappedPlainText::sizeHint() const
{
    // An estimate from the characters alone: the height that counts comes from the width given.
    const QFontMetrics metrics = fontMetrics();
    const int width = metrics.averageCharWidth() * hintCharacters;
    qsizetype lines = 0;
    for (const Paragraph &paragraph : paragraphs_) {
        // Rounds up to whole lines: 100 characters give (100 + 39) / 40 = 3, and an empty
        // paragraph still counts as 1.
        lines += std::max<qsizetype>(1, (paragraph.length + hintCharacters - 1) / hintCharacters);
    }
    // Limited before the cast, as the estimate for a large text may not fit an int.
    return {width, static_cast<int>(std::min<qsizetype>(lines * metrics.height(), QWIDGETSIZE_MAX))};
}

QSize WrappedPlainText::minimumSizeHint() const
{
    // Narrow as a few characters: a long word is broken rather than widening what holds the text.
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(QString(minimumCharacters, QLatin1Char('M'))), metrics.height()};
}

// The layout and the kept heights were both measured in the old font, so both go before the parent
// is told to ask for sizes again.
void WrappedPlainText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        laidOut_.reset();
        heights_.clear();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void WrappedPlainText::paintEvent(QPaintEvent *event)
{
    const LaidOut &laid = laidOutAt(width());
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = event->rect();
    const int from = std::min(anchor_, cursor_);
    const int to = std::max(anchor_, cursor_);
    for (std::size_t at = 0; at < laid.layouts.size(); ++at) {
        const QTextLayout &layout = *laid.layouts[at];
        const QRectF bounds = layout.boundingRect().translated(layout.position());
        // Only paragraphs touching the area to repaint are drawn. They run downwards, so the first
        // one below the area ends the loop.
        if (bounds.bottom() < area.top()) {
            continue;
        }
        if (bounds.top() > area.bottom()) {
            break;
        }
        QList<QTextLayout::FormatRange> selections;
        const Paragraph &paragraph = paragraphs_[at];
        // The selection is clipped to the paragraph and then made relative to it: with a paragraph
        // at 10 of length 5, a selection from 12 to 30 becomes start 2, length 3.
        const auto start = std::max<qsizetype>(from, paragraph.start);
        const auto end = std::min<qsizetype>(to, paragraph.start + paragraph.length);
        if (end > start) {
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(start - paragraph.start);
            range.length = static_cast<int>(end - start);
            range.format.setBackground(palette().brush(QPalette::Highlight));
            range.format.setForeground(palette().brush(QPalette::HighlightedText));
            selections.append(range);
        }
        layout.draw(&painter, QPointF(0, 0), selections, area);
    }
}

// Turns a point in the widget into an offset into the whole text. A point above the text gives 0,
// and one below it falls on the last line.
int WrappedPlainText::positionAt(QPointF point) const
{
    const LaidOut &laid = laidOutAt(width());
    if (point.y() < 0) {
        return 0;
    }
    // The last paragraph starting above the point holds it.
    const auto after = std::upper_bound(laid.layouts.begin(), laid.layouts.end(), point.y(),
                                        [](qreal y, const auto &layout) { return y < layout->position().y(); });
    const auto index = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, after - laid.layouts.begin() - 1));
    const QTextLayout &layout = *laid.layouts[index];
    const qreal y = point.y() - layout.position().y();
    // Stands when the point is below the bottom of each line.
    QTextLine line = layout.lineAt(layout.lineCount() - 1);
    for (int at = 0; at < layout.lineCount(); ++at) {
        if (y < layout.lineAt(at).rect().bottom()) {
            line = layout.lineAt(at);
            break;
        }
    }
    return static_cast<int>(paragraphs_[index].start) + line.xToCursor(point.x());
}

// Repaints only on a change, so dragging within one character costs no drawing. The offsets are
// not checked here; callers pass positions inside the text.
void WrappedPlainText::select(int anchor, int cursor)
{
    if (anchor != anchor_ || cursor != cursor_) {
        anchor_ = anchor;
        cursor_ = cursor;
        update();
    }
}

QString WrappedPlainText::selectedText() const
{
    const int from = std::min(anchor_, cursor_);
    return text_.mid(from, std::max(anchor_, cursor_) - from);
}

void WrappedPlainText::selectAll()
{
    select(0, static_cast<int>(text_.size()));
}

void WrappedPlainText::copy()
{
    copySelection(QClipboard::Clipboard);
}

// With nothing selected the clipboard keeps its content. The Selection mode is the one pasted by
// middle click, which not every platform has.
void WrappedPlainText::copySelection(QClipboard::Mode mode) const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (anchor_ != cursor_ && clipboard != nullptr &&
        (mode != QClipboard::Selection || clipboard->supportsSelection())) {
        clipboard->setText(selectedText(), mode);
    }
}

void WrappedPlainText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons leave the selection alone, so a right click can open the menu on it.
        QWidget::mousePressEvent(event);
        return;
    }
    const int at = positionAt(event->position());
    // With Shift the anchor stays and the selection stretches to the click; otherwise both ends
    // meet there.
    select((event->modifiers() & Qt::ShiftModifier) != 0 ? anchor_ : at, at);
}

void WrappedPlainText::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) != 0) {
        select(anchor_, positionAt(event->position()));
    }
}

void WrappedPlainText::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        copySelection(QClipboard::Selection);
    }
}

void WrappedPlainText::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The word under the pointer, or the run of other characters there; nothing on an empty line.
    const int at = positionAt(event->position());
    // Searching backwards finds the last paragraph starting at or before the position. One is
    // always found, as the first starts at 0.
    const Paragraph &paragraph = *std::find_if(paragraphs_.rbegin(), paragraphs_.rend(),
                                               [&](const Paragraph &candidate) { return candidate.start <= at; });
    const QString line = text_.mid(paragraph.start, paragraph.length);
    const qsizetype offset = at - paragraph.start;
    if (line.isEmpty()) {
        select(at, at);
        return;
    }
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, line);
    words.setPosition(offset);
    qsizetype start = offset;
    qsizetype end = offset;
    // In "foo bar", offset 5 goes back to 4 and on to 7, selecting "bar"; offset 4 is a boundary
    // already and stays. At the end of the line it has to go back, or nothing would be selected.
    if (offset == line.size() || !words.isAtBoundary()) {
        start = std::max<qsizetype>(0, words.toPreviousBoundary());
    }
    if (offset < line.size()) {
        // The step back may have moved the finder, so it returns to the click before looking
        // ahead.
        words.setPosition(offset);
        end = words.toNextBoundary();
        end = end < 0 ? line.size() : end;
    }
    select(static_cast<int>(paragraph.start + start), static_cast<int>(paragraph.start + end));
    copySelection(QClipboard::Selection);
}

void WrappedPlainText::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else {
        // Paging and arrows belong to the scroll view around the text.
        event->ignore();
    }
}

void WrappedPlainText::contextMenuEvent(QContextMenuEvent *event)
{
    // Not run in an event loop of its own: the text may be replaced, and deleted, while the menu is open.
    auto *menu = new QMenu(this);
    // Closing the menu deletes it, and as a child it also goes with the widget if that is deleted
    // first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(copyText_, this, &WrappedPlainText::copy)->setEnabled(anchor_ != cursor_);
    menu->addAction(selectAllText_, this, &WrappedPlainText::selectAll);
    menu->popup(event->globalPos());
}

} // namespace vorndb
