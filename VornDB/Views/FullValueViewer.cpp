#include "VornDB/Views/FullValueViewer.h"

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioWorker.h"
#include "VornDB/Views/StudioSheetPresenter.h"
#include "VornDB/Views/StudioViewParts.h"
#include "VornDB/Views/ValuePreview.h"
#include "VornDBCore/Models/DBCellValue.h"
#include "VornKit/Text/Hex.h"
#include "VornKit/UI/Glass/VornActivitySpinner.h"
#include "VornKit/UI/Glass/VornGlassButton.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"
#include "VornKit/UI/Glass/VornSymbolLabel.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace vorndb {

using Tokens = vorn::VornGlassTokens;
using Metrics = vorn::VornGlassMetrics;

namespace {

// The full-value viewer's document has a paragraph for each piece of this many characters, its lines
// within it: the text edit goes over every paragraph when it takes a document, and lays out only those on
// screen.
constexpr qsizetype viewerPieceCharacters = 4096;
// The user state of a paragraph that goes on with the line before it: no line break stands between them.
constexpr int continuedLine = 1;

// A document made on a worker and handed to the GUI thread; dropped unused, it goes there too.
struct LaterDelete {
    void operator()(QTextDocument *document) const { document->deleteLater(); }
};
using MovedDocument = std::unique_ptr<QTextDocument, LaterDelete>;

// The whole value as a plain-text document. Runs on a worker; the document ends on `target`'s thread.
MovedDocument layOutFullValue(const std::string &bytes, const QFont &font, QThread *target)
{
    QString whole = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Every line ending reads as one break, as a text field shows them; Copy still gives the stored bytes.
    whole.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    whole.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    whole.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QString text;
    text.reserve(whole.size() + whole.size() / viewerPieceCharacters + 1);
    std::vector<int> continued; // the paragraphs that go on with the line before
    int paragraph = 0;
    qsizetype at = 0;
    while (true) {
        qsizetype end = std::min(at + viewerPieceCharacters, whole.size());
        bool withinLine = false;
        if (end < whole.size()) {
            // A piece ends at its last line break; a line longer than a piece is cut at a whole character.
            const qsizetype lastBreak = QStringView(whole).mid(at, end - at + 1).lastIndexOf(QLatin1Char('\n'));
            if (lastBreak >= 0) {
                end = at + lastBreak;
            } else {
                withinLine = true;
                if (whole.at(end - 1).isHighSurrogate()) {
                    --end;
                }
            }
        }
        const qsizetype start = text.size();
        text += QStringView(whole).mid(at, end - at);
        for (qsizetype index = start; index < text.size(); ++index) {
            if (text.at(index) == QLatin1Char('\n')) {
                text[index] = QChar::LineSeparator;
            }
        }
        if (end >= whole.size()) {
            break;
        }
        text += QLatin1Char('\n');
        ++paragraph;
        if (withinLine) {
            continued.push_back(paragraph);
            at = end;
        } else {
            at = end + 1;
        }
    }
    whole = QString();
    // No layout yet: laying out text here would give this thread a font cache of its own.
    MovedDocument document(new QTextDocument);
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(font);
    document->setDocumentMargin(Metrics::spacingXl);
    document->setPlainText(text);
    text = QString();
    auto next = continued.begin();
    for (QTextBlock block = document->begin(); block.isValid() && next != continued.end(); block = block.next()) {
        if (block.blockNumber() == *next) {
            block.setUserState(continuedLine);
            ++next;
        }
    }
    document->moveToThread(target);
    return document;
}

// The viewer's text: a selection copies as the value reads, each line ending as a line break and no break
// between the pieces of a long line.
class FullValueText : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData *createMimeDataFromSelection() const override
    {
        const QTextCursor cursor = textCursor();
        const int start = cursor.selectionStart();
        const int end = cursor.selectionEnd();
        QString copied;
        for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
             block = block.next()) {
            if (block.position() > start && block.userState() != continuedLine) {
                copied += QLatin1Char('\n');
            }
            const int from = std::max(start - block.position(), 0);
            const int to = std::min(end - block.position(), block.length() - 1);
            copied += block.text().mid(from, to - from).replace(QChar::LineSeparator, QLatin1Char('\n'));
        }
        auto *mime = new QMimeData;
        mime->setText(copied);
        return mime;
    }
};

