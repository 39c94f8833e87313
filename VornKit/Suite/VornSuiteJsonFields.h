#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::suitejson {

// Strict readers for the records suite programs share: a key present with a value of another type
// throws nlohmann::json::exception, so the whole record is refused. The optional forms accept a missing
// key or null.
std::chrono::system_clock::time_point date(const nlohmann::json &object, const char *key);
std::int64_t int64(const nlohmann::json &object, const char *key);
std::int32_t int32(const nlohmann::json &object, const char *key);
double real(const nlohmann::json &object, const char *key);
bool flag(const nlohmann::json &object, const char *key);
std::string text(const nlohmann::json &object, const char *key);
std::vector<std::string> texts(const nlohmann::json &object, const char *key);
std::vector<std::int32_t> int32s(const nlohmann::json &object, const char *key);

bool present(const nlohmann::json &object, const char *key);
std::optional<std::int64_t> optionalInt64(const nlohmann::json &object, const char *key);
std::optional<double> optionalReal(const nlohmann::json &object, const char *key);
std::optional<bool> optionalFlag(const nlohmann::json &object, const char *key);
std::optional<std::string> optionalText(const nlohmann::json &object, const char *key);

// Throws when a real that is about to be written is not finite: such a record is not written.
double finite(double value);
std::string dateText(std::chrono::system_clock::time_point time);

// Parses an object and runs `read` on it; none for anything that is not one readable record.
template <typename Record, typename Read> std::optional<Record> decode(std::string_view bytes, Read read)
{
    try {
        const auto json = nlohmann::json::parse(bytes);
        if (!json.is_object()) {
            return std::nullopt;
        }
        return read(json);
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

// Runs `write`; none when it met a real that is not finite.
template <typename Write> std::optional<std::string> encode(Write write)
{
    try {
        nlohmann::json json = nlohmann::json::object();
        write(json);
        return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

} // namespace vorn::suitejson
