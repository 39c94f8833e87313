#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace vorn {

// A JSON-like value for tool arguments and parameter descriptions. Whole numbers are held as doubles.
class AnySendableValue {
public:
    using Array = std::vector<AnySendableValue>;
    using Object = std::map<std::string, AnySendableValue>;
    struct Null {
        bool operator==(const Null &) const = default;
    };
    using Storage = std::variant<std::string, double, bool, Array, Object, Null>;

    AnySendableValue() : storage_(Null{}) {}
    static AnySendableValue string(std::string text) { return AnySendableValue(Storage(std::move(text))); }
    static AnySendableValue number(double value) { return AnySendableValue(Storage(value)); }
    static AnySendableValue boolean(bool value) { return AnySendableValue(Storage(value)); }
    static AnySendableValue array(Array items) { return AnySendableValue(Storage(std::move(items))); }
    static AnySendableValue object(Object members) { return AnySendableValue(Storage(std::move(members))); }
    static AnySendableValue null() { return {}; }

    // JSON numbers stay numbers, 0 and 1 included; discarded values become null.
    static AnySendableValue fromFoundation(const nlohmann::json &value);
    // Numbers always come out as floating-point JSON numbers.
    nlohmann::json toFoundation() const;

    std::optional<std::string> stringValue() const;
    std::optional<bool> boolValue() const;
    std::optional<std::int64_t> intValue() const;

    const Storage &storage() const { return storage_; }
    template <class T> const T *as() const { return std::get_if<T>(&storage_); }

    bool operator==(const AnySendableValue &other) const;

private:
    explicit AnySendableValue(Storage storage) : storage_(std::move(storage)) {}
    Storage storage_;
};

using AnySendableObject = std::map<std::string, AnySendableValue>;

// Reading the wrapped JSON form failed. `codingPath` names where, as keys and indices joined by dots.
class AnySendableValueDecodingError : public std::runtime_error {
public:
    enum class Kind { typeMismatch, keyNotFound, valueNotFound };
    AnySendableValueDecodingError(Kind kind, std::string codingPath, const std::string &message)
        : std::runtime_error(message), kind_(kind), codingPath_(std::move(codingPath))
    {
    }
    Kind kind() const { return kind_; }
    const std::string &codingPath() const { return codingPath_; }

private:
    Kind kind_;
    std::string codingPath_;
};

// The coded form: {"<case>":{"_0":payload}}, {"null":{}} for null. Writing throws
// std::domain_error for a number that is not finite.
void to_json(nlohmann::json &json, const AnySendableValue &value);
void from_json(const nlohmann::json &json, AnySendableValue &value);

AnySendableObject anySendableObjectFromFoundation(const nlohmann::json &object);
nlohmann::json toFoundation(const AnySendableObject &object);

} // namespace vorn