// The hexadecimal digits of a binary value, sixteen bytes a line and a blank between bytes, of at most
// `shownBytes` of it; what is left out is said on the last line.
std::string hexLines(const std::string &bytes, std::size_t shownBytes, bool turkish)
{
    const std::size_t shown = std::min(bytes.size(), shownBytes);
    std::string text;
    text.reserve(shown * 3 + 64);
    for (std::size_t at = 0; at < shown; ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (at > 0) {
            text += at % 16 == 0 ? '\n' : ' ';
        }
        text += vorn::hexDigit(byte >> 4);
        text += vorn::hexDigit(byte);
    }
    if (shown < bytes.size()) {
        const std::string more = std::to_string(bytes.size() - shown);
        text += turkish ? "\n… (" + more + " bayt daha: hepsi için Dosyaya Kaydet)"
                        : "\n… (" + more + " more bytes: Save to File gives them all)";
    }
    return text;
}

// A laid-out value and, for a binary one, the digits it shows (what Copy gives).
struct LaidOut {
    MovedDocument document;
    std::shared_ptr<const std::string> hex;
};

} // namespace

FullValueViewer::FullValueViewer(StudioContext &context, StudioSheetPresenter &sheets, QColor accent, SaveBytes save,
                                 QObject *parent)
    : QObject(parent), context_(context), accent_(std::move(accent)), save_(std::move(save))
{
    // A viewer of what a grid already holds: its state is the viewer's own.
    sheets.registerSheet({.name = "fullValueSheet",
                          .isRaised = [this] { return shown_.has_value(); },
                          .build = [this](QDialog &dialog) { return build(dialog); },
                          .dismiss =
                              [this] {
                                  shown_.reset();
                                  emit changed();
                              },
                          .fixedSize = QSize(sheetWidth, sheetHeight),
                          .owner = this},
                         this, &FullValueViewer::changed);
}

void FullValueViewer::show(std::string column, std::size_t size, CopyBytes copy)
{
    shown_ = Shown{std::move(column), size, std::move(copy), ++serial_, std::nullopt, false};
    emit changed();
}

void FullValueViewer::showBytes(std::string column, std::size_t size, CopyBytes copy, ByteEditing editing, bool null)
{
    shown_ = Shown{std::move(column), size, std::move(copy), ++serial_, std::move(editing), null};
    emit changed();
}

void FullValueViewer::close()
{
    if (shown_) {
        shown_.reset();
        emit changed();
    }
}

