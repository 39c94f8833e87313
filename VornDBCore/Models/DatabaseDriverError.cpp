/*
 * Creates driver errors and turns them into text for the user. Each factory wraps its arguments in
 * one payload struct, and the variant's active alternative then serves as the error's kind.
 * errorDescription() visits that variant to choose the wording, and what() goes through it too,
 * keeping the result inside the error object.
 */
#include "VornDBCore/Models/DatabaseDriverError.h"

#include "VornKit/Localization/VornText.h"

#include <fmt/format.h>

namespace vorndb {
namespace {

// Inherits from several lambdas and merges their call operators into one overload set, so
// std::visit picks the handler by payload type. A payload without a matching handler fails to
// compile.
template <class... Handlers> struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Lets Overloaded{...} deduce its base types from the lambdas, whose types cannot be written out.
template <class... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace

DatabaseDriverError DatabaseDriverError::invalidConfiguration(std::string message)
{
    return DatabaseDriverError(InvalidConfiguration{std::move(message)});
}
DatabaseDriverError DatabaseDriverError::binaryNotInstalled(DatabaseEngine engine, std::string binaryName,
                                                            std::string installHint)
{
    return DatabaseDriverError(BinaryNotInstalled{engine, std::move(binaryName), std::move(installHint)});
}
DatabaseDriverError DatabaseDriverError::sqliteError(std::int32_t code, std::string message)
{
    return DatabaseDriverError(SqliteError{code, std::move(message)});
}
// fieldsLine travels with the error for callers that read value(); the description shows message
// alone.
DatabaseDriverError DatabaseDriverError::queryFailed(std::string message, std::optional<std::string> fieldsLine)
{
    return DatabaseDriverError(QueryFailed{std::move(message), std::move(fieldsLine)});
}
DatabaseDriverError DatabaseDriverError::protocolError(std::string message)
{
    return DatabaseDriverError(ProtocolError{std::move(message)});
}
DatabaseDriverError DatabaseDriverError::networkError(std::string message)
{
    return DatabaseDriverError(NetworkError{std::move(message)});
}
DatabaseDriverError DatabaseDriverError::timeout(std::string message)
{
    return DatabaseDriverError(Timeout{std::move(message)});
}
DatabaseDriverError DatabaseDriverError::unsupportedOperation(std::string message)
{
    return DatabaseDriverError(UnsupportedOperation{std::move(message)});
}
DatabaseDriverError DatabaseDriverError::notConnected()
{
    return DatabaseDriverError(NotConnected{});
}
DatabaseDriverError DatabaseDriverError::readOnlyConnection()
{
    return DatabaseDriverError(ReadOnlyConnection{});
}

std::string DatabaseDriverError::errorDescription() const
{
    return errorDescription(vorn::VornLanguage::current());
}

std::string DatabaseDriverError::errorDescription(vorn::VornLanguage language) const
{
    // std::visit needs the same return type from every handler, here std::string. Messages
    // supplied by the thrower pass through untranslated; code 5 with "database is locked" gives
    // "SQLite (5): database is locked".
    return std::visit(
        Overloaded{
            [](const InvalidConfiguration &error) { return error.message; },
            [language](const BinaryNotInstalled &error) {
                const auto name = displayName(error.engine);
                // Both texts are formatted before one is chosen, so their placeholders must take
                // the same three values in an order that fits each sentence.
                return vorn::vornText(
                    fmt::format("{} CLI '{}' was not found. Install via: {}", name, error.binaryName,
                                error.installHint),
                    fmt::format("{} CLI aracı '{}' bulunamadı. Kurulum: {}", name, error.binaryName, error.installHint),
                    language);
            },
            // The SQLite and protocol prefixes are English in every language.
            [](const SqliteError &error) { return fmt::format("SQLite ({}): {}", error.code, error.message); },
            [](const QueryFailed &error) { return error.message; },
            [](const ProtocolError &error) { return "Protocol error: " + error.message; },
            [](const NetworkError &error) { return error.message; },
            [](const Timeout &error) { return error.message; },
            [](const UnsupportedOperation &error) { return error.message; },
            [language](const NotConnected &) {
                return vorn::vornText("No active database connection.", "Aktif veritabanı bağlantısı yok.", language);
            },
            [language](const ReadOnlyConnection &) {
                return vorn::vornText("This connection is set to Read-Only mode.",
                                      "Bu bağlantı Salt Okunur (Read-Only) modda.", language);
            },
        },
        case_);
}

const char *DatabaseDriverError::what() const noexcept
{
    // Building the text can throw, for example when allocation fails, and an exception leaving a
    // noexcept function would end the program. The fallback is a literal and allocates nothing.
    try {
        // Kept in a member because the returned pointer must outlive this call; a local string
        // would leave it dangling.
        whatText_ = errorDescription();
    } catch (...) {
        return "database driver error";
    }
    return whatText_.c_str();
}

} // namespace vorndb
