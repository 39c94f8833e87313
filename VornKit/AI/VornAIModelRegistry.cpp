/*
 * Serves the model catalog from memory, fills that memory from the cache files or a shipped copy,
 * and refreshes it over HTTP. A sync takes a snapshot under the lock, releases the lock for the
 * request, and takes it again to store the result, so a slow server does not block readers.
 * Document and sync state travel as a pair, because the stored ETag lets the server answer that
 * the held document is still current. Failed requests and unusable answers leave the pair as it
 * was.
 */
#include "VornKit/AI/VornAIModelRegistry.h"

#include "VornKit/AI/CatalogTime.h"
#include "VornKit/Platform/AtomicFile.h"
#include "VornKit/Platform/HttpTransportError.h"
#include "VornKit/Platform/HttpURL.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/Platform/XdgPaths.h"
#include "VornKit/Text/UnicodeText.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace vorn {
namespace {

std::optional<std::string> readWholeFile(const std::filesystem::path &path)
{
    std::error_code error;
    // The error_code overload reports trouble as false instead of throwing, and the test keeps out
    // directories, which an ifstream can open on Linux.
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    if (stream.bad()) {
        return std::nullopt;
    }
    return std::move(bytes).str();
}

// Last resort when no shipped catalog can be read: a document without models, stamped with the
// time of the call and given a lifetime of 21600 seconds, or six hours.
VornAIModelCatalogDocument builtInFallback()
{
    return {
        .schemaVersion = 1,
        .catalogVersion = "fallback",
        .updatedAt = catalogtime::iso8601(std::chrono::system_clock::now()),
        .ttlSeconds = 21600,
        .source = VornAIModelRegistry::defaultCatalogURL,
        .providers = {},
        .models = {},
    };
}

// The catalog may only come over TLS, or from this computer: its provider addresses decide where
// the settings send a user's key.
bool mayFetchCatalogFrom(const std::string &url)
{
    const auto parsed = HttpURL::parse(url);
    return parsed && !parsed->isPlaceholder() && (parsed->scheme == "https" || parsed->isLoopback());
}

} // namespace

bool VornAIModelRegistry::hasRemoteCatalog() const
{
    return !isPlaceholderServiceURL(resolvedCatalogURL(remoteURLOverride_));
}

std::shared_ptr<VornAIModelRegistry> VornAIModelRegistry::shared()
{
    static const auto registry = std::make_shared<VornAIModelRegistry>();
    return registry;
}

// A null session or an empty clock is replaced by the default, so the other methods use both
// without checking; calling an empty std::function would throw.
VornAIModelRegistry::VornAIModelRegistry(std::optional<std::filesystem::path> cacheDirectory,
                                         std::optional<std::string> remoteURLOverride,
                                         std::shared_ptr<HttpSession> session, Clock clock,
                                         std::chrono::milliseconds catalogDeadline)
    : cacheDirectory_(cacheDirectory ? std::move(*cacheDirectory) : XdgPaths::suiteDataDirectory() / "AI"),
      remoteURLOverride_(std::move(remoteURLOverride)), session_(session ? std::move(session) : HttpSession::shared()),
      clock_(clock ? std::move(clock) : Clock(std::chrono::system_clock::now)), catalogDeadline_(catalogDeadline)
{
}

std::string VornAIModelRegistry::resolvedCatalogURL(std::optional<std::string_view> override)
{
    // The array order is the precedence. A blank entry does not end the search: an override of two
    // spaces falls through to the environment variable.
    std::optional<std::string> candidates[3];
    if (override) {
        candidates[0] = std::string(*override);
    }
    if (const char *environment = std::getenv(catalogURLEnvironmentVariable)) {
        candidates[1] = std::string(environment);
    }
    candidates[2] = UserDefaults::standard().string(catalogURLDefaultsKey);
    for (const auto &candidate : candidates) {
        if (candidate) {
            if (const std::string_view text = UnicodeText::trimmed(*candidate); !text.empty()) {
                return std::string(text);
            }
        }
    }
    return defaultCatalogURL;
}

