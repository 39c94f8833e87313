/*
 * Opens a non-blocking stream socket, wraps it in TLS when asked, and sends and receives on it
 * under a deadline. open() resolves the host, tries the addresses in order and, with TLS, runs the
 * handshake through a custom BIO over the same descriptor. After that sendAll() and receive() try
 * the operation first and wait only when the system or the TLS library says it would block. Those
 * waits end in waitFor(), which polls the socket beside the cancel descriptor. Impl holds the
 * descriptor and the TLS objects, so an exception halfway through open() releases them.
 */
#include "VornDBCore/RedisRESPDriver/RedisSocket.h"

#include "VornDBCore/Models/DatabaseDriverError.h"
#include "VornDBCore/RedisRESPDriver/RedisNameLookup.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace vorndb {
namespace {

using Clock = RedisSocket::Clock;

enum class Wait { ready, timedOut, cancelled };

std::string systemError(int error)
{
    return std::strerror(error);
}

// Waits for `events` on `fd`, the deadline or the cancel descriptor, whichever comes first.
Wait waitFor(int fd, short events, Clock::time_point deadline, int cancelFd)
{
    while (true) {
        // The time left is cut to whole milliseconds, so less than 1 ms counts as run out. It is
        // checked before polling, so a deadline already passed gives timedOut even when the socket
        // is ready.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return Wait::timedOut;
        }
        pollfd fds[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
        const int count = cancelFd >= 0 ? 2 : 1;
        // One poll lasts at most 60000 ms, which also keeps the value within int. With 61000 ms
        // left, an idle first poll returns 0 after 60000 and the loop polls again for about 1000.
        const int result = ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(std::min<long long>(left, 60000)));
        // An interrupted poll is no failure: the loop goes round with the time left worked out
        // afresh.
        if (result < 0 && errno != EINTR) {
            throw DatabaseDriverError::networkError(systemError(errno));
        }
        if (result > 0) {
            // Checked before the socket, so a cancel wins when both are ready. The descriptor is
            // not read here, so while it stays readable later waits end as cancelled too.
            if (count == 2 && (fds[1].revents & POLLIN) != 0) {
                return Wait::cancelled;
            }
            // Any event counts, including POLLERR and POLLHUP, which poll reports unasked; the
            // caller's next socket call then meets the error itself.
            if (fds[0].revents != 0) {
                return Wait::ready;
            }
        }
    }
}

using Address = ResolvedAddress;

std::vector<Address> copyAddresses(const addrinfo *list)
{
    std::vector<Address> addresses;
    for (const addrinfo *entry = list; entry != nullptr; entry = entry->ai_next) {
        Address address;
        // Copied by value, because the caller frees the list as soon as this returns.
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        address.family = entry->ai_family;
        addresses.push_back(address);
    }
    return addresses;
}

// A numeric address is taken at once; a name is looked up on the executor, within the deadline.
std::optional<std::vector<Address>> resolve(const std::string &host, std::uint16_t port, Clock::time_point deadline,
                                            int cancelFd, std::string &error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST forbids a name lookup, so this call cannot block on the network; a host name
    // simply fails here and goes on to lookUpName().
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    const std::string service = std::to_string(port);
    addrinfo *list = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) == 0) {
        auto addresses = copyAddresses(list);
        ::freeaddrinfo(list);
        return addresses;
    }
    auto answer = lookUpName(host, service, deadline, cancelFd);
    // No value makes open() throw a timeout, while an empty list with `error` filled in makes it
    // throw that text.
    if (!answer) {
        return std::nullopt;
    }
    if (answer->status != 0) {
        error = ::gai_strerror(answer->status);
        return std::vector<Address>{};
    }
    return std::move(answer->addresses);
}

bool isIPAddress(const std::string &host)
{
    // Sixteen bytes, enough for either family: inet_pton writes 4 for IPv4 and 16 for IPv6.
    in6_addr scratch{};
    return ::inet_pton(AF_INET, host.c_str(), &scratch) == 1 || ::inet_pton(AF_INET6, host.c_str(), &scratch) == 1;
}

