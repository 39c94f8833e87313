#pragma once

#include "VornDBCore/Models/UUID.h"

#include <QFont>
#include <QObject>

#include <unordered_map>

namespace vorndb {

class ByteFaithfulDocument;
class StudioWorkbench;

// The editor document of each query tab, kept by the window so it outlives the workbench view: leaving
// the SQL workspace or the connection keeps a tab's undo, cursor and scroll, and a long script is laid in
// once. Each document follows its tab's text and hands the workbench the edits made in it.
class QueryTabDocuments : public QObject {
    Q_OBJECT

public:
    explicit QueryTabDocuments(StudioWorkbench &workbench, QObject *parent = nullptr);
    ~QueryTabDocuments() override;

    // The font the documents lay their text out in, and their editor shows.
    static QFont editorFont();
    // The tab's document, made and filled with the tab's text on first use; none for an id no tab has.
    ByteFaithfulDocument *documentFor(const UUID &id);

private:
    void followTabs();
    void followTabText(const UUID &id);

    StudioWorkbench &workbench_;
    std::unordered_map<UUID, ByteFaithfulDocument *> documents_;
    bool storing_ = false; // handing the workbench an edit its document already shows
};

} // namespace vorndb
