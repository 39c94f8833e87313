// The Redis browser's writes of one key: each goes through only while the key holds what the user was
// shown, and on a guarded connection only once the user confirmed it.
#include "VornDB/ViewModel/StudioRedis.h"

#include "VornDB/ViewModel/StudioWorker.h"
#include "VornDBCore/RedisRESPDriver/RedisCheckedWrite.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandRedaction.h"
#include "VornDBCore/RedisRESPDriver/RedisSafetyRating.h"

namespace vorndb {

namespace {

// The guard shows a long value's head only.
constexpr std::size_t shownCommandBytes = 2048;

std::string shownCommand(const std::vector<std::string> &command)
{
    std::string text = RedisCommandRedaction::maskedCommand(command);
    if (text.size() > shownCommandBytes) {
        std::size_t end = shownCommandBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        text.resize(end);
        text += "…";
    }
    return text;
}

struct CheckedOutcome {
    RedisCheckedWrite::Outcome outcome = RedisCheckedWrite::Outcome::written;
    std::optional<RedisKeyDetail> current;
};

} // namespace

void StudioRedis::setDetail(RedisKeyDetail detail)
{
    seenDigests_[detail.key] = detail.contentDigest;
    // The offer of a refused write is answered by any fresher look at the key.
    if (redisWriteConflict_) {
        redisWriteConflict_.reset();
    }
    selectedRedisDetail_ = std::move(detail);
}

std::optional<std::string> StudioRedis::seenDigest(const std::string &key) const
{
    const auto seen = seenDigests_.find(key);
    return seen != seenDigests_.end() ? seen->second : std::optional<std::string>(std::string());
}

void StudioRedis::saveRedisString(const std::string &key, const std::string &value,
                                  std::optional<std::int64_t> ttlSeconds, Done done)
{
    // The client adds an expiry only for a time to live of at least one second.
    std::vector<std::string> command{"SET", key, value};
    if (ttlSeconds && *ttlSeconds >= 1) {
        command.insert(command.end(), {"EX", std::to_string(*ttlSeconds)});
    }
    checkedWrite(WriteAction::save, key, std::move(command), std::move(done));
}

void StudioRedis::saveRedisString(const std::string &key, const std::string &value, KeepTTL, Done done)
{
    checkedWrite(WriteAction::save, key, {"SET", key, value, "KEEPTTL"}, std::move(done));
}

void StudioRedis::saveRedisTTL(const std::string &key, KeepTTL, Done done)
{
    checkedWrite(WriteAction::ttl, key, {}, std::move(done));
}

void StudioRedis::saveRedisTTL(const std::string &key, std::optional<std::int64_t> ttlSeconds, Done done)
{
    // As a write of the value would: an expiry below one second is none.
    checkedWrite(WriteAction::ttl, key,
                 ttlSeconds && *ttlSeconds >= 1 ? std::vector<std::string>{"EXPIRE", key, std::to_string(*ttlSeconds)}
                                                : std::vector<std::string>{"PERSIST", key},
                 std::move(done));
}

void StudioRedis::deleteRedisKey(const std::string &key, Done done)
{
    checkedWrite(WriteAction::remove, key, {"DEL", key}, std::move(done));
}

void StudioRedis::checkedWrite(WriteAction action, const std::string &key, std::vector<std::string> command, Done done)
{
    const auto active = writableRedis();
    if (!active) {
        return callDone(done);
    }
    // What the user saw when they asked, not when a confirmation comes.
    const std::optional<std::string> seen = seenDigest(key);
    if (command.empty()) {
        return sendCheckedWrite(action, key, seen, command, std::move(done));
    }
    const StudioContext::Ticket ticket = context_.ticketFor(active->profile);
    // Rated as the console rates the same command, by what the server says of it. The worker gets a copy made
    // here: the landing below takes the command, and which of the two is made first is not fixed.
    std::vector<std::string> toRate = command;
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, toRate = std::move(toRate), environment = active->profile.environment] {
            return RedisSafetyRating::rateAlone(toRate, environment, *client, true);
        },
        [this, ticket, action, key, seen, command = std::move(command),
         done = std::move(done)](WorkerOutcome<SQLSafetyAssessment> rated) mutable {
            const auto current = context_.activeRedis();
            if (!context_.isCurrent(ticket) || !current) {
                return callDone(done);
            }
            if (!rated.succeeded()) {
                context_.showFailure(rated.error);
                return callDone(done);
            }
            const DatabaseConnectionProfile &profile = current->profile;
            // Every write of a production connection asks while its setting says so, whatever the rating.
            const bool ask =
                rated.value->requiresConfirmation(profile.environment, context_.settings().confirmDestructiveOnLocal,
                                                  context_.settings().alwaysConfirmProd) ||
                (profile.environment == EnvironmentTag::production && context_.settings().alwaysConfirmProd);
            if (!ask) {
                return sendCheckedWrite(action, key, seen, command, std::move(done));
            }
            // Cancel drops the held write: nothing is sent and the editor keeps what was typed.
            neighbours_.raiseSafetyConfirmation(
                {.id = UUID::random(),
                 .title = context_.t("Safety Guard Warning", "Güvenlik Kalkanı Uyarısı"),
                 .text = shownCommand(command),
                 .assessment = std::move(*rated.value),
                 .environment = profile.environment,
                 .profileID = profile.id,
                 .proceed = [this, action, key, seen, command](Done confirmed) {
                     sendCheckedWrite(action, key, seen, command, std::move(confirmed));
                 }});
            callDone(done);
        });
}