// A socket BIO that writes with MSG_NOSIGNAL, so a peer that went away is an error and not SIGPIPE.
int bioFd(BIO *bio)
{
    // The descriptor number itself is kept in the BIO's data pointer, as open() stores it, so
    // there is nothing to allocate or free.
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

int bioWrite(BIO *bio, const char *data, std::size_t length, std::size_t *written)
{
    // A retry flag left from an earlier call would make a hard failure look like a full buffer,
    // and the caller would wait instead of throwing.
    BIO_clear_retry_flags(bio);
    const ssize_t sent = ::send(bioFd(bio), data, length, MSG_NOSIGNAL);
    if (sent >= 0) {
        *written = static_cast<std::size_t>(sent);
        return 1;
    }
    // The retry flag is what SSL_get_error turns into SSL_ERROR_WANT_WRITE, and waitForTLS() then
    // polls for POLLOUT.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        BIO_set_retry_write(bio);
    }
    return 0;
}

int bioRead(BIO *bio, char *data, std::size_t length, std::size_t *readBytes)
{
    BIO_clear_retry_flags(bio);
    const ssize_t received = ::recv(bioFd(bio), data, length, 0);
    if (received > 0) {
        *readBytes = static_cast<std::size_t>(received);
        return 1;
    }
    // Marked for retry only when nothing has arrived yet or a signal interrupted the call;
    // waitForTLS() then sees SSL_ERROR_WANT_READ.
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        BIO_set_retry_read(bio);
    }
    return 0;
}

long bioControl(BIO *, int command, long, void *)
{
    // The TLS library flushes its BIO during the handshake and takes 0 as failure. Writes go
    // straight to the socket, so there is nothing to flush and success is the right answer.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int bioCreate(BIO *bio)
{
    // OpenSSL refuses to read or write through a BIO whose init flag is not set.
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD *socketMethod()
{
    // Built once, on first use, and shared by every TLS connection; initialising a function's
    // static is thread-safe. It has no destroy callback, so freeing a BIO leaves the descriptor
    // open for Impl to close.
    static BIO_METHOD *method = [] {
        BIO_METHOD *created = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "redis socket");
        BIO_meth_set_write_ex(created, bioWrite);
        BIO_meth_set_read_ex(created, bioRead);
        BIO_meth_set_ctrl(created, bioControl);
        BIO_meth_set_create(created, bioCreate);
        return created;
    }();
    return method;
}

std::string tlsErrorText(const char *fallback)
{
    // Takes the oldest queued error and drops the rest, so that they are not blamed on a later
    // call. The queue belongs to the thread, not to one connection.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return fallback;
    }
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    const char *reason = ERR_reason_error_string(code);
    return reason != nullptr ? std::string(reason) : std::string(text);
}

} // namespace

struct RedisSocket::Impl {
    int fd = -1;
    int cancelFd = -1;
    SSL_CTX *context = nullptr;
    SSL *ssl = nullptr;

    ~Impl()
    {
        // SSL_free also frees the BIO, so the descriptor is closed last, after everything that
        // refers to it. `cancelFd` is only borrowed and is not closed here.
        if (ssl != nullptr) {
            SSL_free(ssl);
        }
        if (context != nullptr) {
            SSL_CTX_free(context);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }

    // Waits as the TLS library asks after `status`; throws on a real failure.
    Wait waitForTLS(int status, Clock::time_point deadline, const char *what)
    {
        // The library decides the direction, not the caller: a read may have to send first and a
        // write may have to receive. SSL_get_error must be asked before any other TLS call on this
        // thread.
        const int error = SSL_get_error(ssl, status);
        if (error == SSL_ERROR_WANT_READ) {
            return waitFor(fd, POLLIN, deadline, cancelFd);
        }
        if (error == SSL_ERROR_WANT_WRITE) {
            return waitFor(fd, POLLOUT, deadline, cancelFd);
        }
        if (error == SSL_ERROR_SYSCALL && errno != 0) {
            // Saved first, since clearing the queue could change errno.
            const int saved = errno;
            ERR_clear_error();
            throw DatabaseDriverError::networkError(systemError(saved));
        }
        throw DatabaseDriverError::networkError(tlsErrorText(what));
    }
};

RedisSocket::RedisSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl))
{
}
RedisSocket::~RedisSocket() = default;

