#pragma once

// Pieces the SecretRedactor sources share; not for other callers.

#include "VornDBCore/SQLTools/SQLDialect.h"
#include "VornDBCore/SQLTools/SQLScanner.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorndb::secrets {

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// ASCII letters compared without regard to case, as engines match keywords; `upper` is upper case.
bool is(std::string_view word, std::string_view upper);

// Whether a word names a secret (SecretNames::meansSecret): PASSWORD, MASTER_PASSWORD,
// s3_secret_access_key, client_secret, hf_token.
bool namesSecret(std::string_view word);

// Whether the key of a key=value pair (a connection string's PWD, AccountKey or SharedAccessSignature, a
// URL query's sig or sas_token, an environment variable's PGPASSWORD) or an option or header name of a
// command line (--password, --api-key, Authorization, SSHPASS) names a secret.
bool keyNamesSecret(std::string_view key);

// Whether a text holds a key=value pair whose key names a secret.
bool holdsSecretPair(std::string_view text);

// Whether a command line (COPY ... PROGRAM, a server's *_command setting) passes a credential: an option
// or header that names a secret, -pSECRET, -p with a value that is no port, -u or --user with
// user:password, a secret's variable set for the command, a URL with a password.
bool commandCarriesCredentials(std::string_view command);

// The text with every span replaced by the marker; overlapping and touching spans become one marker.
std::string replaced(std::string_view text, std::vector<Span> spans);

// What the readings of a dialect find in a text: whether any reading shows a sign of a secret
// (`setsPassword`), and then the spans to replace: every literal and comment of every reading, and the
// quoted names of a credential statement. Without a sign nothing is replaced.
struct SQLSecrets {
    std::vector<Span> spans;
    bool setsPassword = false;
};

// `signGiven` when the caller knows of a sign the text does not show (a table whose columns hold a
// secret's name, written without naming them).
SQLSecrets findSQLSecrets(std::string_view sql, SQLDialect dialect, bool signGiven = false);

// Whether a word names a function whose arguments include a key or a password (AES_ENCRYPT, HMAC, CRYPT,
// pgp_sym_encrypt; ENCODE on MySQL).
bool namesKeyFunction(std::string_view word, SQLDialect dialect);

// The kept form of a server's or client's error message: its first line, with its kind and code, every
// quoted run and every run repeated from `sources` (the statement's literals, names and comments, or a
// command's arguments) masked, and so every credential-shaped run; the lines after it (LINE, DETAIL,
// CONTEXT, QUERY, HINT) are not kept. A message raised by the database's own code keeps its code only.
std::string keptMessage(std::string_view message, const std::vector<std::string_view> &sources);

// The literals, quoted names and comments of a statement, with and without their quotes, and its bare
// words that a message may echo: the long or marked ones, or with `everyWord` (a statement whose kept
// copy is masked) all of them.
std::vector<std::string_view> statementSources(std::string_view sql, bool everyWord = false);

// SecretRedactor::redactMessage for the statement `sql`.
std::string redactedMessage(std::string_view message, std::string_view sql, const SQLSecrets &found);

// Whether a literal's or comment's text, as the server reads it, names a secret, has a credential's
// shape, or holds a statement, command line or connection string that sets or passes one.
bool textShowsSign(std::string_view text);

// Whether a free text holds a command line of a known client with a credential option (mysql -pX,
// sqlcmd -P X, lftp -u user,X, mongoexport -p X), wherever in the text it starts.
bool holdsCommandOrConnectionCredentials(std::string_view text);

// A literal's value as the server takes it: quotes gone, doubled quotes one, escapes read as the rules
// and an E prefix say, a dollar quote's body.
std::string decodedLiteral(std::string_view text, SQLScanner::SegmentKind kind, const SQLLexicalRules &rules,
                           bool closed);

// Follows one reading's segments for the values the server builds from literals: pieces joined by "||",
// adjacent strings, CONCAT, chr and CHAR chains, hex and 0x literals, U& and escape strings, bytea hex
// and decoded arguments; and literals handed to hash, encryption and key-derivation functions.
class ValueReader {
public:
    ValueReader(std::string_view sql, const SQLLexicalRules &rules, SQLDialect dialect);

    void feed(const SQLScanner::Segment &segment);

    // Whether a value built, or a key handed to a function, is a sign of a secret.
    bool finish();

private:
    enum class Prefix { none, hex, unicode };

    void flush();
    void add(std::string_view piece, bool typedAsIs = false);
    bool inFrame(int kind) const;
    void checkDecoded(std::string_view value);

    std::string_view sql_;
    const SQLLexicalRules &rules_;
    SQLDialect dialect_;
    std::string chain_;
    std::size_t atoms_ = 0;
    bool joinNext_ = false;
    bool afterAtom_ = false;
    bool typedAsIs_ = false; // the chain is one literal, its value the text between its quotes
    bool castNext_ = false;
    bool skipString_ = false;
    bool afterUsing_ = false;
    Prefix prefix_ = Prefix::none;
    int pendingFrame_ = 0;
    std::vector<int> frames_;
    bool sign_ = false;
};

} // namespace vorndb::secrets
