/*
 * Feeds and draws the browser's key list and hash list, and holds the console's transcript rows.
 * The models shorten each text once, when rows arrive, and keep the result beside the source data;
 * the delegates then read it through roles on each paint. Row heights come from fonts and metrics
 * alone, which lets both views treat their rows as uniform. A hash row's value can also be opened
 * as a read-only editor lying exactly over the painted value, and the delegate leaves that value
 * unpainted meanwhile. Copying a whole value goes back to the stored entry, not to the shortened
 * text.
 */
#include "VornDB/Views/RedisBrowserLists.h"

#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/ValuePreview.h"
#include "VornKit/Qt/VornQtText.h"
#include "VornKit/UI/Glass/VornDisplayText.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Roles = vorn::VornGlassRoles;

namespace {

// Shared by sizeHint and paint, as are the two fonts below, so the height measured for a row
// matches what is drawn in it.
QFont badgeFont()
{
    return vorn::vornMonospacedFont(Roles::miniBadgePoints, QFont::Bold);
}

QFont keyFont()
{
    return vorn::vornMonospacedFont(vorn::VornTextStyle::caption);
}

QFont ttlFont()
{
    return vorn::vornMonospacedFont(vorn::VornTextStyle::caption2);
}

// One line of a value: line breaks and tabs show as blanks, so a row keeps its height.
QString oneLine(QString text)
{
    // Characters are swapped one for one, so the length stays the same and "\r\n" shows as two
    // blanks.
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t') {
            c = u' ';
        }
    }
    return text;
}

// Lays a key row out from both edges inwards: the badge takes its width at the left, the TTL its
// width at the right, and the key is elided into what remains between them.
class KeyRowDelegate : public QStyledItemDelegate {
public:
    KeyRowDelegate(QColor accent, QObject *parent) : QStyledItemDelegate(parent), accent_(std::move(accent)) {}

    // The height is the tallest of the badge, key and TTL, plus the inset above and below and the
    // gap to the next row that paint leaves free. The width stays 0 because the list stretches its
    // rows to the viewport. Neither depends on the index, as uniform item sizes require.
    QSize sizeHint(const QStyleOptionViewItem & /*option*/, const QModelIndex & /*index*/) const override
    {
        const qreal badge = QFontMetricsF(badgeFont()).height() + 2 * Roles::tagVerticalInset;
        const qreal line = std::max({badge, QFontMetricsF(keyFont()).height(), QFontMetricsF(ttlFont()).height()});
        return {0, static_cast<int>(std::ceil(line)) + 2 * Metrics::spacingS + Metrics::spacingXs};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The gap to the next row is the foot of this one.
        const QRectF row = QRectF(option.rect).adjusted(0, 0, 0, -Metrics::spacingXs);
        // The highlight comes from the model's role and not from option.state, because the view
        // runs without a selection of its own.
        const bool selected = index.data(RedisKeyListModel::selectedRole).toBool();
        vorn::paintVornGlassShape(*painter, row, Roles::compactRowRadius,
                                  selected ? vorn::vornOpacity(accent_, Metrics::tintStrong)
                                           : vorn::VornGlassTokens::surface1(),
                                  Qt::transparent);
        // The focus ring marks the keyboard's current row, which can be another row than the
        // highlighted one while the user moves with the arrow keys. A paint without a view behind
        // it draws no ring.
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        if (view != nullptr && view->hasFocus() && view->currentIndex() == index) {
            vorn::paintVornFocusRing(*painter, row, Roles::compactRowRadius);
        }

        const QRectF inner = row.adjusted(Metrics::spacingM, Metrics::spacingS, -Metrics::spacingM, -Metrics::spacingS);
        const std::string type = index.data(RedisKeyListModel::typeRole).toString().toStdString();
        const QColor tone = DBVisualStyle::color(type);
        const QString badgeText = QString::fromStdString(type).toUpper();
        const QFontMetricsF badgeMetrics(badgeFont());
        const QSizeF badgeSize(badgeMetrics.horizontalAdvance(badgeText) + 2 * Roles::pillHorizontalInset,
                               badgeMetrics.height() + 2 * Roles::tagVerticalInset);
        // Centred on the row by hand: with the centre at y 20 and a badge 14 high, the badge
        // starts at y 13.
        const QRectF badge(QPointF(inner.left(), inner.center().y() - badgeSize.height() / 2), badgeSize);
        vorn::paintVornGlassShape(*painter, badge, Metrics::radiusSmall, vorn::vornOpacity(tone, Metrics::tintOpacity),
                                  Qt::transparent);
        painter->setFont(badgeFont());
        painter->setPen(tone);
        painter->drawText(badge, Qt::AlignCenter, badgeText);

        const QString ttl = index.data(RedisKeyListModel::ttlRole).toString();
        const QFontMetricsF ttlMetrics(ttlFont());
        const qreal ttlWidth = ttlMetrics.horizontalAdvance(ttl);
        painter->setFont(ttlFont());
        painter->setPen(vorn::VornGlassTokens::textMuted());
        const QRectF ttlRect(inner.right() - ttlWidth, inner.top(), ttlWidth, inner.height());
        painter->drawText(ttlRect, Qt::AlignRight | Qt::AlignVCenter, ttl);

        const qreal keyLeft = badge.right() + Metrics::spacingM;
        // In a narrow row the badge and TTL can meet or overlap; the clamp then gives the key a
        // width of 0 instead of a negative one.
        const QRectF keyRect(keyLeft, inner.top(), std::max<qreal>(0, ttlRect.left() - Metrics::spacingM - keyLeft),
                             inner.height());
        const QFontMetricsF keyMetrics(keyFont());
        painter->setFont(keyFont());
        painter->setPen(Qt::white);
        painter->drawText(keyRect, Qt::AlignLeft | Qt::AlignVCenter,
                          keyMetrics.elidedText(oneLine(index.data().toString()), Qt::ElideMiddle, keyRect.width()));
        painter->restore();
    }

private:
    QColor accent_;
};

