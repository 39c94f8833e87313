#pragma once

#include "VornKit/Platform/UserDefaults.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vorn {

// Remembers user-chosen files and folders across restarts, in the user defaults under one key.
// Linux has no sandbox, so a bookmark is the location's standardized absolute path: it resolves while
// something still exists there, and scoped access needs nothing opened.
class VornSecurityBookmarkStore {
public:
    // Nothing is read or written here; every operation reads the current stored value.
    VornSecurityBookmarkStore(std::string storageKey, UserDefaults &defaults);

    // Adds or replaces the bookmark of one location. Throws VornBookmarkError (changing nothing) when
    // the location cannot be looked at, as the platform refuses bookmarks of missing files.
    void saveBookmark(const std::filesystem::path &url);
    // Every stored location that still exists, sorted by path text (byte order). Entries that no
    // longer resolve are left out but stay stored.
    std::vector<std::filesystem::path> resolveAllBookmarks() const;
    // Forgets the entry stored under exactly this text; the text is not standardized.
    void removeBookmark(const std::string &path);

    // Runs `body` with the location open for scoped access and returns its result or passes on its
    // exception. Linux grants access through file permissions alone, so there is nothing to start or stop.
    template <typename Body> auto withScopedAccess(const std::filesystem::path &url, Body &&body) -> decltype(body())
    {
        static_cast<void>(url);
        return body();
    }

    // The form a location is stored under: absolute, without "." and ".." steps or a trailing separator.
    static std::string standardizedPath(const std::filesystem::path &url);

    const std::string &storageKey() const { return storageKey_; }

private:
    using BookmarkMap = std::map<std::string, std::string>; // standardized path -> bookmark data

    BookmarkMap readMap() const;
    void writeMap(const BookmarkMap &map);

    UserDefaults &defaults_;
    std::string storageKey_;
    mutable std::mutex lock_; // guards each read-change-write of the stored map
};

} // namespace vorn