VornAIModelRegistry::Current VornAIModelRegistry::loadCurrent()
{
    const std::lock_guard lock(mutex_);
    return loadCurrentLocked();
}

// Expects mutex_ to be held; std::mutex is not recursive, so this must not call loadCurrent. The
// first call reads the files under the lock, and others wait for it. Callers receive copies, which
// later syncs do not alter.
VornAIModelRegistry::Current VornAIModelRegistry::loadCurrentLocked()
{
    if (inMemoryDocument_ && inMemoryMeta_) {
        return {*inMemoryDocument_, *inMemoryMeta_};
    }
    std::optional<VornAIModelSyncMeta> meta;
    if (const auto bytes = readWholeFile(metaFileURL())) {
        meta = VornAIModelSyncMeta::decode(*bytes);
    }
    std::optional<VornAIModelCatalogDocument> cached;
    if (const auto bytes = readWholeFile(modelsFileURL())) {
        cached = VornAIModelCatalogDocument::decode(*bytes);
    }
    // A cached catalog without models counts as no cache. The state file is then ignored too: its
    // ETag beside the shipped document could bring a 304 that keeps the shipped copy in use.
    if (cached && !cached->models.empty()) {
        // Must run before the next line, which moves the document away.
        inMemoryMeta_ = meta ? *meta : synthesizedMeta(*cached, VornAICatalogOrigin::localCache);
        inMemoryDocument_ = std::move(cached);
    } else {
        inMemoryDocument_ = loadBundledFallback();
        inMemoryMeta_ = synthesizedMeta(*inMemoryDocument_, VornAICatalogOrigin::bundled);
    }
    return {*inMemoryDocument_, *inMemoryMeta_};
}

// With no ETag and no check time, such a state is never fresh, and a sync based on it sends no
// If-None-Match.
VornAIModelSyncMeta VornAIModelRegistry::synthesizedMeta(const VornAIModelCatalogDocument &document,
                                                         VornAICatalogOrigin origin) const
{
    return {
        .etag = std::nullopt,
        .lastSyncedAt = std::nullopt,
        .lastCheckedAt = std::nullopt,
        .sourceUrl = resolvedCatalogURL(remoteURLOverride_),
        .catalogVersion = document.catalogVersion,
        .origin = origin,
    };
}

VornAIModelCatalogDocument VornAIModelRegistry::loadBundledFallback()
{
    if (const auto resources = XdgPaths::resourceDirectory()) {
        if (const auto bytes = readWholeFile(*resources / bundledResourceName)) {
            if (auto document = VornAIModelCatalogDocument::decode(*bytes)) {
                return std::move(*document);
            }
        }
    }
    return builtInFallback();
}

bool VornAIModelRegistry::isFresh(const Current &current) const
{
    if (!current.meta.lastCheckedAt) {
        return false;
    }
    const auto checkedAt = catalogtime::parseISO8601(*current.meta.lastCheckedAt);
    if (!checkedAt) {
        return false;
    }
    // Whole seconds since the check. With a ttlSeconds of 60 the minimum of 300 applies: an age of
    // 299 is fresh, 300 is stale.
    const std::int64_t age = (std::chrono::floor<std::chrono::seconds>(clock_()) - *checkedAt).count();
    // A check stamped in the future would otherwise freeze the catalog until the clock passes it.
    return age >= 0 && age < std::max(current.document.ttlSeconds, minimumFreshSeconds);
}

