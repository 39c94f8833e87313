/*
 * Turns a caught exception into a sentence for the user plus the raw words behind it.
 * FailureDescription::of rethrows the exception to find its type and hands driver, process,
 * transport and AI errors to one helper each. A helper either pairs a sentence of ours with the
 * raw text as detail, or returns a text that stands alone with an empty detail. ofConnect builds
 * on of() and uses that empty detail, together with isForeignText, to decide whether the text
 * stays in the summary or moves below it.
 */
#include "VornDB/ViewModel/FailureDescription.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornKit/AI/VornAIClientError.h"
#include "VornKit/Credits/VornCreditsError.h"
#include "VornKit/Foundation/VornKeychainStore.h"
#include "VornKit/Foundation/VornProcessError.h"
#include "VornKit/Localization/VornText.h"
#include "VornKit/Platform/HttpTransportError.h"
#include "VornKit/Text/UnicodeText.h"

#include <system_error>

namespace vorndb {
namespace {

using vorn::VornLanguage;
using vorn::vornText;

// The trimmed text is copied into a string of its own, so the result may outlive the exception it
// came from. Raw text that trims to nothing leaves the detail empty, and joined() then shows the
// summary alone.
FailureDescription behind(std::string summary, std::string_view raw)
{
    return {std::move(summary), std::string(vorn::UnicodeText::trimmed(raw))};
}

FailureDescription ofDriver(const DatabaseDriverError &error, VornLanguage language)
{
    using Kind = DatabaseDriverError::Kind;
    // Taken before the switch because the protocol and configuration cases use it as detail, and
    // the kinds that break out use it as the whole summary.
    const std::string raw = error.errorDescription(language);
    switch (error.kind()) {
    case Kind::networkError:
        // The detail is the bare message held in the error's value, not errorDescription().
        // std::get throws std::bad_variant_access if kind() and the held alternative ever
        // disagree, so the two must stay in step; the timeout case relies on the same.
        return behind(vornText("The connection to the server could not be made or was lost.",
                               "Sunucu bağlantısı kurulamadı ya da koptu.", language),
                      std::get<DatabaseDriverError::NetworkError>(error.value()).message);
    case Kind::timeout:
        return behind(vornText("The server did not answer in time.", "Sunucu zamanında yanıt vermedi.", language),
                      std::get<DatabaseDriverError::Timeout>(error.value()).message);
    case Kind::protocolError:
        return behind(vornText("The server's answer could not be read.", "Sunucunun yanıtı okunamadı.", language), raw);
    case Kind::invalidConfiguration:
        return behind(
            vornText("The connection's settings cannot be used.", "Bağlantı ayarları kullanılamıyor.", language), raw);
    // These kinds leave the switch and return raw with no detail. A kind whose text comes from a
    // server or library must also be listed in isForeignText, or ofConnect will keep its words in
    // the summary.
    case Kind::binaryNotInstalled:
    case Kind::notConnected:
    case Kind::readOnlyConnection:
    case Kind::sqliteError:
    case Kind::queryFailed:
    case Kind::unsupportedOperation: break;
    }
    // Our own two-language texts, and the database's own words, which no sentence of ours would improve.
    return {raw, {}};
}

FailureDescription ofProcess(const vorn::VornProcessError &error, VornLanguage language)
{
    // Only a non-zero exit has program output to show: exit code 2 gives "The program ended with
    // an error (exit code 2)." with the program's stderr as detail.
    if (const auto *exit = std::get_if<vorn::VornProcessError::NonZeroExit>(&error.value())) {
        return behind(vornText("The program ended with an error (exit code " + std::to_string(exit->code) + ").",
                               "Program bir hatayla sonlandı (çıkış kodu " + std::to_string(exit->code) + ").",
                               language),
                      exit->stderr);
    }
    return {error.description(language), {}};
}

FailureDescription ofTransport(const vorn::HttpTransportError &error, VornLanguage language)
{
    switch (error.kind()) {
    // A cancelled request carries no detail, unlike the other two kinds, which keep what().
    case vorn::HttpTransportError::Kind::cancelled: return {vornText("Cancelled.", "İptal edildi.", language), {}};
    case vorn::HttpTransportError::Kind::timedOut:
        return behind(vornText("The service did not answer in time.", "Hizmet zamanında yanıt vermedi.", language),
                      error.what());
    case vorn::HttpTransportError::Kind::failed: break;
    }
    return behind(vornText("The service could not be reached. Check that it is running and that its address is right.",
                           "Hizmete ulaşılamadı. Çalıştığını ve adresinin doğru olduğunu denetleyin.", language),
                  error.what());
}

FailureDescription ofAI(const vorn::VornAIClientError &error, VornLanguage language)
{
    // A provider's HTTP answer is split into our sentence and its message: status 429 gives "The
    // AI provider refused the request (HTTP 429)." Other AI errors stand alone in their localized
    // text.
    if (const auto *http = std::get_if<vorn::VornAIClientError::HttpError>(&error.value())) {
        const std::string status = std::to_string(http->statusCode);
        return behind(vornText("The AI provider refused the request (HTTP " + status + ").",
                               "AI sağlayıcısı isteği reddetti (HTTP " + status + ").", language),
                      http->message);
    }
    return {error.localizedDescription(language), {}};
}

// Whether the description of `error` is the words of a server, client or library rather than ours.
bool isForeignText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseDriverError &driverError) {
        using Kind = DatabaseDriverError::Kind;
        const Kind kind = driverError.kind();
        // Of the six driver kinds that ofDriver returns without detail, these three count as
        // foreign words. The other three, such as notConnected, read as our own sentences and stay
        // in the summary.
        return kind == Kind::queryFailed || kind == Kind::sqliteError || kind == Kind::unsupportedOperation;
    } catch (const vorn::VornAIClientError &) {
        // False here and for the next two types makes ofConnect append their text to its lead
        // sentence instead of moving it to the detail.
        return false;
    } catch (const vorn::VornCreditsError &) {
        return false;
    } catch (const vorn::VornProcessError &) {
        return false;
    } catch (const std::exception &) {
        return true;
    } catch (...) {
        // For something that is not a std::exception, of() supplies our own "Unknown error", so
        // the text is not foreign.
        return false;
    }
}

} // namespace

