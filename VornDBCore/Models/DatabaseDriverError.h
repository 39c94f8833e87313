#pragma once

#include "VornDBCore/Models/DatabaseEngine.h"
#include "VornKit/Localization/VornLanguage.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>

namespace vorndb {

// The one error every database driver throws. A tagged value of ten cases; `what()` and
// `errorDescription()` give the user-facing text, in the interface language current when read.
class DatabaseDriverError : public std::exception {
public:
    enum class Kind : std::uint8_t {
        invalidConfiguration,
        binaryNotInstalled,
        sqliteError,
        queryFailed,
        protocolError,
        networkError,
        timeout,
        unsupportedOperation,
        notConnected,
        readOnlyConnection,
    };

    struct InvalidConfiguration {
        std::string message;
        bool operator==(const InvalidConfiguration &) const = default;
    };
    struct BinaryNotInstalled {
        DatabaseEngine engine;
        std::string binaryName;
        std::string installHint;
        bool operator==(const BinaryNotInstalled &) const = default;
    };
    struct SqliteError {
        std::int32_t code;
        std::string message;
        bool operator==(const SqliteError &) const = default;
    };
    struct QueryFailed {
        std::string message;
        // The error as kept beside its statement, read from the error's own fields (kind, code, the first
        // line of its message) where the client hands them over apart from its output stream, so that no
        // notice printed before it can pass for it; unset where the message is all there is.
        std::optional<std::string> fieldsLine = std::nullopt;
        bool operator==(const QueryFailed &) const = default;
    };
    struct ProtocolError {
        std::string message;
        bool operator==(const ProtocolError &) const = default;
    };
    struct NetworkError {
        std::string message;
        bool operator==(const NetworkError &) const = default;
    };
    struct Timeout {
        std::string message;
        bool operator==(const Timeout &) const = default;
    };
    struct UnsupportedOperation {
        std::string message;
        bool operator==(const UnsupportedOperation &) const = default;
    };
    struct NotConnected {
        bool operator==(const NotConnected &) const = default;
    };
    struct ReadOnlyConnection {
        bool operator==(const ReadOnlyConnection &) const = default;
    };

    // Alternatives in Kind order.
    using Case = std::variant<InvalidConfiguration, BinaryNotInstalled, SqliteError, QueryFailed, ProtocolError,
                              NetworkError, Timeout, UnsupportedOperation, NotConnected, ReadOnlyConnection>;

    explicit DatabaseDriverError(Case value) : case_(std::move(value)) {}

    static DatabaseDriverError invalidConfiguration(std::string message);
    static DatabaseDriverError binaryNotInstalled(DatabaseEngine engine, std::string binaryName,
                                                  std::string installHint);
    static DatabaseDriverError sqliteError(std::int32_t code, std::string message);
    static DatabaseDriverError queryFailed(std::string message, std::optional<std::string> fieldsLine = std::nullopt);
    static DatabaseDriverError protocolError(std::string message);
    static DatabaseDriverError networkError(std::string message);
    static DatabaseDriverError timeout(std::string message);
    static DatabaseDriverError unsupportedOperation(std::string message);
    static DatabaseDriverError notConnected();
    static DatabaseDriverError readOnlyConnection();

    Kind kind() const { return static_cast<Kind>(case_.index()); }
    const Case &value() const { return case_; }

    std::string errorDescription() const;
    std::string errorDescription(vorn::VornLanguage language) const;
    // The description in the current language. The pointer stays valid until the next call.
    const char *what() const noexcept override;

    // Same case and equal payloads.
    bool operator==(const DatabaseDriverError &other) const { return case_ == other.case_; }

private:
    Case case_;
    mutable std::string whatText_;
};

} // namespace vorndb
