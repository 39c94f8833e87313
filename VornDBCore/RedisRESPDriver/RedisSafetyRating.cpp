/*
 * Rates how much harm a Redis command may do, with reasons in English and Turkish. resolve finds
 * what the server's command table says of the words, judgeResolved turns that into a level and its
 * texts, and add merges the result into the assessment. rate also follows the connection's
 * transaction: a command that would only be queued gets no rating of its own, and EXEC is rated by
 * its queue. rateAlone leaves the transaction out of account, and assessLine starts from an
 * unsplit line.
 */
#include "VornDBCore/RedisRESPDriver/RedisSafetyRating.h"

#include "VornDBCore/RedisRESPDriver/RESPCodec.h"
#include "VornDBCore/RedisRESPDriver/RedisClient.h"
#include "VornKit/Text/Hex.h"

#include <algorithm>
#include <array>

namespace vorndb {
namespace {

using Level = SQLSafetyLevel;

// The command's words as shown in a reason: upper-cased, cut short, with what no display shows escaped.
std::string shownName(const std::string &argument)
{
    // The cut to 32 bytes comes before the escaping, so the result can reach 128 characters when
    // each byte becomes four. A space is escaped too, and a tab shows as \x09; a letter outside
    // ASCII shows as its escaped bytes.
    std::string shown;
    for (const char c : argument.substr(0, 32)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 'a' && byte <= 'z') {
            shown.push_back(static_cast<char>(byte - 'a' + 'A'));
        } else if (byte > 0x20 && byte < 0x7F) {
            shown.push_back(c);
        } else {
            shown += std::string("\\x") + vorn::hexDigit(byte >> 4, true) + vorn::hexDigit(byte, true);
        }
    }
    return shown;
}

// Commands the server runs at once inside a transaction instead of queueing them.
bool runsInsideTransaction(const std::string &name)
{
    // The comparison is exact, so the name must be the server's own lower-case one and not the
    // word as typed.
    static constexpr std::array<std::string_view, 6> immediate = {"exec", "discard", "multi", "watch", "quit", "reset"};
    return std::find(immediate.begin(), immediate.end(), name) != immediate.end();
}

// As it stands by default, this is the lowest level with no reason to show.
struct Judged {
    Level level = Level::safe;
    std::string en;
    std::string tr;
};

// What the server's flags, categories and key flags say the command may do; on production, what
// removes or overwrites a key is as destructive as what removes them all.
Judged judge(const RedisCommandTraits &traits, const std::string &shown, EnvironmentTag environment)
{
    // The tests below run in order and the first match decides both level and text. A test moved
    // up would hide the reasons of those after it, and a caution placed before a destructive case
    // would lower the rating.
    const bool writes = traits.hasFlag("write");
    if (traits.name == "flushdb" || traits.name == "flushall") {
        return {Level::destructive, "Contains " + shown + " command (flushes Redis database keys).",
                shown + " komutu içeriyor (Redis anahtarlarını tamamen temizler)."};
    }
    if (traits.hasFlag("admin") || traits.inCategory("@admin")) {
        return {Level::destructive,
                shown + " is an administrative command by the server's own account: it can change the server's "
                        "settings, its users or its data.",
                shown + ", sunucunun kendi tanımına göre yönetimsel bir komut: sunucunun ayarlarını, "
                        "kullanıcılarını ya da verilerini değiştirebilir."};
    }
    // Elsewhere than on production such a command goes on to the later tests: DEL, which writes
    // and removes its key, is destructive on production and otherwise ends as a caution.
    if (environment == EnvironmentTag::production && traits.removesOrOverwritesKeys()) {
        return {Level::destructive,
                shown +
                    " removes or overwrites keys or what they hold, by the server's own account of the keys it names.",
                shown + ", sunucunun anahtarlarına dair kendi tanımına göre anahtarları ya da içeriklerini siler "
                        "veya üzerine yazar."};
    }
    // A script command flagged read-only, such as EVAL_RO, is passed over here and ends as a
    // caution in a later test.
    if (traits.inCategory("@scripting") && !traits.hasFlag("readonly")) {
        return {Level::destructive,
                shown + " runs, replaces or removes server-side scripts or functions, whose bodies the line "
                        "does not show.",
                shown + " sunucu tarafındaki betikleri ya da fonksiyonları çalıştırır, değiştirir veya siler; "
                        "bunların gövdesi satırda görünmez."};
    }
    if (traits.inCategory("@dangerous") && writes) {
        return {Level::destructive,
                shown + " can replace or remove every key of a database: the server marks it dangerous and "
                        "writing.",
                shown + " bir veritabanının tüm anahtarlarını değiştirebilir ya da silebilir: sunucu onu "
                        "tehlikeli ve yazan bir komut olarak işaretliyor."};
    }
    // Only dangerous commands that do not write are left at this point, such as KEYS.
    if (traits.inCategory("@dangerous")) {
        return {Level::caution,
                shown + " is marked dangerous by the server: it may block the server or show "
                        "its settings.",
                shown + " sunucu tarafından tehlikeli olarak işaretli: sunucuyu bekletebilir ya da ayarlarını "
                        "gösterebilir."};
    }
    if (writes || traits.hasFlag("may_replicate") || traits.hasFlag("pubsub") || traits.hasFlag("module") ||
        traits.inCategory("@scripting")) {
        return {Level::caution, shown + " command may change keys or the server.",
                shown + " komutu anahtarları ya da sunucuyu değiştirebilir."};
    }
    // None of the marks tested was found, as with GET: the lowest level, which add records without
    // a reason.
    return {};
}

// For a name the server is taken not to have. That is milder than one that could not be looked up,
// about which nothing is known.
Judged unknownCommand(const std::string &shown)
{
    return {Level::caution, shown + " is not a command this server knows; it is rated as one that may change keys.",
            shown + " bu sunucunun bildiği bir komut değil; anahtarları değiştirebilecek bir komut gibi "
                    "değerlendirildi."};
}

Judged unreadCommand(const std::string &shown)
{
    return {Level::destructive,
            "What " + shown +
                " does could not be read from the server's command table, so it is rated as the "
                "worst it could do.",
            shown + " komutunun ne yaptığı sunucunun komut tablosundan okunamadı; bu yüzden yapabileceği en "
                    "kötü şey gibi değerlendirildi."};
}

// What the command table says of one command, together with the words to show for it. When state
// is known, traits is not null.
struct Resolved {
    RedisCommandLookup::State state = RedisCommandLookup::State::unread;
    const RedisCommandTraits *traits = nullptr; // the subcommand where the command has them
    // Keeps alive what traits points into, even if the client replaces its table entry in the
    // meantime.
    std::shared_ptr<const RedisCommandTraits> owner;
    std::string shown;
};

// The arguments must not be empty, as the first one is read at once. With mayAsk false, only what
// the client already holds is used and nothing is sent.
Resolved resolve(const std::vector<std::string> &arguments, RedisClient &client, bool mayAsk)
{
    Resolved resolved;
    resolved.shown = shownName(arguments.front());
    RedisCommandLookup lookup = client.lookUpCommand(arguments.front(), mayAsk);
    // Without asking, a name missing from a table that was read whole is one the server does not list.
    if (!mayAsk && lookup.state == RedisCommandLookup::State::unread && client.commandTableLoaded()) {
        lookup.state = RedisCommandLookup::State::unknown;
    }
    resolved.state = lookup.state;
    resolved.owner = std::move(lookup.traits);
    if (resolved.state != RedisCommandLookup::State::known) {
        return resolved;
    }
    resolved.traits = resolved.owner.get();
    if (!resolved.owner->subcommands.empty()) {
        // A container runs only through one of its subcommands; without a known one the server refuses.
        resolved.traits = arguments.size() >= 2 ? resolved.owner->subcommand(arguments[1]) : nullptr;
        // The second word is shown even when it names no subcommand, so the reason names what was
        // typed.
        if (arguments.size() >= 2) {
            resolved.shown += " " + shownName(arguments[1]);
        }
        // Marking it unknown keeps a null traits from ever going with a known state, which
        // judgeResolved relies on when it dereferences the pointer. CONFIG alone therefore comes
        // out as unknown.
        if (resolved.traits == nullptr) {
            resolved.state = RedisCommandLookup::State::unknown;
        }
    }
    return resolved;
}

Judged judgeResolved(const Resolved &resolved, EnvironmentTag environment)
{
    switch (resolved.state) {
    case RedisCommandLookup::State::known: return judge(*resolved.traits, resolved.shown, environment);
    case RedisCommandLookup::State::unknown: return unknownCommand(resolved.shown);
    case RedisCommandLookup::State::unread: break;
    }
    return unreadCommand(resolved.shown);
}

void add(SQLSafetyAssessment &assessment, const Judged &judged, const std::string &keyword)
{
    // The level only ever rises, so the order in which commands are added does not change it. This
    // needs the levels to be declared from mildest to worst.
    assessment.level = std::max(assessment.level, judged.level);
    // Three queued DEL commands give the same text and so one reason. Comparing the English texts
    // is enough, because both languages are added together.
    if (judged.level == Level::safe ||
        std::find(assessment.reasonsEN.begin(), assessment.reasonsEN.end(), judged.en) != assessment.reasonsEN.end()) {
        return;
    }
    assessment.reasonsEN.push_back(judged.en);
    assessment.reasonsTR.push_back(judged.tr);
    assessment.matchedKeywords.push_back(keyword);
}

void addProductionNote(SQLSafetyAssessment &assessment, EnvironmentTag environment)
{
    // Called after all reasons are in, so the note comes last. It has no keyword, which leaves the
    // reason lists one longer than the keywords.
    if (assessment.level != Level::safe && environment == EnvironmentTag::production) {
        assessment.reasonsEN.push_back("Target connection is tagged PRODUCTION — double-check before running.");
        assessment.reasonsTR.push_back(
            "Hedef bağlantı CANLI (PRODUCTION) olarak işaretli — çalıştırmadan önce doğrulayın.");
    }
}

} // namespace