std::unique_ptr<RedisSocket> RedisSocket::open(const std::string &host, std::uint16_t port, bool useTLS,
                                               const RedisTLSSettings &tls, Clock::time_point deadline, int cancelFd)
{
    const auto timedOut = [&] {
        return DatabaseDriverError::timeout("Timed out connecting to Redis at " + host + ":" + std::to_string(port));
    };
    std::string resolveError;
    const auto addresses = resolve(host, port, deadline, cancelFd, resolveError);
    if (!addresses) {
        throw timedOut();
    }
    if (addresses->empty()) {
        throw DatabaseDriverError::networkError(resolveError.empty() ? "No address for " + host : resolveError);
    }

    auto impl = std::make_unique<Impl>();
    impl->cancelFd = cancelFd;
    int lastError = ECONNREFUSED;
    for (const Address &address : *addresses) {
        // Non-blocking from the start, so that connect and all later calls return at once and the
        // waiting is left to waitFor().
        const int fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        // Handed to Impl before any wait, so a throw below closes it.
        impl->fd = fd;
        // Turns off Nagle's algorithm, which could hold back a small command until earlier data is
        // acknowledged.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int error = 0;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address.storage), address.length) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                // The deadline covers all addresses together: when it runs out on one, the rest
                // are not tried.
                const Wait wait = waitFor(fd, POLLOUT, deadline, cancelFd);
                if (wait != Wait::ready) {
                    throw timedOut();
                }
                // Writable only means that the attempt has ended. SO_ERROR replaces EINPROGRESS
                // with the outcome: 0 when connected, otherwise the error number.
                socklen_t length = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            }
        }
        if (error == 0) {
            break;
        }
        lastError = error;
        ::close(fd);
        // Keeps the destructor from closing the number again, which may by then belong to another
        // file, and tells the check after the loop that no address worked.
        impl->fd = -1;
    }
    if (impl->fd < 0) {
        throw DatabaseDriverError::networkError(systemError(lastError));
    }

    if (useTLS) {
        ERR_clear_error();
        impl->context = SSL_CTX_new(TLS_client_method());
        if (impl->context == nullptr) {
            throw DatabaseDriverError::networkError(tlsErrorText("TLS set-up failed"));
        }
        SSL_CTX_set_min_proto_version(impl->context, TLS1_2_VERSION);
        SSL_CTX_set_verify(impl->context, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_options(impl->context, SSL_OP_IGNORE_UNEXPECTED_EOF);
        // Partial writes let sendAll() advance after each record: 40000 bytes go as 16384, 16384
        // and 7232. The moving buffer mode lets a retry pass the same bytes from another address.
        SSL_CTX_set_mode(impl->context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        SSL_CTX_set_default_verify_paths(impl->context);
        // Adds to the default trust paths loaded above rather than replacing them.
        if (tls.certificateAuthorityFile &&
            SSL_CTX_load_verify_locations(impl->context, tls.certificateAuthorityFile->c_str(), nullptr) != 1) {
            throw DatabaseDriverError::networkError("Cannot read the certificate authority file " +
                                                    *tls.certificateAuthorityFile + ": " + tlsErrorText("unreadable"));
        }
        impl->ssl = SSL_new(impl->context);
        BIO *bio = BIO_new(socketMethod());
        BIO_set_data(bio, reinterpret_cast<void *>(static_cast<std::intptr_t>(impl->fd)));
        // The SSL object now owns the BIO, for both directions; it must not be freed separately.
        SSL_set_bio(impl->ssl, bio, bio);

        const std::string name = tls.serverName.value_or(host);
        // An address is matched against the certificate's IP entries and sent without SNI, which
        // carries host names only.
        if (isIPAddress(name)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(impl->ssl), name.c_str());
        } else {
            // SSL_set_tlsext_host_name without its C cast.
            SSL_ctrl(impl->ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                     const_cast<char *>(name.c_str()));
            SSL_set1_host(impl->ssl, name.c_str());
        }
        while (true) {
            // Cleared so that waitForTLS() does not report an errno left by an earlier call as
            // this one's failure.
            errno = 0;
            const int status = SSL_connect(impl->ssl);
            if (status == 1) {
                break;
            }
            // Looked at before the general error path, so the message gives the certificate's own
            // fault and the name checked. The result stays X509_V_OK until a check fails, so a
            // handshake merely waiting for data passes on.
            const long verify = SSL_get_verify_result(impl->ssl);
            if (verify != X509_V_OK) {
                ERR_clear_error();
                throw DatabaseDriverError::networkError(std::string("TLS certificate verification failed for ") + name +
                                                        ": " + X509_verify_cert_error_string(verify));
            }
            if (impl->waitForTLS(status, deadline, "TLS handshake failed") != Wait::ready) {
                throw timedOut();
            }
        }
    }
    return std::unique_ptr<RedisSocket>(new RedisSocket(std::move(impl)));
}

