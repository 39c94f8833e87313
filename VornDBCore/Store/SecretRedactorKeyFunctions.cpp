/*
 * Tells whether a single SQL word is the name of a function that is handed a key or password, by
 * comparing it with a fixed list and, for MySQL, two further names.
 */
#include "VornDBCore/Store/SecretRedactorParts.h"

#include <algorithm>
#include <iterator>

namespace vorndb::secrets {

// Looks at the name alone, in either case and without its arguments: "hmac" gives true in every
// dialect, "encode" only in MySQL, and PGP_PUB_ENCRYPT, whose key is public, gives false.
bool namesKeyFunction(std::string_view word, SQLDialect dialect)
{
    // Entries must be in upper case, which is what is() expects of its second argument. Names are
    // compared whole, so a variant such as PGP_SYM_ENCRYPT_BYTEA needs its own entry.
    static constexpr std::string_view functions[] = {"AES_ENCRYPT",
                                                     "AES_DECRYPT",
                                                     "DES_ENCRYPT",
                                                     "DES_DECRYPT",
                                                     "PGP_SYM_ENCRYPT",
                                                     "PGP_SYM_DECRYPT",
                                                     "PGP_SYM_ENCRYPT_BYTEA",
                                                     "PGP_SYM_DECRYPT_BYTEA",
                                                     "PGP_PUB_DECRYPT",
                                                     "PGP_PUB_DECRYPT_BYTEA",
                                                     "HMAC",
                                                     "ENCRYPT_IV",
                                                     "DECRYPT_IV",
                                                     "CRYPT",
                                                     "OLD_PASSWORD",
                                                     "ENCRYPT",
                                                     "DECRYPT"};
    // MySQL's ENCODE and DECODE take a password; elsewhere the second argument names a format.
    return std::any_of(std::begin(functions), std::end(functions),
                       [&](std::string_view upper) { return is(word, upper); }) ||
           (dialect == SQLDialect::mysql && (is(word, "ENCODE") || is(word, "DECODE")));
}

} // namespace vorndb::secrets
