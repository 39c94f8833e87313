/*
 * Shows discovered databases as a list whose rows are painted instead of built from widgets. The
 * model keeps a copy of the candidates, the delegate works out and paints each row, and the view
 * sets its own height to the sum of its rows so that an outer scroll area can do the scrolling.
 * The import button is only a picture, so the view itself turns a press and release, or the Space
 * key, into importRequested. Painting and hit testing share Delegate::geometry, which keeps the
 * clickable area on the drawn button.
 */
#include "VornDB/Views/DiscoveryCandidateList.h"

#include "VornDB/Views/DBVisualStyle.h"
#include "VornDB/Views/DiscoverySheetView.h"
#include "VornKit/UI/Glass/VornCapsuleLabel.h"
#include "VornKit/UI/Glass/VornGlassRoles.h"
#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornPrimaryButton.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyledItemDelegate>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Roles = vorn::VornGlassRoles;

namespace {

// Distances within and between rows: rowSpacing parts the pill, the texts and the button,
// lineSpacing the two text lines, and nameSpacing the name and its source tag. The height and the
// geometry are both computed from these.
constexpr int rowGap = Metrics::spacingS;
constexpr int rowInset = Metrics::spacingM;
constexpr int rowSpacing = Metrics::spacingL;
constexpr int lineSpacing = Metrics::spacing2xs;
constexpr int nameSpacing = Metrics::spacingS;

// Used for measuring in geometry and for drawing in paint; the two must stay the same or names
// would be cut too early or too late.
QFont nameFont()
{
    return vorn::vornFont(vorn::VornTextStyle::caption, QFont::Bold);
}
QFont endpointFont()
{
    return vorn::vornMonospacedFont(vorn::VornTextStyle::caption2);
}

} // namespace

// Holds its own copy of the candidates, so the caller's vector may change or go away after
// setCandidates. The roles serve Qt's tool tips and accessibility, while the delegate reads the
// whole candidate by row.
class DiscoveryCandidateList::Model : public QAbstractListModel {
public:
    explicit Model(QObject *parent) : QAbstractListModel(parent) {}

    void setCandidates(const std::vector<DiscoveredDatabaseCandidate> &candidates)
    {
        // The swap must sit between begin and end: the view drops its current index and its layout
        // on a reset and reads the row count anew afterwards.
        beginResetModel();
        candidates_ = candidates;
        endResetModel();
    }
    const DiscoveredDatabaseCandidate &candidate(int row) const
    {
        // at() throws for a row past the end, and a negative row becomes a huge number in the cast
        // and is refused the same way. The reference holds only until the next setCandidates.
        return candidates_.at(static_cast<std::size_t>(row));
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : static_cast<int>(candidates_.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        const DiscoveredDatabaseCandidate &candidate = this->candidate(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case nameRole: return QString::fromStdString(candidate.name);
        // Joins what the row shows into one spoken text, such as "orders · Local Port ·
        // localhost:5432/orders".
        case Qt::AccessibleTextRole:
            return QString::fromStdString(candidate.name + " · " + candidate.source + " · ") +
                   DiscoverySheetView::endpointLine(candidate);
        case Qt::ToolTipRole:
        case endpointRole: return DiscoverySheetView::endpointLine(candidate);
        case sourceRole: return QString::fromStdString(candidate.source);
        default: return {};
        }
    }

private:
    std::vector<DiscoveredDatabaseCandidate> candidates_;
};

// Paints a row as the sheet lays it out, drawing the source tag and the button with the kit's own
// components (never shown, only rendered), so every row looks as a row of widgets did.
class DiscoveryCandidateList::Delegate : public QStyledItemDelegate {
public:
    // Where the parts of one row lie, in the coordinates of the row passed to geometry and already
    // mirrored for right-to-left layouts.
    struct Geometry {
        QRect pill;
        QRect name;
        QRect source;
        QRect endpoint;
        QRect button;
    };