// A hash value's text: read-only, and Ctrl+C with nothing selected copies all of it, as the row does.
class HashValueText : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    // What it shows is the value's preview; what the row copies is all of it.
    void setWholeValue(QString whole) { whole_ = std::move(whole); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // A selection goes on to the base class, which copies just the selected part. Without one,
        // the field's own copy would put nothing on the clipboard.
        if (event->matches(QKeySequence::Copy) && !hasSelectedText()) {
            QGuiApplication::clipboard()->setText(whole_);
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    QString whole_;
};

// Paints a hash row and supplies the text editor over its value. The two are tied by editing_:
// setEditorData records the row, paint skips that row's value, and destroyEditor clears the record
// so the value is painted again.
class HashRowDelegate : public QStyledItemDelegate {
public:
    HashRowDelegate(QColor accent, QObject *parent) : QStyledItemDelegate(parent), accent_(std::move(accent)) {}

    QSize sizeHint(const QStyleOptionViewItem & /*option*/, const QModelIndex & /*index*/) const override
    {
        const qreal line = QFontMetricsF(keyFont()).height();
        return {0, static_cast<int>(std::ceil(line)) + 2 * Roles::pairRowInset + Metrics::spacingXs};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(0, 0, 0, -Metrics::spacingXs);
        // Here the highlight is the view's own selection, unlike in the key rows, where the model
        // decides it.
        const bool current = (option.state & QStyle::State_Selected) != 0;
        vorn::paintVornGlassShape(*painter, row, Metrics::radiusMedium,
                                  current ? vorn::vornOpacity(accent_, Metrics::tintStrong)
                                          : vorn::VornGlassTokens::surface1(),
                                  Qt::transparent);
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        if (view != nullptr && view->hasFocus() && view->currentIndex() == index) {
            vorn::paintVornFocusRing(*painter, row, Metrics::radiusMedium);
        }
        const QRectF inner =
            row.adjusted(Roles::pairRowInset, Roles::pairRowInset, -Roles::pairRowInset, -Roles::pairRowInset);
        const QFont fieldFont = vorn::vornMonospacedFont(vorn::VornTextStyle::caption, QFont::Bold);
        // The field column has a fixed width, so values line up from row to row. In a row narrower
        // than the column the field takes everything and the value's width falls to 0.
        const QRectF fieldRect(inner.left(), inner.top(), std::min<qreal>(Roles::pairKeyColumnWidth, inner.width()),
                               inner.height());
        painter->setFont(fieldFont);
        painter->setPen(accent_);
        painter->drawText(fieldRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(fieldFont).elidedText(oneLine(index.data(RedisHashModel::fieldRole).toString()),
                                                              Qt::ElideRight, fieldRect.width() - Metrics::spacingM));
        const QRectF valueRect(fieldRect.right(), inner.top(), std::max<qreal>(0, inner.right() - fieldRect.right()),
                               inner.height());
        // The open editor is transparent, so a value painted here would show through it as doubled
        // text. The painter is restored first, because this return bypasses the restore at the
        // end.
        if (index == editing_) {
            painter->restore();
            return;
        }
        painter->setFont(keyFont());
        painter->setPen(Qt::white);
        painter->drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(keyFont()).elidedText(oneLine(index.data(RedisHashModel::valueRole).toString()),
                                                              Qt::ElideRight, valueRect.width()));
        painter->restore();
    }

    // The value's own text, read-only, over where it is drawn: the user selects and copies any part of it.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem & /*option*/,
                          const QModelIndex & /*index*/) const override
    {
        auto *value = new HashValueText(parent);
        value->setObjectName("redisHashValueText");
        value->setReadOnly(true);
        value->setFrame(false);
        value->setFont(keyFont());
        value->setAttribute(Qt::WA_TranslucentBackground);
        QPalette palette = value->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Qt::white);
        value->setPalette(palette);
        return value;
    }
    // The record is cleared only while it still names this row; if an editor for another row has
    // been filled in the meantime, that row's mark must survive the removal of this one.
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        if (index == editing_) {
            editing_ = QPersistentModelIndex();
        }
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    // The view calls this after making an editor and again when the row's data changes, so the
    // shown preview and the whole value for copying are always replaced together.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        editing_ = index;
        auto *value = static_cast<HashValueText *>(editor);
        value->setText(index.data(RedisHashModel::valueRole).toString());
        value->setWholeValue(index.data(RedisHashModel::wholeValueRole).toString());
        // setText leaves the cursor at the end, which would scroll a long value to its tail;
        // position 0 shows its beginning, as the painted row does.
        value->setCursorPosition(0);
    }
    // The base class would write the editor's text into the model here. The empty body turns such
    // a commit into nothing, so the shortened preview can't replace a stored value.
    void setModelData(QWidget * /*editor*/, QAbstractItemModel * /*model*/,
                      const QModelIndex & /*index*/) const override
    {
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex & /*index*/) const override
    {
        // This repeats paint's arithmetic for the row, its inset and the field column. The two
        // must change together, or the text would jump when a value is opened.
        const QRect row = option.rect.adjusted(0, 0, 0, -Metrics::spacingXs);
        const QRect inner =
            row.adjusted(Roles::pairRowInset, Roles::pairRowInset, -Roles::pairRowInset, -Roles::pairRowInset);
        const int fieldWidth = std::min(Roles::pairKeyColumnWidth, inner.width());
        editor->setGeometry(inner.adjusted(fieldWidth, 0, 0, 0));
    }

