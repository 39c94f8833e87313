#include "VornDB/Views/RowInspectorPaneView.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioStagedEdits.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornDBCore/DataExport/DataExportEngine.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassCard.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSymbols.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

namespace vorndb {

using Metrics = vorn::VornGlassMetrics;
using Tokens = vorn::VornGlassTokens;

namespace {

constexpr qreal boxRadius = 7;
constexpr double headerShade = 0.18;
constexpr double jsonWellShade = 0.32;
constexpr double valueWellShade = 0.28;
constexpr double columnNamePoints = 10.5;
constexpr int entryGap = 5;
constexpr int entryInset = 7;

// A widget on a rounded fill, for the value well and the column entries.
class Well : public QWidget {
public:
    Well(QColor fill, QWidget *parent = nullptr) : QWidget(parent), fill_(std::move(fill)) {}

protected:
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), boxRadius, boxRadius);
        painter.fillPath(shape, fill_);
    }

private:
    QColor fill_;
};

class Shade : public QWidget {
public:
    Shade(QColor fill, QWidget *parent = nullptr) : QWidget(parent), fill_(std::move(fill)) {}

protected:
    void paintEvent(QPaintEvent * /*event*/) override { QPainter(this).fillRect(rect(), fill_); }

private:
    QColor fill_;
};

// A value cut after its third line as laid out at the label's width, so one long line is cut too.
class ThreeLineLabel : public QLabel {
public:
    static constexpr int maximumLines = 3;

    ThreeLineLabel(QString value, QWidget *parent) : QLabel(parent), full_(std::move(value))
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setText(full_);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int forWidth) const override
    {
        const QMargins margins = contentsMargins();
        const int inner = std::max(1, forWidth - margins.left() - margins.right());
        const auto lines = static_cast<int>(shownLines(inner).size());
        return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
    }
    QSize sizeHint() const override
    {
        const QSize hint = QLabel::sizeHint();
        return {hint.width(), heightForWidth(width() > 0 ? width() : hint.width())};
    }
    // Narrow as the column: a long word is cut, never widens the pane.
    QSize minimumSizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QString(4, QChar(0x2026))), sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        const QString shown = shownLines(contentsRect().width()).join(QLatin1Char('\n'));
        if (shown != text()) {
            setText(shown);
        }
    }

private:
    // The lines the label shows at the width, the last one ending in an ellipsis when the value goes on.
    QStringList shownLines(int available) const
    {
        QStringList lines;
        const QFontMetrics metrics = fontMetrics();
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const QStringList paragraphs = full_.split(QLatin1Char('\n'));
        for (qsizetype at = 0; at < paragraphs.size(); ++at) {
            QTextLayout textLayout(paragraphs[at], font());
            textLayout.setTextOption(option);
            textLayout.beginLayout();
            for (QTextLine line = textLayout.createLine(); line.isValid(); line = textLayout.createLine()) {
                line.setLineWidth(available);
                if (lines.size() == maximumLines - 1) {
                    // The last line shown: the rest of the value, cut when it does not fit or more follows.
                    const QString rest = paragraphs[at].mid(line.textStart());
                    QString last = metrics.elidedText(rest, Qt::ElideRight, available);
                    if (last == rest && at + 1 < paragraphs.size()) {
                        const QString mark(QChar(0x2026));
                        last = metrics.elidedText(rest, Qt::ElideRight, available - metrics.horizontalAdvance(mark));
                        if (!last.endsWith(mark)) {
                            last += mark;
                        }
                    }
                    lines.append(last);
                    textLayout.endLayout();
                    return lines;
                }
                lines.append(paragraphs[at].mid(line.textStart(), line.textLength()));
            }
            textLayout.endLayout();
        }
        return lines;
    }

    QString full_;
};

QLabel *selectable(QLabel *label)
{
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QScrollArea *clearScroll(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    return scroll;
}

} // namespace

