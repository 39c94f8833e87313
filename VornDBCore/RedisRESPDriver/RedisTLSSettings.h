#pragma once

#include <optional>
#include <string>

namespace vorndb {

// How a TLS connection to Redis checks the server. The server's certificate is always verified
// against the system's trust store (SSL_CERT_FILE and SSL_CERT_DIR are honoured).
struct RedisTLSSettings {
    // The name checked against the certificate and sent as SNI when it differs from the address
    // connected to, as through an SSH tunnel where the client connects to 127.0.0.1.
    std::optional<std::string> serverName{};
    // A PEM file of further certificate authorities to trust besides the system's.
    std::optional<std::string> certificateAuthorityFile{};

    bool operator==(const RedisTLSSettings &) const = default;
};

} // namespace vorndb
