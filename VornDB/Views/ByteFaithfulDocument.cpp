#include "VornDB/Views/ByteFaithfulDocument.h"

#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace vorndb {

namespace {

// A long text goes in in pieces of about this many bytes, each a short enough stop of the event loop.
constexpr std::size_t loadPieceBytes = 128 * 1024;

} // namespace

ByteFaithfulDocument::ByteFaithfulDocument(TypedLineBreak lineBreak, const Prepare &prepare, std::size_t atOnceBytes,
                                           QObject *parent)
    : QObject(parent), document_(new QTextDocument(this)), lineBreak_(lineBreak), atOnceBytes_(atOnceBytes)
{
    if (prepare) {
        prepare(*document_);
    }
    // A document reports its changes only once it has a layout.
    document_->documentLayout();
    connect(document_, &QTextDocument::contentsChange, this, &ByteFaithfulDocument::contentsChanged);
}

ByteFaithfulDocument::~ByteFaithfulDocument()
{
    // Letting go of the document reports no edit.
    disconnect(document_, nullptr, this, nullptr);
}

void ByteFaithfulDocument::load(std::string bytes, std::uint64_t generation)
{
    ++loads_;
    bytes_ = std::move(bytes);
    generation_ = generation;
    loadedBytes_ = 0;
    marks_.clear();
    applying_ = true;
    if (bytes_.size() > atOnceBytes_) {
        // Laying a script of megabytes into a document takes the better part of a second: it goes in piece
        // by piece while the document takes no edits.
        document_->setUndoRedoEnabled(false);
        document_->setPlainText(QString());
        applying_ = false;
        if (!loading_) {
            loading_ = true;
            emit loadingChanged(true);
        }
        QTimer::singleShot(0, this, [this, load = loads_] { loadNextPiece(load); });
        return;
    }
    document_->setPlainText(shownText(bytes_));
    applying_ = false;
    document_->setUndoRedoEnabled(true);
    length_ = document_->characterCount() - 1;
    if (loading_) {
        loading_ = false;
        emit loadingChanged(false);
    }
}

void ByteFaithfulDocument::loadNextPiece(std::uint64_t load)
{
    if (load != loads_ || !loading_) {
        return;
    }
    QString piece;
    std::size_t at = loadedBytes_;
    const std::size_t until = std::min(bytes_.size(), at + loadPieceBytes);
    while (at < until) {
        at += stepAt(bytes_, at, &piece).bytes;
    }
    applying_ = true;
    QTextCursor cursor(document_);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(piece);
    applying_ = false;
    loadedBytes_ = at;
    if (at < bytes_.size()) {
        QTimer::singleShot(0, this, [this, load] { loadNextPiece(load); });
        return;
    }
    loading_ = false;
    length_ = document_->characterCount() - 1;
    marks_.clear();
    document_->setUndoRedoEnabled(true);
    emit loadingChanged(false);
}

void ByteFaithfulDocument::setBytes(std::string bytes, std::uint64_t generation)
{
    bytes_ = std::move(bytes);
    generation_ = generation;
    if (loading_) { // a document still being filled takes the new text from its start
        applying_ = true;
        document_->setPlainText(QString());
        applying_ = false;
        loadedBytes_ = 0;
        return;
    }
    showBytes();
}

void ByteFaithfulDocument::showBytes()
{
    const QString text = shownText(bytes_);
    const QString held = document_->toRawText();
    // A replacement is one undoable edit of the part that differs.
    if (held != text) {
        const auto [start, end] = differingMiddle(held, text, held.size());
        applying_ = true;
        QTextCursor cursor(document_);
        cursor.beginEditBlock();
        cursor.setPosition(static_cast<int>(start));
        cursor.setPosition(static_cast<int>(held.size() - end), QTextCursor::KeepAnchor);
        cursor.insertText(text.mid(start, text.size() - end - start));
        cursor.endEditBlock();
        applying_ = false;
    }
    marks_.clear();
    length_ = document_->characterCount() - 1;
}

