/*
 * Turns one entry of a COMMAND INFO reply into traits and answers questions about them. fromReply
 * reads the entry's fields by position, has the helpers flatten the nested lists into lower-case
 * words, and calls itself for the subcommands, so a container holds its whole tree by value. The
 * queries compare whole words exactly, which works only because the words were lowered on the way
 * in: hasFlag and inCategory need lower-case text from the caller, while subcommand lowers its
 * word itself.
 */
#include "VornDBCore/RedisRESPDriver/RedisCommandTraits.h"

#include "VornKit/Text/ASCIICase.h"

#include <algorithm>

namespace vorndb {
namespace {

// A value that is not an array gives an empty list and an item without text is skipped, so an odd
// field reads as no words instead of failing the entry.
std::vector<std::string> lowerWords(const RESPValue &list)
{
    std::vector<std::string> words;
    if (const auto *items = list.arrayValue()) {
        for (const RESPValue &item : *items) {
            if (auto text = item.stringValue()) {
                words.push_back(vorn::ascii::lowercased(*text));
            }
        }
    }
    return words;
}

// The flags COMMAND INFO gives for each key a command names: RESP2 as a flat list of names and values, RESP3
// as a map.
std::vector<std::string> keyFlagsOf(const RESPValue &keys)
{
    // The flags of all keys end up in one list, so it cannot tell which key a flag belongs to, and
    // the same flag may stand in it twice.
    std::vector<std::string> flags;
    const auto *list = keys.arrayValue();
    if (list == nullptr) {
        return flags;
    }
    const auto take = [&](const RESPValue &name, const RESPValue &value) {
        if (name.stringValue() == "flags") {
            for (std::string &flag : lowerWords(value)) {
                flags.push_back(std::move(flag));
            }
        }
    };
    for (const RESPValue &key : *list) {
        if (const auto *pairs = key.arrayValue()) {
            // The bound leaves out a last name without a value: of five items, only the pairs 0-1
            // and 2-3 are read.
            for (std::size_t index = 0; index + 1 < pairs->size(); index += 2) {
                take((*pairs)[index], (*pairs)[index + 1]);
            }
        } else if (const auto *entries = std::get_if<RESPValue::Map>(&key.storage())) {
            for (const RESPMapEntry &entry : *entries) {
                take(entry.key, entry.value);
            }
        }
    }
    return flags;
}

} // namespace

bool RedisCommandTraits::removesOrOverwritesKeys() const
{
    return std::any_of(keyFlags.begin(), keyFlags.end(), [](const std::string &flag) {
        return flag == "rm" || flag == "ow" || flag == "delete" || flag == "update";
    });
}

bool RedisCommandTraits::hasFlag(std::string_view flag) const
{
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

bool RedisCommandTraits::inCategory(std::string_view category) const
{
    return std::find(categories.begin(), categories.end(), category) != categories.end();
}

const RedisCommandTraits *RedisCommandTraits::subcommand(std::string_view word) const
{
    // Subcommands are stored under their full name, so "SET" asked of "config" is looked for as
    // "config|set". The pointer returned leads into this object's own vector and is valid only as
    // long as that is.
    const std::string wanted = name + "|" + vorn::ascii::lowercased(word);
    const auto found = std::find_if(subcommands.begin(), subcommands.end(),
                                    [&](const RedisCommandTraits &sub) { return sub.name == wanted; });
    return found == subcommands.end() ? nullptr : &*found;
}

std::optional<RedisCommandTraits> RedisCommandTraits::fromReply(const RESPValue &entry)
{
    // name, arity, flags, first key, last key, step, ACL categories, tips, key specs, subcommands
    const auto *fields = entry.arrayValue();
    // Field 6, the categories, is the last one required. Key specs (8) and subcommands (9) are
    // read only when present, so an entry of seven fields gives traits without either.
    if (fields == nullptr || fields->size() < 7) {
        return std::nullopt;
    }
    const auto name = (*fields)[0].stringValue();
    if (!name || name->empty()) {
        return std::nullopt;
    }
    RedisCommandTraits traits{.name = vorn::ascii::lowercased(*name),
                              .flags = lowerWords((*fields)[2]),
                              .categories = lowerWords((*fields)[6]),
                              .keyFlags = fields->size() > 8 ? keyFlagsOf((*fields)[8]) : std::vector<std::string>{},
                              .subcommands = {}};
    if (fields->size() > 9) {
        if (const auto *subs = (*fields)[9].arrayValue()) {
            for (const RESPValue &sub : *subs) {
                // A subcommand that cannot be read is left out and the container is kept; asking
                // for it later gives null.
                if (auto read = fromReply(sub)) {
                    traits.subcommands.push_back(std::move(*read));
                }
            }
        }
    }
    return traits;
}

} // namespace vorndb