FailureDescription FailureDescription::of(const std::exception_ptr &error, VornLanguage language)
{
    // The pointer must hold an exception, since rethrowing a null one is undefined. Handlers are
    // tried from top to bottom: std::system_error derives from std::exception, so the general
    // handler has to stay below it and the other specific ones.
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseDriverError &driverError) {
        return ofDriver(driverError, language);
    } catch (const vorn::VornAIClientError &aiError) {
        return ofAI(aiError, language);
    } catch (const vorn::VornCreditsError &creditsError) {
        return {creditsError.errorDescription(language), {}};
    } catch (const vorn::HttpTransportError &transportError) {
        return ofTransport(transportError, language);
    } catch (const vorn::VornKeychainError &keychainError) {
        return behind(vornText("The keyring could not be used.", "Anahtarlık kullanılamadı.", language),
                      keychainError.what());
    } catch (const vorn::VornProcessError &processError) {
        return ofProcess(processError, language);
    } catch (const std::system_error &systemError) {
        return behind(vornText("The system refused the operation.", "Sistem işlemi gerçekleştiremedi.", language),
                      systemError.what());
    } catch (const std::exception &other) {
        // what() becomes the summary with an empty detail, which is the shape ofConnect looks for
        // when it moves foreign text below its own sentence.
        return {other.what(), {}};
    } catch (...) {
        return {vornText("Unknown error", "Bilinmeyen hata", language), {}};
    }
}

FailureDescription FailureDescription::ofConnect(const std::exception_ptr &error, const std::string &connectionName,
                                                 VornLanguage language)
{
    FailureDescription described = of(error, language);
    const std::string lead =
        vornText("Could not connect to " + connectionName + ".", connectionName + " bağlantısı kurulamadı.", language);
    // Both tests are needed. A timeout whose message is blank also has an empty detail, but its
    // summary is our sentence and must stay there. For a connection named "shop", a queryFailed
    // text becomes the detail under "Could not connect to shop.", while a timeout reads "Could not
    // connect to shop. The server did not answer in time."
    if (described.detail.empty() && isForeignText(error)) {
        // A bare message of a server or client: it becomes the detail under our sentence.
        return {lead, std::move(described.summary)};
    }
    return {lead + " " + described.summary, std::move(described.detail)};
}

} // namespace vorndb
