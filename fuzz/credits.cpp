// libFuzzer target over what the credits account reads: the account service's JSON answers decoded
// as every record ('0' in the seeds) and the shared account token file ('1').

#include "FuzzSupport.h"

#include "VornKit/Credits/VornAppBudgetStatus.h"
#include "VornKit/Credits/VornBudgetWarning.h"
#include "VornKit/Credits/VornCreditAccountProfile.h"
#include "VornKit/Credits/VornCreditsAccountManager.h"
#include "VornKit/Credits/VornDeviceSignInStart.h"
#include "VornKit/Credits/VornGatewayAIModelsResponse.h"
#include "VornKit/Credits/VornGatewayAIProvider.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

using namespace vorn;

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// An answer is refused with the JSON library's error, or decoded into a record that is written and
// read back unchanged.
template <class Record> std::optional<Record> decoded(const nlohmann::json &json)
{
    Record record;
    try {
        record = json.get<Record>();
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
    const nlohmann::json written = record;
    require(nlohmann::json::parse(written.dump()).get<Record>() == record);
    return record;
}

void readAnswer(std::string_view bytes)
{
    const auto json = nlohmann::json::parse(bytes, nullptr, false);
    if (json.is_discarded()) {
        return;
    }
    if (const auto profile = decoded<VornCreditAccountProfile>(json)) {
        (void)profile->creditsAvailable();
        (void)profile->creditsHeld();
        const auto live = profile->updatingBalance(profile->availableUSD() / 2, std::nullopt);
        require(live.availableMicros >= 0 && live.creditUnitMicros >= 1);
    }
    if (const auto budget = decoded<VornAppBudgetStatus>(json)) {
        (void)budget->effectiveDailyRatio();
        (void)budget->effectiveMonthlyRatio();
    }
    if (const auto warning = decoded<VornBudgetWarning>(json)) {
        (void)warning->isCritical();
    }
    (void)decoded<VornDeviceSignInStart>(json);
    (void)decoded<VornGatewayAIModelsResponse>(json);
    (void)decoded<VornGatewayAIProvider>(json);
}

// Whatever the file holds, a token saved is the token read, and a cleared one is gone.
void useAccountFile(std::string_view bytes)
{
    const auto folder = fuzz::scratchFolder() / "account";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    VornCreditsAccountManager manager(folder, std::nullopt, std::string("https://gateway.example"));
    {
        std::ofstream out(manager.primaryAccountFile(), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (const auto token = manager.savedToken()) {
        require(VornCreditsAccountManager::isUsableToken(*token));
    }
    manager.saveToken("tok-1");
    require(manager.savedToken() == "tok-1");
    manager.clearLocalToken();
    require(!manager.savedToken());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        readAnswer(bytes);
    } else {
        useAccountFile(bytes);
    }
    return 0;
}