private:
    QColor accent_;
    // Mutable because the delegate's virtual methods are const. A persistent index follows its row
    // when others are inserted and turns invalid when the model resets, so it can't point at a
    // different entry afterwards.
    mutable QPersistentModelIndex editing_; // the row whose value its open text draws
};

// A transparent list over the glass, scrolled by pixels, with its padding around the rows.
void shapeList(QListView &view)
{
    view.setFrameShape(QFrame::NoFrame);
    view.setAttribute(Qt::WA_TranslucentBackground);
    view.viewport()->setAutoFillBackground(false);
    view.setAutoFillBackground(false);
    // The view may measure one row and use that size for all of them, which holds as long as the
    // delegates' sizeHint ignores the index.
    view.setUniformItemSizes(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Editing starts out disabled for both lists. RedisHashView sets its own triggers afterwards,
    // so it has to call this function first.
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setMouseTracking(false);
}

} // namespace

// A list has no nested rows, so a valid parent reports none, as Qt's model contract asks.
int RedisKeyListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(keys_.size());
}

// One bounds check covers both vectors, because setKeys fills keys_ and shownKeys_ to the same
// length within one reset.
QVariant RedisKeyListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(keys_.size())) {
        return {};
    }
    const RedisKeySummary &summary = keys_[static_cast<std::size_t>(index.row())];
    const QString &shown = shownKeys_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return shown;
    case Qt::ToolTipRole: return vorn::vornPlainToolTip(shown);
    case Qt::AccessibleTextRole:
        return shown + ", " + vorn::qText(summary.type) + ", " + vorn::qText(summary.ttlLabel());
    case typeRole: return vorn::qText(summary.type);
    case ttlRole: return vorn::qText(summary.ttlLabel());
    // An empty selectedKey_ equals no key, not even one with an empty name, so without a selection
    // no row is highlighted.
    case selectedRole: return selectedKey_ == summary.key;
    default: return {};
    }
}

