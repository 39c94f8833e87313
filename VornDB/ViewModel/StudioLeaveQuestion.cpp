/*
 * Puts a question between an action that would drop staged edits and the edits themselves, and
 * keeps the action's two continuations until an answer comes. The three answers take the
 * continuations out through close(); cancel and discard run one directly, while apply parks them
 * in applying_ until the commit calls back. If the commit needs a safety confirmation,
 * followCommit moves them from applying_ into the callbacks of the held action.
 */
#include "VornDB/ViewModel/StudioLeaveQuestion.h"

#include <memory>
#include <utility>

namespace vorndb {

namespace {

void run(const std::function<void()> &way)
{
    if (way) {
        way();
    }
}

} // namespace

StudioLeaveQuestion::StudioLeaveQuestion(Neighbours neighbours, QObject *parent)
    : QObject(parent), neighbours_(std::move(neighbours))
{
}

void StudioLeaveQuestion::askBeforeLeaving(Leaving leaving, std::function<void()> leave, std::function<void()> stay)
{
    if (!neighbours_.hasStaged()) {
        return run(leave);
    }
    std::optional<Ways> replaced = std::exchange(ways_, Ways{std::move(leave), std::move(stay)});
    Question asked = neighbours_.describeStaged();
    asked.leaving = leaving;
    question_ = std::move(asked);
    emit questionChanged();
    // The replaced asker is told to stay only after the new question is in place, so a callback
    // that looks at question() finds the new one.
    if (replaced) {
        run(replaced->stay);
    }
}

std::optional<StudioLeaveQuestion::Ways> StudioLeaveQuestion::close()
{
    if (!question_) {
        return std::nullopt;
    }
    // Both members are emptied before a way runs, so a way can raise a new question without this
    // one getting in its path.
    question_.reset();
    std::optional<Ways> ways = std::exchange(ways_, std::nullopt);
    emit questionChanged();
    return ways;
}

void StudioLeaveQuestion::cancel()
{
    if (const auto ways = close()) {
        run(ways->stay);
    }
}

void StudioLeaveQuestion::discard()
{
    const auto ways = close();
    if (!ways) {
        return;
    }
    neighbours_.discard();
    run(ways->leave);
}

void StudioLeaveQuestion::apply()
{
    auto ways = close();
    if (!ways) {
        return;
    }
    // The commit either runs now or raises a safety confirmation, which followCommit takes over.
    applying_ = std::move(ways);
    neighbours_.commit([this] {
        if (auto pending = std::exchange(applying_, std::nullopt)) {
            settle(*pending);
        }
    });
}

void StudioLeaveQuestion::settle(const Ways &ways) const
{
    run(neighbours_.hasStaged() ? ways.stay : ways.leave);
}

StudioSafetyGuard::HeldAction StudioLeaveQuestion::followCommit(StudioSafetyGuard::HeldAction action)
{
    if (!applying_ || !action.proceed) {
        return action;
    }
    // Whichever comes first, going on or dropping, settles the Apply once.
    auto ways = std::make_shared<std::optional<Ways>>(std::exchange(applying_, std::nullopt));
    action.proceed = [this, ways, proceed = std::move(action.proceed)](Done done) {
        proceed([this, ways, done = std::move(done)] {
            if (auto held = std::exchange(*ways, std::nullopt)) {
                settle(*held);
            }
            if (done) {
                done();
            }
        });
    };
    action.dropped = [ways, dropped = std::move(action.dropped)] {
        if (dropped) {
            dropped();
        }
        if (auto held = std::exchange(*ways, std::nullopt)) {
            run(held->stay);
        }
    };
    return action;
}

} // namespace vorndb