RowInspectorPaneView::RowInspectorPaneView(StudioContext &context, StudioStagedEdits &stagedEdits, QColor accent,
                                           QWidget *parent)
    : QWidget(parent), context_(context), stagedEdits_(stagedEdits), accent_(std::move(accent))
{
    setObjectName("rowInspector");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(QMargins());
    column->setSpacing(Metrics::spacingNone);

    auto *header = new Shade(vorn::vornOpacity(Qt::black, headerShade), this);
    header->setObjectName("rowInspectorHeader");
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(Metrics::spacingXl, 9, Metrics::spacingXl, 9);
    auto *symbol = new QLabel(header);
    symbol->setPixmap(
        vorn::vornSymbolPixmap("doc.text.magnifyingglass", QSize(13, 13), Qt::white, devicePixelRatioF()));
    row->addWidget(symbol);
    title_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption, QFont::Bold), Qt::white, header);
    title_->setObjectName("rowInspectorTitle");
    row->addWidget(title_);
    row->addStretch(1);
    rowJSONButton_ = new vorn::VornGlassButton(QString(), false, header);
    rowJSONButton_->setObjectName("copyRowJSONButton");
    rowJSONButton_->setSymbol(QStringLiteral("curlybraces"));
    connect(rowJSONButton_, &QAbstractButton::clicked, this, &RowInspectorPaneView::copyRowAsJSON);
    row->addWidget(rowJSONButton_);
    column->addWidget(header);
    column->addWidget(new StudioDivider(Qt::Horizontal, this));

    content_ = new QStackedWidget(this);
    auto *hintPage = new QWidget(content_);
    auto *hintBox = new QVBoxLayout(hintPage);
    hintBox->setContentsMargins(Metrics::spacing4xl, Metrics::spacing4xl, Metrics::spacing4xl, Metrics::spacing4xl);
    hintBox->setSpacing(Metrics::spacingM);
    hintBox->addStretch(1);
    auto *pointer = new QLabel(hintPage);
    pointer->setPixmap(
        vorn::vornSymbolPixmap("cursorarrow.click.2", QSize(24, 24), Tokens::textMuted(), devicePixelRatioF()));
    hintBox->addWidget(pointer, 0, Qt::AlignHCenter);
    hint_ = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption), Tokens::textMuted(), hintPage);
    hint_->setObjectName("rowInspectorHint");
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hintBox->addWidget(hint_);
    hintBox->addStretch(1);
    content_->addWidget(hintPage);
    selection_ = clearScroll(content_);
    selection_->setObjectName("rowInspectorSelection");
    selection_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_->addWidget(selection_);
    column->addWidget(content_, 1);

    connect(&stagedEdits_, &StudioStagedEdits::selectedCellChanged, this, &RowInspectorPaneView::refresh);
    connect(&context_, &StudioContext::settingsChanged, this, &RowInspectorPaneView::retranslate);
    retranslate();
}

void RowInspectorPaneView::retranslate()
{
    title_->setText(studioText(context_, "Row Inspector", "Satır İnceleyici"));
    rowJSONButton_->setToolTip(studioText(context_, "Copy entire row as JSON", "Tüm satırı JSON olarak kopyala"));
    rowJSONButton_->setAccessibleName(rowJSONButton_->toolTip());
    hint_->setText(studioText(context_, "Click any cell to inspect JSON, blobs, and full row values.",
                              "JSON, blob ve tam satır değerlerini görmek için herhangi bir hücreye tıklayın."));
    refresh();
}

void RowInspectorPaneView::refresh()
{
    const auto &cell = stagedEdits_.selectedCell();
    rowJSONButton_->setVisible(cell.has_value());
    if (QWidget *old = selection_->takeWidget()) {
        old->deleteLater();
    }
    if (!cell) {
        content_->setCurrentIndex(0);
        return;
    }
    selection_->setWidget(makeSelection(*cell));
    selection_->widget()->setAutoFillBackground(false); // the scroll area turned it on
    content_->setCurrentIndex(1);
}

