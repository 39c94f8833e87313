#include "VornDB/ViewModel/StudioRedis.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornDBCore/RedisRESPDriver/RedisCommandRedaction.h"
#include "VornDBCore/Store/SecretRedactor.h"
#include "VornKit/Text/UnicodeText.h"

#include <chrono>

namespace vorndb {

namespace {

std::string trimmed(const std::string &text)
{
    return std::string(vorn::UnicodeText::trimmed(text));
}

struct KeyScan {
    std::int64_t dbSize = 0;
    std::vector<RedisKeySummary> keys;
    std::exception_ptr scanError;
};

} // namespace

StudioRedis::StudioRedis(StudioContext &context, QObject *parent) : QObject(parent), context_(context)
{
}

std::optional<StudioContext::ActiveRedis> StudioRedis::writableRedis()
{
    auto active = context_.activeRedis();
    if (active && active->profile.readOnly) {
        context_.showToast(context_.describe(std::make_exception_ptr(DatabaseDriverError::readOnlyConnection())), true);
        return std::nullopt;
    }
    return active;
}

void StudioRedis::resetWorkspace()
{
    redisKeys_.clear();
    selectedRedisKey_.reset();
    selectedRedisDetail_.reset();
    emit redisChanged();
}

void StudioRedis::setRedisScanPattern(std::string pattern)
{
    redisScanPattern_ = std::move(pattern);
    emit redisInputChanged();
}

void StudioRedis::setRedisRawCommandInput(std::string line)
{
    redisRawCommandInput_ = std::move(line);
    emit redisInputChanged();
}

void StudioRedis::refreshRedisKeys(Done done)
{
    const auto active = context_.activeRedis();
    if (!active) {
        return callDone(done);
    }
    isLoadingRedis_ = true;
    emit redisChanged();
    const std::string pattern = trimmed(redisScanPattern_);
    const StudioContext::Ticket ticket = context_.ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, pattern] {
            KeyScan scan;
            try {
                scan.dbSize = client->dbSize();
            } catch (...) { // the count is only shown; the scan still runs
            }
            try {
                scan.keys =
                    client->scanKeySummaries(pattern.empty() ? std::nullopt : std::optional(pattern), redisScanLimit);
            } catch (...) {
                scan.scanError = std::current_exception();
            }
            return scan;
        },
        [this, ticket, done = std::move(done)](WorkerOutcome<KeyScan> outcome) mutable {
            const auto finish = [this, done = std::move(done)] {
                isLoadingRedis_ = false;
                emit redisChanged();
                callDone(done);
            };
            if (!context_.isCurrent(ticket)) {
                return finish();
            }
            if (!outcome.succeeded()) {
                context_.showToast(context_.describe(outcome.error), true);
                return finish();
            }
            redisDBSize_ = outcome.value->dbSize;
            if (outcome.value->scanError) {
                context_.showToast(context_.describe(outcome.value->scanError), true);
                return finish();
            }
            redisKeys_ = std::move(outcome.value->keys);
            emit redisChanged();
            if (selectedRedisKey_) { // the inspector shows fresh contents
                return inspectRedisKey(*selectedRedisKey_, finish);
            }
            finish();
        });
}

void StudioRedis::inspectRedisKey(const std::string &key, Done done)
{
    const auto active = context_.activeRedis();
    if (!active) {
        return callDone(done);
    }
    selectedRedisKey_ = key;
    emit redisChanged();
    const StudioContext::Ticket ticket = context_.ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand, [client = active->handle.client, key] { return client->inspectKey(key); },
        [this, ticket, done = std::move(done)](WorkerOutcome<RedisKeyDetail> outcome) {
            if (context_.isCurrent(ticket)) {
                if (outcome.succeeded()) {
                    selectedRedisDetail_ = std::move(*outcome.value);
                    emit redisChanged();
                } else {
                    context_.showToast(context_.describe(outcome.error), true);
                }
            }
            callDone(done);
        });
}

void StudioRedis::saveRedisString(const std::string &key, const std::string &value,
                                  std::optional<std::int64_t> ttlSeconds, Done done)
{
    const auto active = writableRedis();
    if (!active) {
        return callDone(done);
    }
    const StudioContext::Ticket ticket = context_.ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, key, value, ttlSeconds] {
            client->setString(key, value, ttlSeconds);
            return true;
        },
        [this, ticket, key, done = std::move(done)](WorkerOutcome<bool> outcome) mutable {
            if (!context_.isCurrent(ticket)) {
                return callDone(done);
            }
            if (!outcome.succeeded()) {
                context_.showToast(context_.describe(outcome.error), true);
                return callDone(done);
            }
            // Each step lands only while the connection that saved is still the one shown.
            refreshRedisKeys([this, ticket, key, done = std::move(done)]() mutable {
                if (!context_.isCurrent(ticket)) {
                    return callDone(done);
                }
                inspectRedisKey(key, [this, ticket, key, done = std::move(done)] {
                    if (context_.isCurrent(ticket)) {
                        context_.showToast(context_.t("Saved key '" + key + "'", "'" + key + "' anahtarı kaydedildi"),
                                           false);
                    }
                    callDone(done);
                });
            });
        });
}