    Delegate(QColor accent, QObject *parent) : QStyledItemDelegate(parent), source_(new vorn::VornCapsuleLabel)
    {
        vorn::VornCapsuleLabel::Look look;
        look.font = vorn::vornFont(vorn::VornTextStyle::tag, QFont::Medium);
        look.textColor = accent;
        look.fill = vorn::vornOpacity(accent, Roles::capsuleFillTint);
        look.horizontalInset = Metrics::spacingS;
        look.verticalInset = 1;
        source_->setLook(look);
        // Run once here with an empty text so that button_ exists and rowHeight_ is set before the
        // view first asks for a size or a geometry.
        setImportText(QString());
    }

    // Makes the button anew, takes its picture and then derives the row height, in that order,
    // because the picture needs the final size and the height needs the button. The tallest of
    // pill, text lines and button decides: with an inset of 12, a pill of 18, lines of 15 + 2 + 13
    // = 30 and a button of 28, a row is 24 + 30 = 54 high.
    void setImportText(const QString &text)
    {
        button_ = std::make_unique<vorn::VornPrimaryButton>(text);
        button_->resize(button_->sizeHint());
        buttonPicture_ = picture(*button_);
        const int first = std::max(QFontMetrics(nameFont()).height(), source_->sizeHint().height());
        const int lines = first + lineSpacing + QFontMetrics(endpointFont()).height();
        rowHeight_ = 2 * rowInset + std::max({DBEnginePill::height(), lines, button_->height()});
    }

    int rowHeight() const { return rowHeight_; }
    // The gap goes above every row but the first, so the list ends with its last row.
    static QRect rowRect(const QRect &item, int row) { return item.adjusted(0, row > 0 ? rowGap : 0, 0, 0); }

