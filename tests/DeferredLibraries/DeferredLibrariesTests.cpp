#include "VornKit/Foundation/VornAppLogger.h"
#include "VornKit/Foundation/VornChecksum.h"
#include "VornKit/Localization/CharacterBreaks.h"
#include "VornKit/Text/UnicodeText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

bool libraryLoaded(const std::string &name)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool unicodeLibraryLoaded()
{
    return libraryLoaded("libicuuc.so");
}

// `call`'s result on each of eight threads started at once, so the first calls race for the library.
std::vector<std::string> onEightThreads(const std::function<std::string()> &call)
{
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::string &result : results) {
        threads.emplace_back([&result, &call] { result = call(); });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    return results;
}

} // namespace

// This program is linked as vorndb is. The library is not there until text needs it; then every call
// reaches it with its arguments whole, from several threads at once, and gives the library's own results.
TEST(DeferredICU, LoadsTheLibraryOnFirstUseAndGivesItsResults)
{
    ASSERT_FALSE(unicodeLibraryLoaded()) << "loaded at start";
    EXPECT_EQ(vorn::UnicodeText::lowercased("ASCII"), "ascii"); // needs no library
    EXPECT_FALSE(unicodeLibraryLoaded());

    for (const std::string &text : onEightThreads([] { return vorn::UnicodeText::lowercased("ÇAĞRI IŞIK"); })) {
        EXPECT_EQ(text, "çağri işik"); // the root locale's folding, not Turkish dotless rules
    }
    EXPECT_TRUE(unicodeLibraryLoaded());

    EXPECT_EQ(vorn::UnicodeText::lowercased("İSTANBUL ΣΑΣ"), "i\xCC\x87stanbul σας");
    EXPECT_EQ(vorn::UnicodeText::uppercased("istanbul çağrı straße"), "ISTANBUL ÇAĞRI STRASSE");
    EXPECT_EQ(vorn::UnicodeText::composed("e\xCC\x81 A\xCC\x8A"), "é Å");
    EXPECT_EQ(vorn::VornAppLogger::redactSecrets("user=x password=hunter2 şifre postgres://u:pw@h/db"),
              "user=x password=[REDACTED] şifre postgres://u:[REDACTED]@h/db");
    const vorn::CharacterBreaks breaks("a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "e\xCC\x81z");
    EXPECT_EQ(breaks.count(), 4U);
    EXPECT_EQ(breaks.prefix(2), "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
}

// The digest of a large cell loads the crypto library on its first call and gives its results.
TEST(DeferredCrypto, LoadsTheLibraryOnFirstUseAndGivesItsResults)
{
    ASSERT_FALSE(libraryLoaded("libcrypto.so")) << "loaded at start";
    for (const std::string &digest : onEightThreads([] { return vorn::VornChecksum::sha256Of("abc"); })) {
        EXPECT_EQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    }
    EXPECT_TRUE(libraryLoaded("libcrypto.so"));
    EXPECT_EQ(vorn::VornChecksum::sha256Of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}
