#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandWord.h"
#include "VornKit/Text/ASCIICase.h"

namespace vorndb {

bool RedisClient::transactionOpen() const
{
    const std::lock_guard state(stateMutex_);
    return transaction_.has_value();
}

bool RedisClient::commandTableLoaded() const
{
    const std::lock_guard state(stateMutex_);
    return !commandTable_.empty();
}

std::optional<std::vector<std::vector<std::string>>> RedisClient::queuedCommands() const
{
    const std::lock_guard state(stateMutex_);
    return transaction_;
}

void RedisClient::noteTransaction(const std::vector<std::string> &arguments, const RESPValue &reply)
{
    if (arguments.empty()) {
        return;
    }
    const std::lock_guard state(stateMutex_);
    // The command the server runs for the word sent, as its table names it (a renamed one by its own name);
    // a word the table was not asked about is taken as typed.
    const std::string typed = vorn::ascii::lowercased(arguments.front());
    const auto known = commandTable_.find(typed);
    const std::string command =
        known == commandTable_.end() ? typed : (known->second ? known->second->name : std::string());
    const auto *simple = std::get_if<RESPValue::SimpleString>(&reply.storage());
    // Only what was sent opens or ends a transaction: a script's reply may spell QUEUED or OK as well.
    if (!transaction_) {
        if (command == "multi" && simple != nullptr && simple->text == "OK") {
            transaction_.emplace();
            queueTrusted_ = true;
        }
        return;
    }
    if (command == "exec" || command == "discard" || command == "reset") {
        transaction_.reset();
        return;
    }
    if (simple != nullptr && simple->text == "QUEUED") {
        transaction_->push_back(arguments);
        return;
    }
    // Inside a transaction the server queues every command but those that end or guard it and refuses the
    // rest; any other answer means the server ran it, and the queue is no longer known to be what runs.
    if (!std::holds_alternative<RESPValue::Error>(reply.storage())) {
        queueTrusted_ = false;
    }
}

bool RedisClient::queueTrusted() const
{
    const std::lock_guard state(stateMutex_);
    return transaction_.has_value() && queueTrusted_;
}

void RedisClient::loadCommandTable()
{
    const std::lock_guard lock(exchangeMutex_);
    if (transactionOpen()) {
        return;
    }
    const RESPValue listed = exchangeLocked({"COMMAND", "LIST"});
    std::vector<std::string> request{"COMMAND", "INFO"};
    if (const auto *names = listed.arrayValue()) {
        for (const RESPValue &name : *names) {
            if (auto text = name.stringValue()) {
                request.push_back(std::move(*text));
            }
        }
    }
    if (request.size() == 2) {
        return;
    }
    // Asked by name, each answer is of the command that name runs now, renamed or not.
    const RESPValue described = exchangeLocked(request);
    const auto *entries = described.arrayValue();
    if (entries == nullptr || entries->size() != request.size() - 2) {
        return;
    }
    const std::lock_guard state(stateMutex_);
    for (std::size_t index = 0; index < entries->size(); ++index) {
        auto traits = RedisCommandTraits::fromReply((*entries)[index]);
        commandTable_[vorn::ascii::lowercased(request[index + 2])] =
            traits ? std::make_shared<const RedisCommandTraits>(std::move(*traits)) : nullptr;
    }
}

RedisCommandLookup RedisClient::lookUpCommand(std::string_view name, bool mayAsk)
{
    // The server does not split a command's own name: "config|set" typed first is no command.
    if (name.empty() || name.find('|') != std::string_view::npos) {
        return {.state = RedisCommandLookup::State::unknown, .traits = nullptr};
    }
    const std::string key = vorn::ascii::lowercased(name);
    const auto known = [&]() -> std::optional<RedisCommandLookup> {
        const std::lock_guard state(stateMutex_);
        const auto found = commandTable_.find(key);
        if (found == commandTable_.end()) {
            return std::nullopt;
        }
        return RedisCommandLookup{.state = found->second ? RedisCommandLookup::State::known
                                                         : RedisCommandLookup::State::unknown,
                                  .traits = found->second};
    };
    if (auto cached = known()) {
        return *cached;
    }
    if (!mayAsk) {
        return {};
    }
    const std::lock_guard lock(exchangeMutex_);
    if (transactionOpen()) {
        return {}; // it would only be queued
    }
    RESPValue reply;
    try {
        reply = exchangeLocked({"COMMAND", "INFO", std::string(name)});
    } catch (...) {
        return {};
    }
    const auto *entries = reply.arrayValue();
    if (entries == nullptr || entries->size() != 1) {
        return {};
    }
    auto traits = RedisCommandTraits::fromReply(entries->front());
    if (!traits && entries->front().kind() != RESPValue::Kind::null) {
        return {};
    }
    const std::lock_guard state(stateMutex_);
    auto &kept = commandTable_[key];
    kept = traits ? std::make_shared<const RedisCommandTraits>(std::move(*traits)) : nullptr;
    return {.state = kept ? RedisCommandLookup::State::known : RedisCommandLookup::State::unknown, .traits = kept};
}

} // namespace vorndb