void StudioRedis::sendCheckedWrite(WriteAction action, const std::string &key, const std::optional<std::string> &seen,
                                   const std::vector<std::string> &command, Done done)
{
    const auto active = writableRedis();
    if (!active) {
        return callDone(done);
    }
    const StudioContext::Ticket ticket = context_.ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, key, seen, command] {
            CheckedOutcome checked;
            std::vector<std::vector<std::string>> commands;
            if (!command.empty()) {
                commands.push_back(command);
            }
            checked.outcome = RedisCheckedWrite::write(*client, key, seen, commands);
            if (checked.outcome == RedisCheckedWrite::Outcome::changed) {
                // What it holds now, for the user to look at before anything is written over it.
                RedisKeyDetail now =
                    RedisCheckedWrite::inspect(*client, key, redisStringPreviewBytes, redisCollectionPageSize);
                if (now.type != "none") {
                    checked.current = std::move(now);
                }
            }
            return checked;
        },
        [this, ticket, action, key, done = std::move(done)](WorkerOutcome<CheckedOutcome> outcome) mutable {
            if (!context_.isCurrent(ticket)) {
                return callDone(done);
            }
            if (!outcome.succeeded()) {
                context_.showFailure(outcome.error);
                return callDone(done);
            }
            using Outcome = RedisCheckedWrite::Outcome;
            if (outcome.value->outcome == Outcome::transactionOpen) {
                context_.showToast(context_.t("The console has a transaction open (MULTI); run EXEC or DISCARD "
                                              "first. Nothing was written.",
                                              "Konsolda açık bir işlem (MULTI) var; önce EXEC veya DISCARD "
                                              "çalıştırın. Hiçbir şey yazılmadı."),
                                   true);
                return callDone(done);
            }
            const bool gone = !outcome.value->current;
            if (outcome.value->outcome == Outcome::written || (action == WriteAction::remove && gone)) {
                // A key to delete that is gone already is as the user wanted it.
                return action == WriteAction::remove ? afterDelete(ticket, key, std::move(done))
                                                     : afterWrite(ticket, key, std::move(done));
            }
            redisWriteConflict_ = WriteConflict{.action = action, .key = key, .current = outcome.value->current};
            emit redisChanged();
            const std::string message =
                gone ? context_.t("The key '" + key + "' no longer exists; nothing was saved.",
                                  "'" + key + "' anahtarı artık yok; hiçbir şey kaydedilmedi.")
                : action == WriteAction::remove
                    ? context_.t("The key '" + key + "' changed since you read it; nothing was deleted.",
                                 "'" + key + "' anahtarı siz okuduktan sonra değişti; hiçbir şey silinmedi.")
                    : context_.t("The key '" + key + "' changed since you read it; nothing was saved.",
                                 "'" + key + "' anahtarı siz okuduktan sonra değişti; hiçbir şey kaydedilmedi.");
            context_.showToast(message, true);
            callDone(done);
        });
}

void StudioRedis::loadConflictingValue()
{
    if (!redisWriteConflict_) {
        return;
    }
    WriteConflict conflict = std::move(*redisWriteConflict_);
    redisWriteConflict_.reset();
    if (conflict.current) {
        selectedRedisKey_ = conflict.key;
        setDetail(std::move(*conflict.current));
        rememberPagedMembers();
    } else {
        // Gone: nothing is left to show, and the list should no longer offer it.
        seenDigests_.erase(conflict.key);
        if (selectedRedisKey_ == conflict.key) {
            selectedRedisKey_.reset();
            selectedRedisDetail_.reset();
        }
        refreshRedisKeys();
    }
    emit redisChanged();
}

void StudioRedis::dismissWriteConflict()
{
    if (!redisWriteConflict_) {
        return;
    }
    // The user has now seen what the key holds: a further write may replace that, and nothing newer.
    const WriteConflict &conflict = *redisWriteConflict_;
    seenDigests_[conflict.key] = conflict.current ? conflict.current->contentDigest : std::optional<std::string>("");
    redisWriteConflict_.reset();
    emit redisChanged();
}

void StudioRedis::afterWrite(StudioContext::Ticket ticket, const std::string &key, Done done)
{
    // Each step lands only while the connection that saved is still the one shown.
    refreshRedisKeys([this, ticket, key, done = std::move(done)]() mutable {
        if (!context_.isCurrent(ticket)) {
            return callDone(done);
        }
        inspectRedisKey(key, [this, ticket, key, done = std::move(done)] {
            if (context_.isCurrent(ticket)) {
                context_.showToast(context_.t("Saved key '" + key + "'", "'" + key + "' anahtarı kaydedildi"), false);
            }
            callDone(done);
        });
    });
}

void StudioRedis::afterDelete(StudioContext::Ticket ticket, const std::string &key, Done done)
{
    seenDigests_.erase(key);
    if (selectedRedisKey_ == key) {
        selectedRedisKey_.reset();
        selectedRedisDetail_.reset();
        emit redisChanged();
    }
    // Shown whether or not the key existed.
    refreshRedisKeys([this, ticket, key, done = std::move(done)] {
        if (context_.isCurrent(ticket)) {
            context_.showToast(context_.t("Deleted key '" + key + "'", "'" + key + "' silindi"), false);
        }
        callDone(done);
    });
}

} // namespace vorndb