void StudioRedis::deleteRedisKey(const std::string &key, Done done)
{
    const auto active = writableRedis();
    if (!active) {
        return callDone(done);
    }
    const StudioContext::Ticket ticket = context_.ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand, [client = active->handle.client, key] { return client->deleteKeys({key}); },
        [this, ticket, key, done = std::move(done)](WorkerOutcome<std::int64_t> outcome) mutable {
            if (!context_.isCurrent(ticket)) {
                return callDone(done);
            }
            if (!outcome.succeeded()) {
                context_.showToast(context_.describe(outcome.error), true);
                return callDone(done);
            }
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
        });
}

void StudioRedis::addRedisTranscriptEntry(std::string entry)
{
    redisTranscript_.push_front(std::move(entry));
    if (redisTranscript_.size() > redisTranscriptLimit) {
        redisTranscript_.pop_back();
    }
    std::size_t size = 0;
    for (const auto &kept : redisTranscript_) {
        size += kept.size();
    }
    redisRawCommandOutput_.clear();
    redisRawCommandOutput_.reserve(size);
    for (const auto &kept : redisTranscript_) {
        redisRawCommandOutput_ += kept;
    }
    emit redisChanged();
}

void StudioRedis::runRawRedisCommand(Done done)
{
    const auto active = context_.activeRedis();
    if (!active) {
        return callDone(done);
    }
    const std::string line = trimmed(redisRawCommandInput_);
    if (line.empty()) {
        return callDone(done);
    }
    // Credentials typed into the console never reach the transcript.
    const std::string echo = "> " + RedisCommandRedaction::maskedCommandLine(line) + "\n";
    const auto failed = [this, echo, line](const std::string &description) {
        addRedisTranscriptEntry(echo + "(error) " + historyMessage(description, line) + "\n\n");
    };
    if (active->profile.readOnly && !RedisClient::isReadOnlyCommand(RESPCodec::parseCommandLine(line))) {
        failed(context_.describe(std::make_exception_ptr(DatabaseDriverError::readOnlyConnection())));
        return callDone(done);
    }
    const StudioContext::Ticket ticket = context_.ticketFor(active->profile);
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, line] { return client->executeRawCommandLine(line); },
        [this, ticket, echo, failed, done = std::move(done)](WorkerOutcome<std::string> outcome) mutable {
            if (!context_.isCurrent(ticket)) {
                return callDone(done);
            }
            if (!outcome.succeeded()) { // the line stays in the input, to be corrected
                failed(context_.describe(outcome.error));
                return callDone(done);
            }
            addRedisTranscriptEntry(echo + *outcome.value + "\n\n");
            redisRawCommandInput_.clear();
            emit redisChanged();
            refreshRedisKeys(std::move(done)); // the command may have changed keys
        });
}

bool StudioRedis::isReadOnlyCommandLine(std::string_view line)
{
    return RedisClient::isReadOnlyCommand(RESPCodec::parseCommandLine(line));
}

std::string StudioRedis::historyText(const std::string &line)
{
    // Masked already in memory, where the history list shows it. A line without credentials keeps its
    // own spelling.
    const auto arguments = RESPCodec::parseCommandLine(line);
    return RedisCommandRedaction::maskedArguments(arguments) != arguments
               ? RedisCommandRedaction::maskedCommandLine(line)
               : line;
}

std::string StudioRedis::historyMessage(const std::string &message, const std::string &line)
{
    return SecretRedactor::redactRedisMessage(message, line);
}

void StudioRedis::executeCommandLine(const std::string &line, std::function<void(WorkerOutcome<QueryResult>)> land)
{
    const auto active = context_.activeRedis();
    if (!active) {
        WorkerOutcome<QueryResult> outcome;
        outcome.error = std::make_exception_ptr(DatabaseDriverError::notConnected());
        return land(std::move(outcome));
    }
    // The reply is one text: shown as a single cell of a "response" column.
    runOnWorker(
        this, active->handle.strand,
        [client = active->handle.client, line] {
            const auto start = std::chrono::steady_clock::now();
            const std::string reply = client->executeRawCommandLine(line);
            QueryResult result;
            result.columns.push_back(QueryColumn{.index = 0, .name = "response", .dataType = "TEXT"});
            result.rows.push_back(QueryRow{.id = 0, .values = {DBCellValue::text(reply)}});
            result.affectedRows = 1;
            result.executionMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            result.executedSQL = line;
            return result;
        },
        std::move(land));
}

} // namespace vorndb