    Geometry geometry(const QRect &row, const DiscoveredDatabaseCandidate &candidate,
                      Qt::LayoutDirection direction) const
    {
        // Everything is laid out left to right first and mirrored at the end, so the sums below
        // need no second version for right-to-left.
        Geometry at;
        const QRect inner = row.adjusted(rowInset, rowInset, -rowInset, -rowInset);
        const QSize pill = DBEnginePill::sizeFor(candidate.engine);
        at.pill = QRect(QPoint(inner.left(), inner.center().y() - pill.height() / 2), pill);
        // QRect::right() is the last pixel inside, hence the + 1: with inner running from 0 to 99,
        // a button 30 wide starts at 70 and ends at 99.
        at.button = QRect(QPoint(inner.right() + 1 - button_->width(), inner.center().y() - button_->height() / 2),
                          button_->size());
        const int left = at.pill.right() + 1 + rowSpacing;
        // What is left for the texts between pill and button, 0 when the row is too narrow for
        // any.
        const int width = std::max(0, at.button.left() - rowSpacing - left);
        // The picture is stored in device pixels while the layout counts logical ones: 120 pixels
        // at a ratio of 2 take up 60 here.
        const QSize source = sourcePicture(candidate.source).deviceIndependentSize().toSize();
        const QFontMetrics nameMetrics(nameFont());
        const int first = std::max(nameMetrics.height(), source.height());
        const int lines = first + lineSpacing + QFontMetrics(endpointFont()).height();
        const int top = inner.center().y() - lines / 2;
        // The name gives way before the source tag does. With 200 to share, a tag of 50 and a
        // spacing of 8, the name gets at most 142; a name measuring 90 takes 92, the 2 being slack
        // against needless eliding.
        const int nameWidth = std::min(nameMetrics.horizontalAdvance(QString::fromStdString(candidate.name)) + 2,
                                       std::max(0, width - nameSpacing - source.width()));
        at.name = QRect(left, top, nameWidth, first);
        // Follows directly after the name and is cut once even an empty name leaves too little: of
        // a width of 40, with a spacing of 8, a tag of 50 keeps 32.
        at.source =
            QRect(QPoint(at.name.right() + 1 + nameSpacing, top + (first - source.height()) / 2),
                  QSize(std::min(source.width(), std::max(0, width - nameWidth - nameSpacing)), source.height()));
        at.endpoint = QRect(left, top + first + lineSpacing, width, QFontMetrics(endpointFont()).height());
        // Flips each part within the row for right-to-left layouts and leaves it as it is
        // otherwise.
        for (QRect *rect : {&at.pill, &at.name, &at.source, &at.endpoint, &at.button}) {
            *rect = QStyle::visualRect(direction, row, *rect);
        }
        return at;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The gap counts as part of each later row's item, so these heights add up to what
        // heightForWidth returns.
        return {option.rect.width(), rowHeight_ + (index.row() > 0 ? rowGap : 0)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The cast is unchecked, so this delegate may only serve a DiscoveryCandidateList that
        // passes itself as the option's widget.
        const auto *list = static_cast<const DiscoveryCandidateList *>(option.widget);
        const DiscoveredDatabaseCandidate &candidate = list->candidate(index.row());
        const QRect row = rowRect(option.rect, index.row());
        const Geometry at = geometry(row, candidate, option.direction);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Without this the row's background would get an outline in whatever pen the painter
        // arrived with.
        painter->setPen(Qt::NoPen);
        painter->setBrush(vorn::VornGlassTokens::surface1());
        painter->drawRoundedRect(QRectF(row), Metrics::radiusLarge, Metrics::radiusLarge);
        DBEnginePill::paint(*painter, at.pill.topLeft(), candidate.engine);
        painter->setFont(nameFont());
        painter->setPen(Qt::white);
        painter->drawText(
            at.name, int(Qt::AlignLeading | Qt::AlignVCenter) | Qt::TextSingleLine,
            painter->fontMetrics().elidedText(QString::fromStdString(candidate.name), Qt::ElideRight, at.name.width()));
        painter->setFont(endpointFont());
        painter->setPen(vorn::VornGlassTokens::textSecondary());
        // Eliding in the middle keeps both ends of a long path, so the file name stays readable.
        painter->drawText(at.endpoint, int(Qt::AlignLeading | Qt::AlignVCenter) | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(DiscoverySheetView::endpointLine(candidate),
                                                            Qt::ElideMiddle, at.endpoint.width()));
        painter->restore();
        // The source rectangle is given in the pixmap's own pixels, hence the ratio. Taking only
        // the part that fits crops a tag that lacks room instead of squeezing it.
        painter->drawPixmap(at.source.topLeft(), sourcePicture(candidate.source),
                            QRectF(QPointF(), at.source.size() * sourcePicture(candidate.source).devicePixelRatio()));
        painter->drawPixmap(at.button.topLeft(), buttonPicture_);
        // The ring goes on the current row only, and only while the list has the keyboard focus.
        // It surrounds the button because that is what Space will press.
        if ((option.state & QStyle::State_HasFocus) != 0 && list->hasFocus()) {
            painter->save();
            vorn::paintVornFocusRing(*painter, QRectF(at.button), at.button.height() / 2.0);
            painter->restore();
        }
    }

private:
    // A kit component drawn once into a picture, on a clear ground.
    static QPixmap picture(QWidget &widget)
    {
        const qreal ratio = qApp->devicePixelRatio();
        QPixmap drawn(widget.size() * ratio);
        // Set before rendering, so the widget draws in logical coordinates and still fills the
        // enlarged pixmap sharply.
        drawn.setDevicePixelRatio(ratio);
        // A new pixmap's content is undefined, so it has to be cleared before anything is drawn
        // over it.
        drawn.fill(Qt::transparent);
        // Passing DrawChildren alone leaves out the window background, which would otherwise fill
        // the corners around the rounded shape.
        widget.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        return drawn;
    }
    // Sources are a handful of words ("Workspace", "Local Port"): one picture each.
    const QPixmap &sourcePicture(const std::string &source) const
    {
        // Draws a source's tag on first use and answers from the hash afterwards. The returned
        // reference points into the hash, so it should not be kept across a call with another
        // source, which may insert and move the entries.
        const QString text = QString::fromStdString(source);
        auto found = sourcePictures_.find(text);
        if (found == sourcePictures_.end()) {
            source_->setText(text);
            source_->resize(source_->sizeHint());
            found = sourcePictures_.insert(text, picture(*source_));
        }
        return *found;
    }

    // One label serves all sources and is given a new text for each picture. It has no parent, so
    // the delegate owns it, and const methods can still change it through the pointer.
    std::unique_ptr<vorn::VornCapsuleLabel> source_;
    std::unique_ptr<vorn::VornPrimaryButton> button_;
    QPixmap buttonPicture_;
    int rowHeight_ = 0;
    mutable QHash<QString, QPixmap> sourcePictures_;
};

// Both helpers are children of the list, which deletes them; setModel and setItemDelegate do not
// take ownership themselves.
DiscoveryCandidateList::DiscoveryCandidateList(QColor accent, QWidget *parent)
    : QListView(parent), model_(new Model(this)), delegate_(new Delegate(std::move(accent), this))
{
    setObjectName("discoveryCandidateList");
    setModel(model_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    // The list is as tall as its rows and never scrolls by itself, so scroll bars would only take
    // width from them.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lays the items out again when the width changes, so that rows and their buttons follow the
    // new right edge.
    setResizeMode(QListView::Adjust);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

DiscoveryCandidateList::~DiscoveryCandidateList() = default;

void DiscoveryCandidateList::setCandidates(const std::vector<DiscoveredDatabaseCandidate> &candidates)
{
    // The model comes first, because the height on the next line is counted from its rows.
    model_->setCandidates(candidates);
    setFixedHeight(heightForWidth(width()));
    setVisible(!candidates.empty()); // no gap under the empty text
}

// A new text can change the button's size and with it the row height, so the list's height is set
// again. The explicit update is needed because the model has not changed and the height may come
// out the same.
void DiscoveryCandidateList::setImportText(const QString &text)
{
    delegate_->setImportText(text);
    setFixedHeight(heightForWidth(width()));
    viewport()->update();
}

const DiscoveredDatabaseCandidate &DiscoveryCandidateList::candidate(int row) const
{
    return model_->candidate(row);
}

QRect DiscoveryCandidateList::importButtonRect(int row) const
{
    const QModelIndex index = model_->index(row, 0);
    if (!index.isValid()) {
        // A row that is not there gets an empty rectangle, which contains no point, so the mouse
        // handlers need no check of their own.
        return {};
    }
    const QRect rect = Delegate::rowRect(visualRect(index), row);
    return delegate_->geometry(rect, model_->candidate(row), layoutDirection()).button;
}

// The width plays no part, since texts are elided rather than wrapped. Three rows of 54 with a gap
// of 8 make 162 + 16 = 178; no rows make 0, the max keeping the gap count from going to -1.
int DiscoveryCandidateList::heightForWidth(int /*width*/) const
{
    const int rows = model_->rowCount();
    return rows * delegate_->rowHeight() + std::max(0, rows - 1) * rowGap;
}

QSize DiscoveryCandidateList::sizeHint() const
{
    return {QListView::sizeHint().width(), heightForWidth(width())};
}

void DiscoveryCandidateList::mousePressEvent(QMouseEvent *event)
{
    // Cleared first, so a press elsewhere or with another button cannot leave an earlier row
    // armed.
    pressedRow_ = -1;
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && importButtonRect(index.row()).contains(event->position().toPoint())) {
            pressedRow_ = index.row();
        }
    }
    QListView::mousePressEvent(event);
}

// A click counts only if the press and the release fall on the same row's button; moving off it
// before letting go cancels. The remembered row is cleared on any release, whichever mouse button
// it was.
void DiscoveryCandidateList::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = std::exchange(pressedRow_, -1);
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && pressed >= 0 &&
        importButtonRect(pressed).contains(event->position().toPoint())) {
        // Sent last, after the base class has finished with the event, because a receiver may
        // replace the candidates.
        emit importRequested(pressed);
    }
}

void DiscoveryCandidateList::keyPressEvent(QKeyEvent *event)
{
    // Space presses the current row's button, as it would a focused button; Return stays the sheet's.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        // Returning here keeps the key from QListView, which would otherwise handle Space as well.
        emit importRequested(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace vorndb