void RedisSocket::sendAll(std::string_view bytes, Clock::time_point deadline)
{
    const auto stop = [](Wait wait) {
        if (wait == Wait::cancelled) {
            throw DatabaseDriverError::networkError("Redis connection cancelled.");
        }
        if (wait == Wait::timedOut) {
            throw DatabaseDriverError::timeout("Redis send timed out.");
        }
    };
    // Returns only when everything has been handed over. If it throws, part of the bytes may
    // already be sent, so the stream may stop in the middle of a command.
    while (!bytes.empty()) {
        if (impl_->ssl != nullptr) {
            std::size_t written = 0;
            errno = 0;
            const int status = SSL_write_ex(impl_->ssl, bytes.data(), bytes.size(), &written);
            if (status == 1) {
                bytes.remove_prefix(written);
                continue;
            }
            // `bytes` is left as it was, because the TLS library requires a blocked write to be
            // repeated with the same data.
            stop(impl_->waitForTLS(status, deadline, "TLS write failed"));
            continue;
        }
        const ssize_t sent = ::send(impl_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            throw DatabaseDriverError::networkError(systemError(errno));
        }
        stop(waitFor(impl_->fd, POLLOUT, deadline, impl_->cancelFd));
    }
}

bool RedisSocket::receive(std::string &out, std::size_t maxBytes, Clock::time_point deadline)
{
    const auto stop = [](Wait wait) {
        if (wait == Wait::cancelled) {
            throw DatabaseDriverError::networkError("Redis connection cancelled.");
        }
        if (wait == Wait::timedOut) {
            throw DatabaseDriverError::timeout("Redis read timed out.");
        }
    };
    const std::size_t start = out.size();
    // Grown in advance so that data lands directly in `out`, after what it already holds.
    // `maxBytes` must be above zero: a plain recv of 0 bytes returns 0, which reads as the end of
    // the stream.
    out.resize(start + maxBytes);
    // Trims the unused room. With 10 bytes held, `maxBytes` 4096 and 100 received, `out` ends at
    // 110; a count of 0 leaves the 10 and returns false.
    const auto keep = [&](std::size_t count) {
        out.resize(start + count);
        return count > 0;
    };
    try {
        while (true) {
            if (impl_->ssl != nullptr) {
                std::size_t received = 0;
                errno = 0;
                const int status = SSL_read_ex(impl_->ssl, out.data() + start, maxBytes, &received);
                if (status == 1) {
                    return keep(received);
                }
                // The peer closed the TLS session properly, which is the end of the stream and not
                // an error.
                if (SSL_get_error(impl_->ssl, status) == SSL_ERROR_ZERO_RETURN) {
                    return keep(0);
                }
                stop(impl_->waitForTLS(status, deadline, "TLS read failed"));
                continue;
            }
            const ssize_t received = ::recv(impl_->fd, out.data() + start, maxBytes, 0);
            if (received >= 0) {
                return keep(static_cast<std::size_t>(received));
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                throw DatabaseDriverError::networkError(systemError(errno));
            }
            stop(waitFor(impl_->fd, POLLIN, deadline, impl_->cancelFd));
        }
    } catch (...) {
        // On a timeout, cancel or failure the caller gets `out` back at its old length, without
        // the padding.
        out.resize(start);
        throw;
    }
}

bool RedisSocket::hasUnreadData()
{
    if (impl_->ssl == nullptr) {
        char byte = 0;
        // MSG_PEEK leaves the byte in place, so on a plain connection a later receive() still gets
        // it.
        return ::recv(impl_->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }
    // Bytes already decrypted inside the TLS library do not show up in poll, so they are asked for
    // first.
    if (SSL_pending(impl_->ssl) > 0) {
        return true;
    }
    pollfd readable{impl_->fd, POLLIN, 0};
    if (::poll(&readable, 1, 0) <= 0) {
        return false;
    }
    // What waits may be TLS's own messages, such as session tickets, which carry no data.
    char byte = 0;
    std::size_t count = 0;
    errno = 0;
    // Takes one byte out of the stream for good. After true on a TLS connection, the next
    // receive() may start one byte late, so the replies can no longer be relied on to line up.
    const bool data = SSL_read_ex(impl_->ssl, &byte, 1, &count) == 1;
    // A read that found no data may have queued an error, which must not surface in the thread's
    // next TLS call.
    ERR_clear_error();
    return data;
}

} // namespace vorndb