// The comparison includes order, type and the other compared parts of a summary, not just the set
// of names. The selected key is left alone: it is stored by name, so after a reset it is
// highlighted at whichever row it now has.
void RedisKeyListModel::setKeys(const std::vector<RedisKeySummary> &keys)
{
    if (keys == keys_) {
        return;
    }
    beginResetModel();
    keys_ = keys;
    shownKeys_.clear();
    shownKeys_.reserve(keys_.size());
    for (const RedisKeySummary &summary : keys_) {
        shownKeys_.push_back(shownKey(summary.key));
    }
    endResetModel();
}

// Keys of up to 2048 bytes are shown whole. A longer one keeps about 1024 bytes from each end with
// an ellipsis between: for 3000 bytes, the head is bytes 0 to 1023 and the tail starts at byte
// 1976. Both cuts then move off the middle of a UTF-8 character, since half a character would
// decode to a replacement mark.
QString RedisKeyListModel::shownKey(const std::string &key)
{
    constexpr std::size_t end = 1024; // bytes of each end; a row is cut in the middle
    if (key.size() <= 2 * end) {
        return vorn::qText(key);
    }
    // UTF-8 continuation bytes have the form 10xxxxxx. In "é", stored as C3 A9, the test is false
    // for C3, which starts the character, and true for A9.
    const auto continuation = [&](std::size_t at) { return (static_cast<unsigned char>(key[at]) & 0xC0) == 0x80; };
    // headEnd is the first byte left out. If it lies inside a character, the cut moves back to
    // that character's start, so the whole character is dropped; a two-byte one at 1023 gives a
    // head of 1023 bytes.
    std::size_t headEnd = end;
    while (headEnd > 0 && continuation(headEnd)) {
        --headEnd;
    }
    // The tail moves forward instead, past the rest of a split character. Both loops are bounded,
    // so bytes that are all continuations give an empty head or tail and no read outside the key.
    std::size_t tailStart = key.size() - end;
    while (tailStart < key.size() && continuation(tailStart)) {
        ++tailStart;
    }
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(headEnd)) + QChar(0x2026) +
           QString::fromUtf8(key.data() + tailStart, static_cast<qsizetype>(key.size() - tailStart));
}

// A linear search that compares whole keys and returns the first match; its cost grows with the
// number of keys.
int RedisKeyListModel::rowOf(const std::string &key) const
{
    const auto found =
        std::find_if(keys_.begin(), keys_.end(), [&](const auto &summary) { return summary.key == key; });
    return found == keys_.end() ? -1 : static_cast<int>(found - keys_.begin());
}

