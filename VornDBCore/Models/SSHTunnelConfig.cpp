#include "VornDBCore/Models/SSHTunnelConfig.h"

#include "VornDBCore/Models/ModelJSON.h"
#include "VornKit/Text/UnicodeText.h"

namespace vorndb {

std::string SSHTunnelConfig::summary() const
{
    if (!isEnabled || vorn::UnicodeText::trimmed(sshHost).empty()) {
        return {};
    }
    const std::string user = sshUser.empty() ? std::string() : sshUser + "@";
    return user + sshHost + ":" + std::to_string(sshPort);
}

void to_json(nlohmann::json &json, const SSHTunnelConfig &tunnel)
{
    json = nlohmann::json::object();
    json["isEnabled"] = tunnel.isEnabled;
    json["sshHost"] = tunnel.sshHost;
    json["sshPort"] = tunnel.sshPort;
    json["sshUser"] = tunnel.sshUser;
    modeljson::putOptional(json, "identityFilePath", tunnel.identityFilePath);
    modeljson::putOptional(json, "passphraseKeyID", tunnel.passphraseKeyID);
}

void from_json(const nlohmann::json &json, SSHTunnelConfig &tunnel)
{
    using namespace modeljson;
    tunnel = SSHTunnelConfig{
        .isEnabled = required<bool>(json, "isEnabled"),
        .sshHost = required<std::string>(json, "sshHost"),
        .sshPort = required<std::int64_t>(json, "sshPort"),
        .sshUser = required<std::string>(json, "sshUser"),
        .identityFilePath = optional<std::string>(json, "identityFilePath"),
        .passphraseKeyID = optional<std::string>(json, "passphraseKeyID"),
    };
}

} // namespace vorndb
