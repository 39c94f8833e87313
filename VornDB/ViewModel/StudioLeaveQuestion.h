#pragma once

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDB/ViewModel/StudioSafetyGuard.h"
#include "VornDBCore/Models/UUID.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vorndb {

// Staged edits are never emptied unasked: whatever would drop a non-empty staged set (another table, another
// connection, a disconnect, quitting) first asks whether to apply them, discard them or stay. The question
// holds the asker's way on and its way back; nothing else about the asker is known here.
class StudioLeaveQuestion : public QObject {
    Q_OBJECT

public:
    using Done = StudioContext::Done;
    // What leaving would do, for the question to say.
    enum class Leaving { otherTable, otherConnection, quit };
    struct Question {
        UUID id = UUID::random();
        Leaving leaving = Leaving::otherTable;
        std::size_t edits = 0;
        std::size_t inserts = 0;
        std::size_t deletes = 0;
        std::string tableName{}; // the table the edits were staged on; empty when none is shown
    };
    // What the question asks of the staged edits.
    struct Neighbours {
        std::function<Question()> describeStaged; // counts and table of the staged set, leaving unset
        std::function<bool()> hasStaged;
        std::function<void()> discard;
        std::function<void(Done)> commit; // the staged commit, through the Safety Guard when it asks
    };

    StudioLeaveQuestion(Neighbours neighbours, QObject *parent);

    const std::optional<Question> &question() const { return question_; }

    // Runs `leave` at once when nothing is staged; otherwise asks and runs `leave` once the edits are applied
    // or discarded, or `stay` when the user cancels or the commit is refused. A new question replaces one
    // that is up, which stays.
    void askBeforeLeaving(Leaving leaving, std::function<void()> leave, std::function<void()> stay = {});
    // Commits the staged edits and leaves when the commit emptied them; a refused commit stays with the edits.
    void apply();
    void discard();
    void cancel();

    // A safety confirmation of the commit an Apply started: going on follows the commit, dropping it stays.
    StudioSafetyGuard::HeldAction followCommit(StudioSafetyGuard::HeldAction action);

signals:
    void questionChanged();

private:
    struct Ways {
        std::function<void()> leave;
        std::function<void()> stay;
    };
    // Closes the question and hands back the ways it held.
    std::optional<Ways> close();
    // After the commit: leave when nothing is staged any more, else stay where the edits are.
    void settle(const Ways &ways) const;

    Neighbours neighbours_;
    std::optional<Question> question_;
    std::optional<Ways> ways_;
    // An Apply whose commit has not answered yet.
    std::optional<Ways> applying_;
};

} // namespace vorndb