QWidget *RowInspectorPaneView::makeSelection(const SelectedCellContext &cell)
{
    auto *page = new QWidget;
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(Metrics::spacingL, Metrics::spacingL, Metrics::spacingL, Metrics::spacingL);
    stack->setSpacing(Metrics::spacingXl);

    auto *cardContent = new QWidget;
    auto *cardBox = new QVBoxLayout(cardContent);
    cardBox->setContentsMargins(QMargins());
    cardBox->setSpacing(Metrics::spacingM);
    auto *cardHeader = new QHBoxLayout;
    auto *name = studioLabel(qText(cell.columnName),
                             vorn::vornMonospacedFont(vorn::VornTextStyle::caption, QFont::Bold), accent_, cardContent);
    name->setObjectName("inspectedColumnName");
    cardHeader->addWidget(name, 1);
    auto *copy = new vorn::VornGlassButton(studioText(context_, "Copy", "Kopyala"), false, cardContent);
    copy->setObjectName("copyCellButton");
    copy->setSymbol(QStringLiteral("doc.on.doc"));
    copy->setFont(vorn::vornFont(vorn::VornTextStyle::caption2));
    connect(copy, &QAbstractButton::clicked, this, &RowInspectorPaneView::copyCell);
    cardHeader->addWidget(copy);
    cardBox->addLayout(cardHeader);

    if (const auto pretty = cell.value.prettyJSONIfPossible()) {
        auto *tag = studioLabel(QStringLiteral("JSON"), vorn::vornMonospacedFont(vorn::VornTextStyle::tag, QFont::Bold),
                                Tokens::success(), cardContent);
        tag->setObjectName("inspectedJSONTag");
        cardBox->addWidget(tag);
        auto *well = new Well(vorn::vornOpacity(Qt::black, jsonWellShade), cardContent);
        auto *wellBox = new QVBoxLayout(well);
        wellBox->setContentsMargins(Metrics::spacingM, Metrics::spacingM, Metrics::spacingM, Metrics::spacingM);
        auto *scroll = clearScroll(well);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *text =
            selectable(studioLabel(qText(*pretty), vorn::vornMonospacedFont(vorn::VornTextStyle::caption), Qt::white));
        text->setObjectName("inspectedValue");
        scroll->setWidget(text);
        text->setAutoFillBackground(false); // the scroll area turned it on
        scroll->setMinimumHeight(text->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
        wellBox->addWidget(scroll);
        cardBox->addWidget(well);
    } else {
        auto *well = new Well(vorn::vornOpacity(Qt::black, valueWellShade), cardContent);
        auto *wellBox = new QVBoxLayout(well);
        wellBox->setContentsMargins(Metrics::spacingM, Metrics::spacingM, Metrics::spacingM, Metrics::spacingM);
        auto *text = selectable(studioLabel(qText(cell.value.displayString()),
                                            vorn::vornMonospacedFont(vorn::VornTextStyle::code),
                                            cell.value.isNull() ? Tokens::textMuted() : QColor(Qt::white)));
        text->setObjectName("inspectedValue");
        text->setWordWrap(true);
        wellBox->addWidget(text);
        cardBox->addWidget(well);
    }
    stack->addWidget(new vorn::VornGlassCard(Metrics::spacingL, Metrics::spacingL, cardContent, page));

    const std::string number = std::to_string(static_cast<long long>(cell.rowIndex) + 1);
    auto *section = studioCapitalsTitle(
        QString::fromStdString(context_.t("ALL COLUMNS (ROW #" + number + ")", "TÜM SÜTUNLAR (SATIR #" + number + ")")),
        vorn::vornFont(vorn::VornTextStyle::caption2, QFont::Bold), Tokens::textMuted(), page);
    section->setObjectName("inspectedRowTitle");
    stack->addWidget(section);

    auto *entries = new QVBoxLayout;
    entries->setSpacing(entryGap);
    static const DBCellValue missing;
    for (const QueryColumn &column : cell.rowColumns) {
        const bool picked = column.index == cell.columnIndex;
        const DBCellValue &value = column.index >= 0 && static_cast<std::size_t>(column.index) < cell.rowValues.size()
                                       ? cell.rowValues[static_cast<std::size_t>(column.index)]
                                       : missing;
        auto *entry = new Well(picked ? vorn::vornOpacity(accent_, Metrics::tintOpacity) : Tokens::surface1(), page);
        entry->setObjectName("inspectedColumn");
        auto *entryBox = new QVBoxLayout(entry);
        entryBox->setContentsMargins(entryInset, entryInset, entryInset, entryInset);
        entryBox->setSpacing(Metrics::spacing2xs);
        entryBox->addWidget(studioLabel(qText(column.name), vorn::vornMonospacedFont(columnNamePoints, QFont::DemiBold),
                                        picked ? accent_ : Tokens::textSecondary(), entry));
        auto *text = new ThreeLineLabel(qText(value.displayString()), entry);
        text->setFont(vorn::vornMonospacedFont(vorn::VornTextStyle::caption));
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, value.isNull() ? Tokens::textMuted() : QColor(Qt::white));
        text->setPalette(palette);
        text->setAttribute(Qt::WA_TranslucentBackground);
        selectable(text)->setObjectName("inspectedColumnValue");
        entryBox->addWidget(text);
        entries->addWidget(entry);
    }
    stack->addLayout(entries);
    stack->addStretch(1);
    return page;
}

void RowInspectorPaneView::copyCell()
{
    const auto &cell = stagedEdits_.selectedCell();
    if (!cell || context_.platform() == nullptr) {
        return;
    }
    context_.platform()->copyToClipboard(cell->value.prettyJSONIfPossible().value_or(cell->value.displayString()));
    context_.showToast(context_.t("Copied cell value", "Hücre değeri kopyalandı"), false);
}

void RowInspectorPaneView::copyRowAsJSON()
{
    const auto &cell = stagedEdits_.selectedCell();
    if (!cell || context_.platform() == nullptr) {
        return;
    }
    QueryResult row;
    row.columns = cell->rowColumns;
    QueryRow only;
    only.id = 0;
    only.values = cell->rowValues;
    row.rows.push_back(std::move(only));
    context_.platform()->copyToClipboard(DataExportEngine::exportJSON(row));
    context_.showToast(context_.t("Row copied as JSON", "Satır JSON olarak kopyalandı"), false);
}

} // namespace vorndb