void ByteFaithfulDocument::contentsChanged(int position, int removed, int added)
{
    if (applying_ || loading_) {
        return;
    }
    const qsizetype length = document_->characterCount() - 1;
    // The document may count its closing paragraph mark in a report of a whole-text change.
    const auto fits = [&](qsizetype gone, qsizetype put) {
        return gone >= 0 && put >= 0 && position + gone <= length_ && position + put <= length &&
               length_ - gone + put == length;
    };
    if (!fits(removed, added) && fits(removed - 1, added - 1)) {
        --removed;
        --added;
    }
    if (!fits(removed, added)) {
        storeWholeDocument(position);
        return;
    }
    // Only the bytes of the reported range are read: a keystroke into a long script costs no pass over it.
    const std::size_t from = marks_.byteOf(bytes_, position);
    const std::size_t to = marks_.byteOf(bytes_, position + removed);
    const EditorText before = editorText(bytes_.substr(from, to - from));
    QTextCursor cursor(document_);
    cursor.setPosition(position);
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    const QString now = cursor.selectedText();
    // Only the typed part changes: the rest keeps its line ends, no-break spaces and any other character
    // the document shows in another form.
    const auto [start, end] = differingMiddle(before.shown, now, before.shown.size());
    std::string typed = typedText(now.mid(start, now.size() - end - start));
    const std::size_t cutFrom = from + before.offsets[static_cast<std::size_t>(start)];
    const std::size_t cutTo = from + before.offsets[static_cast<std::size_t>(before.shown.size() - end)];
    const auto delta = static_cast<std::ptrdiff_t>(typed.size()) - static_cast<std::ptrdiff_t>(cutTo - cutFrom);
    marks_.replaced(position, removed, added, delta);
    if (typed.empty() && cutFrom == cutTo) {
        length_ = length;
        return;
    }
    store(cutFrom, cutTo - cutFrom, std::move(typed));
}

void ByteFaithfulDocument::storeWholeDocument(int position)
{
    const EditorText before = editorText(bytes_);
    const QString now = document_->toRawText();
    marks_.clear();
    if (now == before.shown) {
        length_ = now.size();
        return;
    }
    const auto [start, end] = differingMiddle(before.shown, now, position);
    const std::size_t from = before.offsets[static_cast<std::size_t>(start)];
    const std::size_t to = before.offsets[static_cast<std::size_t>(before.shown.size() - end)];
    store(from, to - from, typedText(now.mid(start, now.size() - end - start)));
}

void ByteFaithfulDocument::store(std::size_t from, std::size_t length, std::string typed)
{
    bytes_.replace(from, length, typed);
    length_ = document_->characterCount() - 1;
    emit replaced(from, length, typed);
    // A lone CR now followed by a LF reads as one line end where the document shows two: the document
    // takes the text again.
    for (const std::size_t joint : {from, from + typed.size()}) {
        if (joint > 0 && joint < bytes_.size() && bytes_[joint - 1] == '\r' && bytes_[joint] == '\n') {
            showBytes();
            break;
        }
    }
}

std::string ByteFaithfulDocument::typedText(const QString &shown) const
{
    const QStringList lines = shown.split(QChar::ParagraphSeparator);
    if (lines.size() == 1) {
        return lines.front().toStdString();
    }
    // A new line break follows the text's own line ends.
    bool crlf = false;
    bool other = false;
    if (lineBreak_ == TypedLineBreak::crlfWhereAnyIs) {
        crlf = bytes_.find("\r\n") != std::string::npos;
    } else {
        for (std::size_t at = 0; at < bytes_.size() && !other; ++at) {
            if (bytes_[at] == '\r' && at + 1 < bytes_.size() && bytes_[at + 1] == '\n') {
                crlf = true;
                ++at;
            } else {
                other = bytes_[at] == '\r' || bytes_[at] == '\n';
            }
        }
    }
    const std::string lineBreak = crlf && !other ? "\r\n" : "\n";
    std::string typed;
    for (qsizetype line = 0; line < lines.size(); ++line) {
        typed += (line > 0 ? lineBreak : std::string()) + lines[line].toStdString();
    }
    return typed;
}

} // namespace vorndb