VornAIModelRegistry::SyncOutcome VornAIModelRegistry::syncIfNeeded(bool force, std::stop_token stop)
{
    const Current current = loadCurrent();
    const SyncOutcome unchanged{current.document, current.meta, false};
    const std::string url = resolvedCatalogURL(remoteURLOverride_);
    if ((!force && isFresh(current)) || !mayFetchCatalogFrom(url)) {
        return unchanged;
    }

    // No redirect is followed: a hop could lead to plain HTTP elsewhere, past the rule above.
    HttpRequest request{
        .url = url, .method = "GET", .timeout = catalogTimeout, .deadline = catalogDeadline_, .followRedirects = false};
    request.headers.add("Accept", "application/json");
    request.headers.add("User-Agent", "VornKit-AICatalog/1.0");
    // A forced sync leaves the ETag out, so that the server sends the full document instead of a
    // 304.
    if (!force && current.meta.etag && !current.meta.etag->empty()) {
        request.headers.add("If-None-Match", *current.meta.etag);
    }
    // Taken before the request, so time spent downloading counts towards the document's age.
    const std::string stamp = catalogtime::iso8601(clock_());
    const auto response = fetch(request, stop);
    if (!response) {
        return unchanged;
    }

    const long status = response->head.statusCode;
    // The server confirms the held document: only the check time and source URL move on, while
    // lastSyncedAt keeps the time of the last download.
    if (status == 304) {
        VornAIModelSyncMeta meta = current.meta;
        meta.lastCheckedAt = stamp;
        meta.sourceUrl = url;
        const std::lock_guard lock(mutex_);
        persistMeta(meta);
        inMemoryMeta_ = meta;
        return {current.document, meta, false};
    }
    if (!response->head.isSuccess()) {
        return unchanged;
    }
    auto document = VornAIModelCatalogDocument::decode(response->body);
    // An empty list is refused so that it cannot displace a catalog with models. lastCheckedAt
    // stays as it was, so this attempt does not hold back the next one.
    if (!document || document->models.empty()) {
        return unchanged;
    }
    auto etag = response->head.headers.value("ETag");
    if (!etag) {
        etag = current.meta.etag;
    }
    const VornAIModelSyncMeta meta{
        .etag = std::move(etag),
        .lastSyncedAt = stamp,
        .lastCheckedAt = stamp,
        .sourceUrl = url,
        .catalogVersion = document->catalogVersion,
        .origin = VornAICatalogOrigin::remote,
    };
    const std::lock_guard lock(mutex_);
    // A state beside an older document would tag that document with the new ETag: every later
    // check would then get 304 and the stale copy would stay.
    if (persistAtomic(response->body, modelsFileURL())) {
        persistMeta(meta);
    }
    // Memory takes the new pair even when the document could not be written, so this process uses
    // the download while the files keep the older pair.
    inMemoryDocument_ = *document;
    inMemoryMeta_ = meta;
    return {std::move(*document), meta, true};
}

bool VornAIModelRegistry::persistMeta(const VornAIModelSyncMeta &meta) const
{
    return persistAtomic(meta.encoded(), metaFileURL());
}

bool VornAIModelRegistry::persistAtomic(std::string_view bytes, const std::filesystem::path &target) const
{
    try {
        AtomicFile::createDirectories(cacheDirectory_);
        AtomicFile::write(target, bytes);
        return true;
    } catch (const std::system_error &) {
        return false; // the previous file stays; a cache write is best effort
    }
}

std::optional<HttpResponse> VornAIModelRegistry::fetch(const HttpRequest &request, std::stop_token stop) const
{
    HttpResponse response;
    bool tooLarge = false;
    try {
        session_->stream(
            request, [&](const HttpResponseHead &head) { response.head = head; },
            [&](std::string_view bytes) {
                // Subtracting from the limit avoids an overflowing sum, and the stored body never
                // exceeds the limit, so the difference cannot wrap. With 8388600 bytes held, 8
                // more fit and 9 do not.
                if (bytes.size() > maximumAnswerBytes - response.body.size()) {
                    tooLarge = true;
                    return false;
                }
                response.body.append(bytes);
                return true;
            },
            stop);
    } catch (const HttpTransportError &) {
        return std::nullopt;
    }
    // A cut-off body must not pass for a whole answer, and a status still at 0 is treated as no
    // answer.
    if (tooLarge || response.head.statusCode == 0) {
        return std::nullopt;
    }
    return response;
}

} // namespace vorn
