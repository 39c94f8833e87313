#pragma once

#include "VornDB/ViewModel/StudioContext.h"
#include "VornDBCore/Models/EnvironmentTag.h"
#include "VornDBCore/Models/UUID.h"
#include "VornDBCore/SQLTools/SQLSafetyAssessment.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace vorndb {

// The Safety Guard: one risky action (a statement, a staged commit, a console line) held until the user
// confirms or cancels it. Whoever raises it hands over how to go on; the guard knows nothing of what that is.
class StudioSafetyGuard : public QObject {
    Q_OBJECT

public:
    using Done = StudioContext::Done;
    struct HeldAction {
        UUID id = UUID::random();
        std::string title{};
        std::string text{}; // what the user is shown: a statement, a commit's script, a masked console line
        SQLSafetyAssessment assessment{};
        EnvironmentTag environment = EnvironmentTag::local;
        // The connection the text was rated for: confirming on another connection is refused.
        UUID profileID{};
        // The raiser's own continuation, run once on confirmation; it calls `done` when it has finished.
        std::function<void(Done)> proceed{};
        // Run once when the action goes unrun: cancelled, replaced, or refused on another connection.
        std::function<void()> dropped{};
    };

    StudioSafetyGuard(StudioContext &context, QObject *parent);

    const std::optional<HeldAction> &held() const { return held_; }
    // A new action replaces the one held, which is dropped unrun.
    void raise(HeldAction action);
    void confirm(Done done = {});
    void cancel();

signals:
    void heldChanged();

private:
    StudioContext &context_;
    std::optional<HeldAction> held_;
};

} // namespace vorndb
