#include "VornDB/Views/QueryTabDocuments.h"

#include "VornDB/ViewModel/StudioWorkbench.h"
#include "VornDB/Views/ByteFaithfulDocument.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QPlainTextDocumentLayout>
#include <QTextDocument>

namespace vorndb {

namespace {

// A tab's text longer than this goes into its document in pieces.
constexpr std::size_t documentAtOnceBytes = 512 * 1024;

} // namespace

QueryTabDocuments::QueryTabDocuments(StudioWorkbench &workbench, QObject *parent)
    : QObject(parent), workbench_(workbench)
{
    connect(&workbench_, &StudioWorkbench::queryTabsChanged, this, &QueryTabDocuments::followTabs);
    connect(&workbench_, &StudioWorkbench::queryTabSQLChanged, this, &QueryTabDocuments::followTabText);
}

QueryTabDocuments::~QueryTabDocuments() = default;

QFont QueryTabDocuments::editorFont()
{
    return vorn::vornMonospacedFont(vorn::VornTextStyle::body);
}

ByteFaithfulDocument *QueryTabDocuments::documentFor(const UUID &id)
{
    const SQLQueryTab *tab = workbench_.tab(id);
    if (tab == nullptr) {
        return nullptr;
    }
    auto &document = documents_[id];
    if (document == nullptr) {
        document = new ByteFaithfulDocument(
            ByteFaithfulDocument::TypedLineBreak::crlfWhereAnyIs,
            [](QTextDocument &made) {
                made.setDocumentLayout(new QPlainTextDocumentLayout(&made));
                made.setDefaultFont(editorFont());
            },
            documentAtOnceBytes, this);
        document->load(tab->sql, tab->sqlGeneration);
        connect(document, &ByteFaithfulDocument::replaced, this,
                [this, id, document](std::size_t from, std::size_t length, const std::string &bytes) {
                    storing_ = true;
                    workbench_.replaceQueryTabSQL(id, from, length, bytes);
                    storing_ = false;
                    if (const SQLQueryTab *edited = workbench_.tab(id)) {
                        document->setGeneration(edited->sqlGeneration);
                    }
                });
    }
    return document;
}

void QueryTabDocuments::followTabs()
{
    // Documents of closed tabs go once their editor has let go of them; every open tab keeps its own.
    for (auto it = documents_.begin(); it != documents_.end();) {
        if (workbench_.tab(it->first) == nullptr) {
            disconnect(it->second, nullptr, this, nullptr);
            it->second->deleteLater();
            it = documents_.erase(it);
        } else {
            followTabText(it->first);
            ++it;
        }
    }
}

void QueryTabDocuments::followTabText(const UUID &id)
{
    const SQLQueryTab *tab = workbench_.tab(id);
    const auto found = documents_.find(id);
    // A document already showing this text of the tab (its own keystroke's echo, or nothing changed) is
    // not compared again: for a long script that would cost each keystroke and each run.
    if (storing_ || tab == nullptr || found == documents_.end() || found->second->generation() == tab->sqlGeneration) {
        return;
    }
    found->second->setBytes(tab->sql, tab->sqlGeneration);
}

} // namespace vorndb