void RedisKeyListModel::setSelectedKey(const std::optional<std::string> &key)
{
    if (key == selectedKey_) {
        return;
    }
    // The old row has to be looked up before selectedKey_ is replaced, since both the old and the
    // new row need repainting. A key that isn't in the list gives -1 and no signal, but it is
    // remembered and highlighted once setKeys brings it.
    const int before = selectedKey_ ? rowOf(*selectedKey_) : -1;
    selectedKey_ = key;
    const int after = selectedKey_ ? rowOf(*selectedKey_) : -1;
    for (const int row : {before, after}) {
        if (row >= 0) {
            emit dataChanged(index(row), index(row), {selectedRole});
        }
    }
}

RedisKeyListView::RedisKeyListView(RedisKeyListModel &model, QColor accent, QWidget *parent) : QListView(parent)
{
    shapeList(*this);
    // The highlight is the inspected key's; the list's own selection would be a second one.
    setSelectionMode(QAbstractItemView::NoSelection);
    setViewportMargins(Metrics::spacingM, Metrics::spacingM, Metrics::spacingM, Metrics::spacingM);
    setModel(&model);
    // A view doesn't take ownership of its delegate; the parent passed here deletes it with the
    // view. The model isn't owned either.
    setItemDelegate(new KeyRowDelegate(std::move(accent), this));
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { emit rowChosen(index.row()); });
}

// The arrow keys move the current row without choosing it. Return or keypad Enter reports it
// through the same signal as a click, and is accepted here so the base class doesn't handle it
// too.
void RedisKeyListView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit rowChosen(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

QString redisMemberPreview(const std::string &text)
{
    constexpr std::size_t memberBytes = 4096;
    constexpr std::size_t memberLine = 1024;
    ValuePreview preview = ValuePreview::of(text, memberBytes, memberLine);
    // The preview may already end in an ellipsis where it was cut, so one is added only if it is
    // missing. An uncut text is never marked.
    if (preview.cut && !preview.text.endsWith(QChar(0x2026))) {
        preview.text += QChar(0x2026);
    }
    return preview.text;
}

int RedisHashModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

// The shortened texts serve display, tooltip and painting. The whole value is converted from the
// stored entry only when asked for, so no second full copy is kept for each row.
QVariant RedisHashModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(entries_.size())) {
        return {};
    }
    const Shown &shown = shown_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return shown.field + ": " + shown.value;
    case Qt::ToolTipRole: return vorn::vornPlainToolTip(shown.value);
    case valueRole: return shown.value;
    case fieldRole: return shown.field;
    case wholeValueRole: return vorn::qText(entries_[static_cast<std::size_t>(index.row())].value);
    default: return {};
    }
}

RedisHashModel::Shown RedisHashModel::shownOf(const RedisHashEntry &entry)
{
    return {redisMemberPreview(entry.field), redisMemberPreview(entry.value)};
}

