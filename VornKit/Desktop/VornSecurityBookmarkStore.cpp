#include "VornKit/Desktop/VornSecurityBookmarkStore.h"

#include "VornKit/Desktop/VornBookmarkError.h"
#include "VornKit/Text/Utf8.h"

#include <algorithm>

namespace vorn {

VornSecurityBookmarkStore::VornSecurityBookmarkStore(std::string storageKey, UserDefaults &defaults)
    : defaults_(defaults), storageKey_(std::move(storageKey))
{
}

std::string VornSecurityBookmarkStore::standardizedPath(const std::filesystem::path &url)
{
    std::string path = std::filesystem::absolute(url).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

void VornSecurityBookmarkStore::saveBookmark(const std::filesystem::path &url)
{
    // The bookmark is made first, so a refused one leaves the stored map as it was.
    const std::string path = standardizedPath(url);
    std::error_code error;
    static_cast<void>(std::filesystem::status(path, error));
    if (error) {
        throw VornBookmarkError(path, error);
    }
    // The defaults file is JSON text, which cannot hold a file name that is not UTF-8.
    if (!utf8::isValid(path)) {
        throw VornBookmarkError(path, std::make_error_code(std::errc::illegal_byte_sequence));
    }
    std::lock_guard guard(lock_);
    BookmarkMap map = readMap();
    map[path] = path;
    writeMap(map);
}

std::vector<std::filesystem::path> VornSecurityBookmarkStore::resolveAllBookmarks() const
{
    BookmarkMap map;
    {
        std::lock_guard guard(lock_);
        map = readMap();
    }
    std::vector<std::string> resolved;
    for (const auto &[path, bookmark] : map) {
        std::error_code error;
        if (std::filesystem::exists(bookmark, error)) {
            resolved.push_back(bookmark);
        }
    }
    std::sort(resolved.begin(), resolved.end());
    return {resolved.begin(), resolved.end()};
}

void VornSecurityBookmarkStore::removeBookmark(const std::string &path)
{
    std::lock_guard guard(lock_);
    BookmarkMap map = readMap();
    map.erase(path);
    writeMap(map);
}

VornSecurityBookmarkStore::BookmarkMap VornSecurityBookmarkStore::readMap() const
{
    const auto stored = defaults_.value(storageKey_);
    if (!stored || !stored->is_object()) {
        return {};
    }
    BookmarkMap map;
    for (const auto &[path, bookmark] : stored->items()) {
        if (!bookmark.is_string()) {
            return {};
        }
        map.emplace(path, bookmark.get<std::string>());
    }
    return map;
}

// A stored value that does not read as a map is replaced: the key belongs to this store.
void VornSecurityBookmarkStore::writeMap(const BookmarkMap &map)
{
    defaults_.set(storageKey_, nlohmann::json(map));
}

} // namespace vorn
