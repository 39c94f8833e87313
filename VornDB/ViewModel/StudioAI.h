#pragma once

#include "VornDB/ViewModel/SQLQueryTab.h"
#include "VornDB/ViewModel/StudioContext.h"
#include "VornDBCore/AI/VornMindSQLService.h"
#include "VornDBCore/Models/TableSchema.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn {
class VornAIModelCatalogStore;
class VornCreditsAccountStore;
} // namespace vorn

namespace vorndb {

// The workbench's AI assistant: SQL from a question, an explanation of the active tab's SQL, index advice.
class StudioAI : public QObject {
    Q_OBJECT

public:
    using Done = StudioContext::Done;
    // What the assistant asks of the table browser and the workbench.
    struct Neighbours {
        std::function<std::vector<TableSchema>()> tableSchemas;
        std::function<std::optional<SQLQueryTab>()> activeQueryTab;
        std::function<void(const UUID &tabID, const std::string &sql)> putSQLIntoTab;
    };

    StudioAI(StudioContext &context, Neighbours neighbours, QObject *parent);

    const VornMindSQLService &aiSQLService() const { return *aiSQLService_; }
    const std::string &aiPromptText() const { return aiPromptText_; }
    void setAIPromptText(std::string text);
    const std::optional<std::string> &aiResponseText() const { return aiResponseText_; }
    // What failed, in its own words, behind an answer that is a failure; empty otherwise.
    const std::string &aiResponseDetail() const { return aiResponseDetail_; }
    void setAIResponseText(std::optional<std::string> text); // the banner's close sets none
    bool isRunningAI() const { return aiRequestsInFlight_ > 0; }
    // The generated SQL goes into the tab that asked, or a new tab when that one was closed.
    void runAIGenerateSQL(Done done = {});
    void runAIExplainSQL(Done done = {});
    void runAIRecommendIndexes(Done done = {});
    // Whether the keyring holds an AI key that is not blank, read on the keyring's worker after the writes
    // queued before; `done` gets the answer on the GUI thread.
    void checkSavedAIAPIKey(std::function<void(bool)> done);
    // Stores the key in the keyring on the keyring's worker and reads it back; `done` gets, on the GUI thread,
    // whether a non-blank key is saved now. Either way a toast tells the user.
    void saveAIAPIKey(std::string key, std::function<void(bool)> done);
    // Removes the key on the keyring's worker and reads again; `done` gets whether no key is left.
    void clearAIAPIKey(std::function<void(bool)> done);

    // The credits account and the model catalog the views show: the program's shared stores unless a
    // test handed in its own before the views were built.
    vorn::VornCreditsAccountStore &creditsAccount() const;
    vorn::VornAIModelCatalogStore &modelCatalog() const;
    void useAccountStores(vorn::VornCreditsAccountStore &credits, vorn::VornAIModelCatalogStore &catalog);

signals:
    void aiChanged(); // answer and running flag
    void aiPromptTextChanged();

private:
    enum class AIAdvice { explain, recommendIndexes };
    struct Inputs;
    Inputs inputs() const;
    // The answer shown becomes the failure's sentence, its raw words the detail; the toast says it too.
    void failAIRequest(const std::exception_ptr &error);
    void runAIAdvice(AIAdvice advice, Done done);
    void endAIRequest();

    StudioContext &context_;
    Neighbours neighbours_;
    std::shared_ptr<const VornMindSQLService> aiSQLService_;
    std::string aiPromptText_;
    std::optional<std::string> aiResponseText_;
    std::string aiResponseDetail_;
    int aiRequestsInFlight_ = 0; // the running flag stays up while any request still runs
    vorn::VornCreditsAccountStore *creditsAccount_ = nullptr;
    vorn::VornAIModelCatalogStore *modelCatalog_ = nullptr;
};

} // namespace vorndb