Qt::ItemFlags RedisHashModel::flags(const QModelIndex &index) const
{
    // "Editable" only so the view opens the value's read-only text for selecting; nothing is written.
    return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

// A reset makes the view drop its current row and close an open value text; returning early for
// equal entries keeps both. Otherwise entries_ and shown_ are rebuilt together and stay the same
// length.
void RedisHashModel::setEntries(const std::vector<RedisHashEntry> &entries)
{
    if (entries == entries_) {
        return;
    }
    beginResetModel();
    entries_ = entries;
    shown_.clear();
    shown_.reserve(entries_.size());
    for (const RedisHashEntry &entry : entries_) {
        shown_.push_back(shownOf(entry));
    }
    endResetModel();
}

// Takes the full list, not just the additions: with 3 rows present and 5 entries given, rows 3 and
// 4 are inserted. The first 3 aren't compared, so the caller must know they are unchanged. A list
// that is no longer than the present one does nothing.
void RedisHashModel::appendEntries(const std::vector<RedisHashEntry> &entries)
{
    if (entries.size() <= entries_.size()) {
        return;
    }
    beginInsertRows({}, static_cast<int>(entries_.size()), static_cast<int>(entries.size()) - 1);
    for (std::size_t at = entries_.size(); at < entries.size(); ++at) {
        entries_.push_back(entries[at]);
        shown_.push_back(shownOf(entries_.back()));
    }
    endInsertRows();
}

RedisHashView::RedisHashView(RedisHashModel &model, QColor accent, QWidget *parent) : QListView(parent)
{
    shapeList(*this);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setModel(&model);
    setItemDelegate(new HashRowDelegate(std::move(accent), this));
    // Set after shapeList, which turns editing off. CurrentChanged opens the value's text as soon
    // as a row becomes current, so moving with the keyboard is enough to make it selectable.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
}

// Handles copying while the list has the focus; with the focus in the open value text,
// HashValueText does the same. Both take the whole value and not the preview.
void RedisHashView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) && currentIndex().isValid()) {
        QGuiApplication::clipboard()->setText(currentIndex().data(RedisHashModel::wholeValueRole).toString());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

RedisTranscriptModel::RedisTranscriptModel(QFont font, Caption caption, QObject *parent)
    : QAbstractListModel(parent), font_(std::move(font)), caption_(std::move(caption))
{
}

int RedisTranscriptModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RedisTranscriptModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Row &row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return row.text;
    case Qt::FontRole: return font_;
    case Qt::SizeHintRole: // measured once, so a long transcript is never laid out again
        return row.size;
    case totalBytesRole: return QVariant::fromValue<qulonglong>(row.totalBytes);
    case cutRole: return row.cut;
    default: return {};
    }
}

// Builds a finished row: the preview is trimmed, then captioned, then measured. The size must come
// last, because the caption adds to the lines and may be the widest of them.
RedisTranscriptModel::Row RedisTranscriptModel::makeRow(const std::string &text, std::size_t totalBytes) const
{
    ValuePreview preview = ValuePreview::of(text);
    Row row;
    // The true size can't be below the text at hand, so a smaller totalBytes is raised to it. A
    // text of 500 bytes with a total of 2000 counts as cut even if its preview is complete.
    row.totalBytes = std::max(totalBytes, text.size());
    row.cut = preview.cut || row.totalBytes > text.size();
    row.text = std::move(preview.text);
    while (row.text.endsWith(u'\n')) { // the blank line between exchanges is the gap between rows
        row.text.chop(1);
    }
    if (row.cut && caption_) {
        row.text += u'\n' + caption_(std::min(text.size(), ValuePreview::defaultBytes), row.totalBytes);
    }
    const QFontMetrics metrics(font_);
    // Counts lines and finds the longest in one pass. For "a\nbcd" the first round gives length 1
    // and a second line starting at 2; the second finds no break and gives 5 - 2 = 3. An empty
    // text still counts as one line.
    int lines = 1;
    qsizetype longest = 0;
    for (qsizetype start = 0;;) {
        const qsizetype end = row.text.indexOf(u'\n', start);
        longest = std::max(longest, (end < 0 ? row.text.size() : end) - start);
        if (end < 0) {
            break;
        }
        ++lines;
        start = end + 1;
    }
    // A monospaced font: the widest line is its length in the width of one character.
    row.size = QSize(static_cast<int>(std::min<qsizetype>(longest, 1 << 16)) * metrics.horizontalAdvance(u'M') +
                         Metrics::spacingM,
                     lines * metrics.lineSpacing() + Metrics::spacingM);
    return row;
}

// Each change is announced separately, since the view must see a consistent row count after each
// step. With a limit of 100 and 100 rows, the list grows to 101 and row 100 is removed. At most
// one row goes per call, so a list already further over the limit stays over it.
void RedisTranscriptModel::prepend(const std::string &text, std::size_t totalBytes, std::size_t limit)
{
    beginInsertRows({}, 0, 0);
    rows_.push_front(makeRow(text, totalBytes));
    endInsertRows();
    if (rows_.size() > limit) {
        const int last = static_cast<int>(rows_.size()) - 1;
        beginRemoveRows({}, last, last);
        rows_.pop_back();
        endRemoveRows();
    }
}

} // namespace vorndb
