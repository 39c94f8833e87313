/*
 * Trims, changes case and composes UTF-8 text, using ICU where ASCII rules are not enough. The
 * case and composing methods test the whole text with isASCII first, while trimming decides
 * character by character from both ends. Trimming and the two-argument composed return views, so
 * the caller must keep the text, and the storage if given, alive and unchanged while using the
 * result.
 */
#include "VornKit/Text/UnicodeText.h"

#include "VornKit/Text/ASCIICase.h"

#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace vorn {
namespace {

bool isASCIISpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The instance is looked up once, on first use, and a failed lookup is remembered as null rather
// than tried again. ICU owns the object, so nothing here deletes it.
const icu::Normalizer2 *nfcNormalizer()
{
    static const icu::Normalizer2 *const normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2 *instance = icu::Normalizer2::getNFCInstance(status);
        return U_SUCCESS(status) ? instance : nullptr;
    }();
    return normalizer;
}

} // namespace

bool UnicodeText::isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string_view UnicodeText::trimmed(std::string_view text)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        if (bytes[start] < 0x80) {
            if (!isASCIISpace(bytes[start])) {
                break;
            }
            ++start;
            continue;
        }
        std::int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        // U8_NEXT gives a negative c for ill-formed bytes, so broken input ends the trimming and
        // stays in the result.
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        if (bytes[end - 1] < 0x80) {
            if (!isASCIISpace(bytes[end - 1])) {
                break;
            }
            --end;
            continue;
        }
        // Back up over continuation bytes, then decode forward: the sequence must end exactly at `end`.
        std::int32_t previous = end - 1;
        // Stopping at start keeps the scan out of the part already trimmed, and four bytes is the
        // longest UTF-8 sequence.
        while (previous > start && end - previous < 4 && (bytes[previous] & 0xC0) == 0x80) {
            --previous;
        }
        std::int32_t next = previous;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        // For E2 80 A8 80 the scan backs up to E2 and decodes U+2028, but that ends one byte
        // before end, so the stray 80 is kept and trimming stops.
        if (next != end || c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string UnicodeText::lowercased(std::string_view text)
{
    if (isASCII(text)) {
        return ascii::lowercased(text);
    }
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string lower;
    unicode.toUTF8String(lower);
    return lower;
}

std::string UnicodeText::uppercased(std::string_view text)
{
    if (isASCII(text)) {
        return ascii::uppercased(text);
    }
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.toUpper(icu::Locale::getRoot());
    std::string upper;
    unicode.toUTF8String(upper);
    return upper;
}

bool UnicodeText::equalsIgnoringCase(std::string_view text, std::string_view other)
{
    // Nothing is composed here, so é as one code point and e with a combining accent still count
    // as different.
    return lowercased(text) == lowercased(other);
}

std::string_view UnicodeText::composed(std::string_view text, std::string &storage)
{
    if (isASCII(text)) {
        return text;
    }
    const icu::Normalizer2 *normalizer = nfcNormalizer();
    if (normalizer == nullptr) {
        return text;
    }
    const icu::StringPiece piece(text.data(), static_cast<std::int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    if (normalizer->isNormalizedUTF8(piece, status) || U_FAILURE(status)) {
        return text;
    }
    // The sink appends, so old contents would otherwise lead the result. For the same reason text
    // must not be a view into storage: it is read only after this clear.
    storage.clear();
    icu::StringByteSink<std::string> sink(&storage);
    status = U_ZERO_ERROR;
    normalizer->normalizeUTF8(0, piece, sink, nullptr, status);
    return U_SUCCESS(status) ? std::string_view(storage) : text;
}

std::string UnicodeText::composed(std::string_view text)
{
    std::string storage;
    const std::string_view result = composed(text, storage);
    // The pointers match only when storage was filled, and then it can be moved out; otherwise the
    // view is of the caller's text and has to be copied.
    return result.data() == storage.data() ? std::move(storage) : std::string(result);
}

} // namespace vorn