// Gives one of three results: onlyQueues with an empty assessment, the queue's commands rated
// together for EXEC, or the command rated by itself.
RedisSafetyRating::Rating RedisSafetyRating::rate(const std::vector<std::string> &arguments, EnvironmentTag environment,
                                                  RedisClient &client, bool mayAsk)
{
    Rating rating;
    if (arguments.empty()) {
        return rating;
    }
    const Resolved resolved = resolve(arguments, client, mayAsk);
    // A copy of the queue, taken once so that the bundle and the rating below speak of the same
    // commands; none when no transaction is open.
    const auto queued = client.queuedCommands();
    // Stays empty for an unknown or unread command. A renamed EXEC still gives "exec" here, since
    // the name comes from the server's table.
    const std::string serverName = resolved.traits != nullptr ? resolved.traits->name : std::string();
    // An unread word is not taken as merely queued, because it could be EXEC under another name.
    // When the queue is not trusted, the command is rated as if it ran now.
    if (queued && client.queueTrusted() && resolved.state != RedisCommandLookup::State::unread &&
        !runsInsideTransaction(serverName)) {
        // Queueing runs nothing; what it queues is rated with EXEC.
        rating.onlyQueues = true;
        return rating;
    }
    SQLSafetyAssessment &assessment = rating.assessment;
    // An unread word may turn out to be EXEC, so the queue is rated for it as well.
    if (queued && (serverName == "exec" || resolved.state == RedisCommandLookup::State::unread)) {
        // What EXEC runs is the queue: each queued command as this connection was told of it.
        rating.bundle = *queued;
        for (const auto &command : *queued) {
            // resolve reads the first word, so an empty command must not reach it.
            if (!command.empty()) {
                // Not asking is needed here: with the transaction open, a question to the server
                // would itself be queued.
                const Resolved inner = resolve(command, client, false);
                add(assessment, judgeResolved(inner, environment), inner.shown);
            }
        }
        // Put in front, so the details follow it. A queue of GET, DEL and FLUSHALL off production
        // is rated safe, caution and destructive: the result is destructive, with this line
        // counting 3 commands and then a reason each for DEL and FLUSHALL.
        if (assessment.level != Level::safe && serverName == "exec") {
            const std::string count = std::to_string(queued->size());
            assessment.reasonsEN.insert(assessment.reasonsEN.begin(), "EXEC runs the " + count +
                                                                          " commands queued since MULTI, rated as "
                                                                          "the worst of them.");
            assessment.reasonsTR.insert(assessment.reasonsTR.begin(),
                                        "EXEC, MULTI'den beri kuyruğa alınan " + count +
                                            " komutu çalıştırır; en riskli olanı kadar değerlendirildi.");
            assessment.matchedKeywords.insert(assessment.matchedKeywords.begin(), resolved.shown);
        }
    }
    // EXEC adds nothing of its own, so without a queue it stays at the lowest level. An unread
    // word inside a transaction gets its own reason after those of the queue.
    if (serverName != "exec") {
        add(assessment, judgeResolved(resolved, environment), resolved.shown);
    }
    addProductionNote(assessment, environment);
    return rating;
}

// Rates what the command does when it runs, even while a transaction is open and would queue it.
SQLSafetyAssessment RedisSafetyRating::rateAlone(const std::vector<std::string> &arguments, EnvironmentTag environment,
                                                 RedisClient &client, bool mayAsk)
{
    SQLSafetyAssessment assessment;
    if (arguments.empty()) {
        return assessment;
    }
    const Resolved resolved = resolve(arguments, client, mayAsk);
    add(assessment, judgeResolved(resolved, environment), resolved.shown);
    addProductionNote(assessment, environment);
    return assessment;
}

SQLSafetyAssessment RedisSafetyRating::assessLine(std::string_view line, EnvironmentTag environment,
                                                  RedisClient &client, bool mayAsk)
{
    // Only the assessment is passed on, so a line that would merely be queued comes back at the
    // lowest level, without the onlyQueues mark that explains it.
    return rate(RESPCodec::parseCommandLine(line), environment, client, mayAsk).assessment;
}

} // namespace vorndb
