#pragma once

#include "VornDB/Views/SQLEditorText.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class QTextDocument;

namespace vorndb {

// An editor's document over stored bytes it never writes back whole: the document shows them (line ends
// as paragraph breaks, bytes that are not UTF-8 as U+FFFD), and each edit made in it is reported as the
// replacement of just the stored bytes it covers, so CR LF, lone CRs, invalid bytes and every other byte
// the edit did not touch stay exactly as they were.
class ByteFaithfulDocument : public QObject {
    Q_OBJECT

public:
    // How a line break typed anew is written: CR LF where the text already has one (or has only those),
    // otherwise LF.
    enum class TypedLineBreak { crlfWhereAnyIs, crlfWhereAllAre };
    // Readies a new document before any text goes in (its layout, its font): the layout an editor widget
    // needs is not this class's to know.
    using Prepare = std::function<void(QTextDocument &)>;

    // A text longer than `atOnceBytes` goes in piece by piece, one piece a turn of the event loop.
    ByteFaithfulDocument(TypedLineBreak lineBreak, const Prepare &prepare, std::size_t atOnceBytes,
                         QObject *parent = nullptr);
    ~ByteFaithfulDocument() override;

    QTextDocument *document() const { return document_; }
    const std::string &bytes() const { return bytes_; }
    // The owner's number of the bytes held; an edit made here leaves it until the owner sets it.
    std::uint64_t generation() const { return generation_; }
    void setGeneration(std::uint64_t generation) { generation_ = generation; }
    // While a long text is going in the document takes no edits (its editor should be read-only).
    bool isLoading() const { return loading_; }

    // Lays the bytes in afresh, without undo.
    void load(std::string bytes, std::uint64_t generation);
    // Takes other bytes as one undoable edit of the part that shows differently; an equal text changes
    // nothing in the document.
    void setBytes(std::string bytes, std::uint64_t generation);

signals:
    // The bytes [from, from + length) became `bytes`, by an edit made in the document.
    void replaced(std::size_t from, std::size_t length, const std::string &bytes);
    void loadingChanged(bool loading);

private:
    void contentsChanged(int position, int removed, int added);
    // The whole text put into the document's terms again, for an edit the document's report leaves unclear.
    void storeWholeDocument(int position);
    void store(std::size_t from, std::size_t length, std::string typed);
    std::string typedText(const QString &shown) const;
    void showBytes();
    void loadNextPiece(std::uint64_t load);

    QTextDocument *document_;
    TypedLineBreak lineBreak_;
    std::size_t atOnceBytes_;
    std::string bytes_;
    std::uint64_t generation_ = 0;
    TextMarks marks_;
    qsizetype length_ = 0; // of the document's text, as of the bytes held
    bool applying_ = false;
    bool loading_ = false;
    std::size_t loadedBytes_ = 0;
    std::uint64_t loads_ = 0; // a piece of an earlier load goes in no more
};

} // namespace vorndb