QWidget *FullValueViewer::build(QDialog &dialog)
{
    const std::string column = shown_ ? shown_->column : std::string();
    const std::size_t size = shown_ ? shown_->size : 0;
    const std::uint64_t serial = shown_ ? shown_->serial : 0;
    const bool binary = shown_ && shown_->bytes;
    const bool turkish = context_.language() == vorn::VornLanguage::tr;
    auto *ground = new vorn::VornGroundBackground(vorn::VornProductPalette::deepIndigo, &dialog);
    auto *layout = new QVBoxLayout(ground);
    layout->setContentsMargins(Metrics::spacing3xl, Metrics::spacing3xl, Metrics::spacing3xl, Metrics::spacing3xl);
    layout->setSpacing(Metrics::spacingL);

    auto *header = new QHBoxLayout;
    header->setSpacing(Metrics::spacingM);
    header->addWidget(new vorn::VornSymbolLabel("doc.text.magnifyingglass", Metrics::spacing2xl, Qt::white, ground));
    header->addWidget(studioLabel(studioText(context_, "Full Value", "Tam Değer"),
                                  vorn::vornFont(vorn::VornTextStyle::headline), Qt::white, ground));
    auto *name = studioLabel(qText(column), vorn::vornMonospacedFont(vorn::VornTextStyle::callout, QFont::Bold),
                             accent_, ground);
    name->setObjectName("fullValueColumn");
    header->addWidget(name, 1);
    auto *copy = new vorn::VornGlassButton(studioText(context_, "Copy", "Kopyala"), false, ground);
    copy->setObjectName("copyFullValue");
    copy->setSymbol(QStringLiteral("doc.on.doc"));
    header->addWidget(copy);
    auto *save = new vorn::VornGlassButton(studioText(context_, "Save to File…", "Dosyaya Kaydet…"), false, ground);
    save->setObjectName("saveFullValue");
    save->setSymbol(QStringLiteral("square.and.arrow.up"));
    header->addWidget(save);
    layout->addLayout(header);

    const bool null = shown_ && shown_->null;
    auto *sizeLabel = studioLabel(
        (null ? QStringLiteral("NULL") : studioText(context_, "Size: ", "Boyut: ") + valueSizeText(size, turkish)) +
            (binary ? studioText(context_, " · binary, shown as hexadecimal digits",
                                 " · ikili, onaltılık rakamlarla gösteriliyor")
                    : QString()),
        vorn::vornFont(vorn::VornTextStyle::caption), Tokens::textSecondary(), ground);
    sizeLabel->setObjectName("fullValueSize");
    layout->addWidget(sizeLabel);

    auto *stack = new QStackedWidget(ground);
    auto *loading = new QWidget(stack);
    loading->setObjectName("fullValueLoading");
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setSpacing(Metrics::spacingL);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new vorn::VornActivitySpinner(Tokens::textSecondary(), Metrics::spacing4xl, loading), 0,
                             Qt::AlignHCenter);
    auto *loadingText = studioLabel(studioText(context_, "Loading the value…", "Değer yükleniyor…"),
                                    vorn::vornFont(vorn::VornTextStyle::caption), Tokens::textSecondary(), loading);
    loadingText->setObjectName("fullValueLoadingText");
    loadingColumn->addWidget(loadingText, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    stack->addWidget(loading);
    auto *text = new FullValueText(stack);
    text->setObjectName("fullValueText");
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const QFont font = vorn::vornMonospacedFont(vorn::VornTextStyle::callout);
    text->setFont(font);
    text->setFrameShape(QFrame::NoFrame);
    applyScriptWell(*text);
    stack->addWidget(text);
    layout->addWidget(stack, 1);

    if (binary) {
        addByteEditing(dialog, ground, layout, text);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *closeButton = new vorn::VornGlassButton(studioText(context_, "Close", "Kapat"), false, ground);
    closeButton->setObjectName("closeFullValue");
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    connect(closeButton, &QAbstractButton::clicked, &dialog, &QDialog::reject);

    // Copy and Save give the bytes as stored, not the text as laid out; they wait for the sheet's copy.
    copy->setEnabled(false);
    save->setEnabled(false);
    const auto loaded = [this, text, stack, copy, save, loadingText, font, binary,
                         turkish](std::shared_ptr<const std::string> bytes) {
        const auto copyText = [this, copy](std::shared_ptr<const std::string> copied) {
            connect(copy, &QAbstractButton::clicked, this, [this, copied] {
                if (StudioPlatform *platform = context_.platform()) {
                    platform->copyToClipboard(*copied);
                }
                context_.showToast(context_.t("Copied cell value", "Hücre değeri kopyalandı"), false);
            });
            copy->setEnabled(true);
        };
        if (!binary) {
            copyText(bytes); // a binary value copies as the digits shown, once they are made
        }
        connect(save, &QAbstractButton::clicked, this, [this, bytes] {
            if (save_) {
                save_(bytes);
            }
        });
        save->setEnabled(true);
        // Decoding and laying out many megabytes is the worker's; the sheet shows its spinner meanwhile.
        runOnWorker(
            text, nullptr,
            [bytes, font, binary, turkish, target = thread()] {
                if (!binary) {
                    return LaidOut{layOutFullValue(*bytes, font, target), nullptr};
                }
                auto hex = std::make_shared<const std::string>(hexLines(*bytes, 4 * editableBytes, turkish));
                return LaidOut{layOutFullValue(*hex, font, target), hex};
            },
            [text, stack, loadingText, copyText, this](WorkerOutcome<LaidOut> outcome) {
                if (!outcome.succeeded()) {
                    loadingText->setText(qText(context_.describe(outcome.error)));
                    return;
                }
                QTextDocument *document = outcome.value->document.release();
                document->setParent(text);
                document->setDocumentLayout(new QPlainTextDocumentLayout(document));
                text->setDocument(document);
                if (outcome.value->hex) {
                    copyText(outcome.value->hex);
                }
                stack->setCurrentWidget(text);
                text->setFocus();
                emit textShown();
            });
    };
    // The copy's memory is first touched on a worker: taking tens of megabytes fresh from the system costs
    // the thread that touches them far more than copying into them.
    runOnWorker(
        text, nullptr, [size] { return std::make_shared<std::string>(size, '\0'); },
        [this, loaded, serial](WorkerOutcome<std::shared_ptr<std::string>> outcome) {
            if (!shown_ || shown_->serial != serial) {
                return; // for a sheet closed since
            }
            if (!outcome.succeeded() || !shown_->copy || !shown_->copy(**outcome.value)) {
                // The value, or the memory, did not come: the cell is gone from under the sheet.
                close();
                return;
            }
            loaded(std::move(*outcome.value));
        });
    stack->setCurrentWidget(loading);
    return ground;
}

void FullValueViewer::addByteEditing(QDialog &dialog, QWidget *ground, QVBoxLayout *layout, QPlainTextEdit *text)
{
    const ByteEditing editing = *shown_->bytes;
    if (!editing.refusal.isEmpty()) {
        auto *refusal =
            studioLabel(editing.refusal, vorn::vornFont(vorn::VornTextStyle::caption), Tokens::textSecondary(), ground);
        refusal->setObjectName("fullValueEditRefusal");
        refusal->setWordWrap(true);
        layout->addWidget(refusal);
        return;
    }
    auto *hint = studioLabel(studioText(context_,
                                        "Edit the hexadecimal digits, two for each byte; blanks and line breaks "
                                        "are ignored. Nothing is written until the staged changes are applied.",
                                        "Onaltılık rakamları düzenleyin, her bayt için iki rakam; boşluklar ve "
                                        "satır sonları yok sayılır. Bekleyen değişiklikler uygulanana dek hiçbir "
                                        "şey yazılmaz."),
                             vorn::vornFont(vorn::VornTextStyle::caption), Tokens::textSecondary(), ground);
    hint->setObjectName("fullValueEditHint");
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto *error = studioLabel(QString(), vorn::vornFont(vorn::VornTextStyle::caption), Tokens::danger(), ground);
    error->setObjectName("fullValueHexError");
    error->setWordWrap(true);
    error->hide();
    layout->addWidget(error);

    auto *row = new QHBoxLayout;
    row->setSpacing(Metrics::spacingM);
    auto *setNull = new vorn::VornGlassButton(studioText(context_, "Set NULL", "NULL Yap"), false, ground);
    setNull->setObjectName("setNullFullValue");
    row->addWidget(setNull);
    row->addStretch(1);
    auto *stage = new vorn::VornGlassButton(studioText(context_, "Stage Edit", "Düzenlemeyi Beklet"), true, ground);
    stage->setObjectName("stageFullValue");
    stage->setEnabled(false); // until the digits are laid out and editable
    row->addWidget(stage);
    layout->addLayout(row);

    connect(this, &FullValueViewer::textShown, stage, [text, stage] {
        text->setReadOnly(false);
        text->setTextInteractionFlags(Qt::TextEditorInteraction);
        stage->setEnabled(true);
    });
    connect(setNull, &QAbstractButton::clicked, &dialog, [stageValue = editing.stage, &dialog] {
        stageValue(std::nullopt);
        dialog.reject();
    });
    connect(stage, &QAbstractButton::clicked, &dialog, [this, stageValue = editing.stage, text, error, &dialog] {
        QString typed = text->toPlainText();
        typed.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        const std::string digits = typed.toStdString();
        const auto value = DBCellValue::blobFromHex(digits);
        if (!value) {
            error->setText(studioText(context_,
                                      "Only hexadecimal digits (0–9, a–f), an even number of them: two for each "
                                      "byte. Nothing was staged.",
                                      "Yalnızca onaltılık rakamlar (0–9, a–f) ve çift sayıda: her bayt için iki. "
                                      "Hiçbir şey beklemeye alınmadı."));
            error->show();
            return;
        }
        const auto bytes = *value->blobValue();
        stageValue(std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
        dialog.reject();
    });
}

} // namespace vorndb
