/*
 * Decides whether a name or a stretch of free text holds one of a fixed list of words in several
 * languages. The input is first folded, character by character, to lower case without Latin marks;
 * separators are dropped, but the places where parts begin are recorded. The list's spellings lose
 * their separators too, so both sides are compared as plain bytes. Each word's match rule then
 * says whether it may sit anywhere, must end the name or must fill whole parts. Free text is cut
 * into runs of name bytes, which are tested in turn until one matches.
 */
#include "VornKit/Text/SecretWords.h"

#include "VornKit/Text/ASCIICase.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>

namespace vorn {
namespace {

using Match = SecretWords::Match;

// Spelled as the names are read: lower case, without the marks on Latin letters.
constexpr SecretWords::Word kWords[] = {
    // password, passphrase, passcode
    {"password", Match::anywhere},
    {"passwd", Match::anywhere},
    {"passphrase", Match::anywhere},
    {"passcode", Match::anywhere},
    {"requirepass", Match::anywhere},
    {"pwd", Match::end},
    {"pass", Match::end, false},
    {"pw", Match::parts, false},
    {"parola", Match::anywhere},                                                       // Turkish
    {"sifre", Match::anywhere},                                                        // Turkish şifre
    {"passwort", Match::anywhere},                                                     // German
    {"kennwort", Match::anywhere},                                                     // German
    {"mot_de_passe", Match::anywhere},                                                 // French
    {"mdp", Match::parts, false},                                                      // French
    {"contrasena", Match::anywhere},                                                   // Spanish contraseña
    {"senha", Match::anywhere},                                                        // Portuguese
    {"parola_d_ordine", Match::anywhere},                                              // Italian
    {"wachtwoord", Match::anywhere},                                                   // Dutch
    {"losenord", Match::anywhere},                                                     // Swedish lösenord
    {"passord", Match::anywhere},                                                      // Norwegian
    {"adgangskode", Match::anywhere},                                                  // Danish
    {"salasana", Match::anywhere},                                                     // Finnish
    {"haslo", Match::anywhere},                                                        // Polish hasło
    {"heslo", Match::anywhere},                                                        // Czech
    {"\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C", Match::anywhere},             // Russian пароль
    {"\xE5\xAF\x86\xE7\xA0\x81", Match::anywhere},                                     // Chinese 密码
    {"\xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x89", Match::anywhere}, // Japanese パスワード
    // PIN and one-time codes
    {"pin", Match::parts, false},
    {"otp", Match::parts, false},
    {"totp", Match::parts, false},
    {"hotp", Match::parts, false},
    {"mfa", Match::parts, false},
    {"2fa", Match::parts, false},
    {"recovery_code", Match::parts},
    {"backup_code", Match::parts},
    // secret
    {"secret", Match::anywhere},
    {"gizli", Match::parts, false},                                        // Turkish
    {"geheim", Match::anywhere},                                           // German, Dutch
    {"segreto", Match::anywhere},                                          // Italian
    {"segredo", Match::anywhere},                                          // Portuguese
    {"\xD1\x81\xD0\xB5\xD0\xBA\xD1\x80\xD0\xB5\xD1\x82", Match::anywhere}, // Russian секрет
    // token
    {"token", Match::anywhere},
    {"jeton", Match::parts, false},                                // Turkish, French
    {"jetonu", Match::parts, false},                               // Turkish jetonu ("its token")
    {"jetonlar", Match::parts, false},                             // Turkish
    {"jetonlari", Match::parts, false},                            // Turkish jetonları
    {"\xD1\x82\xD0\xBE\xD0\xBA\xD0\xB5\xD0\xBD", Match::anywhere}, // Russian токен
    {"bearer", Match::anywhere},
    {"jwt", Match::anywhere},
    {"authorization", Match::anywhere},
    {"auth", Match::end},
    {"cookie", Match::parts},
    // key
    {"api_key", Match::anywhere},
    {"private_key", Match::anywhere},
    {"access_key", Match::anywhere},
    {"account_key", Match::anywhere},
    {"signing_key", Match::anywhere},
    {"master_key", Match::anywhere},
    {"encryption_key", Match::anywhere},
    {"decryption_key", Match::anywhere},
    {"hmac_key", Match::anywhere},
    {"aes_key", Match::parts},
    {"des_key", Match::parts},
    {"enc_key", Match::parts},
    {"crypt_key", Match::parts},
    {"cipher_key", Match::parts},
    {"file_key", Match::parts},
    {"hex_key", Match::parts},
    {"text_key", Match::parts},
    {"rekey", Match::parts},
    {"license_key", Match::parts},
    {"shared_key", Match::parts},
    {"sym_key", Match::parts},
    {"ssh_key", Match::parts},
    {"gpg_key", Match::parts},
    {"pgp_key", Match::parts},
    {"rsa_key", Match::parts},
    {"wrapping_key", Match::parts},
    {"session_key", Match::parts},
    {"kek", Match::parts, false},
    {"anahtar", Match::parts, false},                          // Turkish
    {"anahtari", Match::parts, false},                         // Turkish anahtarı ("its key")
    {"anahtarlar", Match::parts, false},                       // Turkish
    {"anahtarlari", Match::parts, false},                      // Turkish anahtarları
    {"schlussel", Match::parts, false},                        // German Schlüssel
    {"schluessel", Match::parts, false},                       // German, without its mark
    {"cle", Match::parts, false},                              // French clé
    {"clave", Match::parts, false},                            // Spanish
    {"chave", Match::parts, false},                            // Portuguese
    {"chiave", Match::parts, false},                           // Italian
    {"sleutel", Match::parts, false},                          // Dutch
    {"\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87", Match::parts, false}, // Russian ключ
    {"signature", Match::anywhere},
    {"sig", Match::parts},
    // seed and salt
    {"seed", Match::parts, false},
    {"salt", Match::parts, false},
    // session
    {"session", Match::last, false},
    {"session_id", Match::parts},
    {"sess_id", Match::parts},
    {"sid", Match::parts, false},
    {"oturum", Match::last, false},  // Turkish
    {"oturumu", Match::last, false}, // Turkish oturumu ("its session")
    {"oturum_id", Match::parts},
    {"oturum_kimligi", Match::parts}, // Turkish oturum kimliği
    {"sitzung", Match::last, false},  // German
    {"sesion", Match::last, false},   // Spanish sesión
    {"sessao", Match::last, false},   // Portuguese sessão
    // credential
    {"credential", Match::anywhere},
    {"cred", Match::parts, false},
    {"creds", Match::parts, false},
    {"zugangsdaten", Match::anywhere}, // German
};

// Whole parts that hold a word of the list and are ordinary words.
constexpr std::string_view kOrdinaryParts[] = {
    "secretary",    "secretaries", "secretariat", "secretaria", "tokenize",  "tokenizer", "tokenizers", "tokenized",
    "tokenization", "compass",     "bypass",      "overpass",   "underpass", "trespass",  "surpass",    "encompass",
};

bool isLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The ASCII letter a Latin-1 or Latin Extended-A letter is written with, its case kept ('*' for the two
// signs among them).
constexpr std::string_view kLatin1 = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTsaaaaaaaceeeeiiiidnooooo*ouuuuyty";
// Indexed by the code point less 0x100: "Ş" is U+015E, so entry 0x5E, an "S" that is lowered
// later.
constexpr std::string_view kLatinA = "AaAaAaCcCcCcCcDd"
                                     "DdEeEeEeEeEeGgGg"
                                     "GgGgHhHhIiIiIiIi"
                                     "IiIiJjKkkLlLlLlL"
                                     "lLlNnNnNnnNnOoOo"
                                     "OoOoRrRrRrSsSsSs"
                                     "SsTtTtTtUuUuUuUu"
                                     "UuUuWwYyYZzZzZzs";
// The lookups below have no range check of their own; they rely on one entry for each code point
// of the two blocks.
static_assert(kLatin1.size() == 0x40 && kLatinA.size() == 0x80);

// One character of a name: its bytes as the list spells them, and its case.
struct Folded {
    // Four bytes hold the longest result, a code point of four UTF-8 bytes; "ß" needs two.
    std::array<char, 4> bytes{};
    std::size_t size = 0;
    std::size_t width = 1; // bytes read
    bool letter = false;
    bool upper = false;
    bool lower = false;
};

// Appends the code point as UTF-8, the form in which the list spells its Cyrillic, Chinese and
// Japanese words.
void put(Folded &folded, std::uint32_t cp)
{
    if (cp < 0x80) {
        folded.bytes[folded.size++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        folded.bytes[folded.size++] = static_cast<char>(0xC0 | (cp >> 6));
        folded.bytes[folded.size++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        folded.bytes[folded.size++] = static_cast<char>(0xE0 | (cp >> 12));
        folded.bytes[folded.size++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        folded.bytes[folded.size++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        folded.bytes[folded.size++] = static_cast<char>(0xF0 | (cp >> 18));
        folded.bytes[folded.size++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        folded.bytes[folded.size++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        folded.bytes[folded.size++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The character at `at`: a byte that starts no valid UTF-8 sequence is a letter of its own.
Folded foldAt(std::string_view text, std::size_t at)
{
    Folded folded;
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        const char c = static_cast<char>(byte);
        // Digits count as letters but have neither case, so they never bring about a camel-case
        // split themselves.
        folded.letter = isLetterOrDigit(c);
        folded.upper = c >= 'A' && c <= 'Z';
        folded.lower = c >= 'a' && c <= 'z';
        folded.bytes[folded.size++] = ascii::lower(c);
        return folded;
    }
    // The lead byte alone gives the length; a stray continuation byte (0x80 to 0xBF) gets width 1
    // and is thus not valid below.
    const std::size_t width = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    std::uint32_t cp = width == 4 ? byte & 0x07 : width == 3 ? byte & 0x0F : byte & 0x1F;
    // The length is checked before any following byte is read, so a sequence cut off by the end of
    // the text is not read past it.
    bool valid = width > 1 && at + width <= text.size();
    for (std::size_t i = 1; valid && i < width; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        valid = (next & 0xC0) == 0x80;
        cp = (cp << 6) | (next & 0x3F);
    }
    // `width` stays 1 here, so reading resumes at the very next byte and a damaged sequence cannot
    // swallow good characters after it. The byte is kept raw, as a letter without case, and so
    // does not split the name.
    if (!valid) {
        folded.letter = true;
        folded.bytes[folded.size++] = static_cast<char>(byte);
        return folded;
    }
    folded.width = width;
    folded.letter = true;
    // Takes the case from the table's letter before lowering it, since the splitting of names
    // needs the original case. For "*" the byte is still stored, so a caller must look at `letter`
    // before it uses `bytes`.
    const auto base = [&](char c) {
        folded.letter = c != '*';
        folded.upper = c >= 'A' && c <= 'Z';
        folded.lower = c >= 'a' && c <= 'z';
        folded.bytes[folded.size++] = ascii::lower(c);
    };
    // Must come before the Latin-1 table, which has room for only one letter: as "ss", "Paßwort"
    // folds to "passwort" and meets the list's spelling.
    if (cp == 0xDF) { // ß
        folded.lower = true;
        folded.bytes[folded.size++] = 's';
        folded.bytes[folded.size++] = 's';
    } else if (cp >= 0xC0 && cp < 0x100) {
        base(kLatin1[cp - 0xC0]);
    } else if (cp >= 0x100 && cp < 0x180) {
        base(kLatinA[cp - 0x100]);
    } else if (cp >= 0x400 && cp < 0x410) { // Ѐ..Џ
        folded.upper = true;
        // The lower case forms of this row lie 0x50 further on. "Ё" goes straight to "е" (U+0435),
        // so that it is not told apart from "Е".
        put(folded, cp == 0x401 ? 0x435 : cp + 0x50);
    } else if (cp >= 0x410 && cp < 0x430) { // А..Я
        folded.upper = true;
        // Capitals lie 0x20 below their small letters: "П" (U+041F) becomes "п" (U+043F), bytes D0
        // BF, as the list has it.
        put(folded, cp + 0x20);
    } else if (cp >= 0x430 && cp < 0x460) {
        folded.lower = true;
        // "ё" loses its dots just as its capital does above; the other small letters stay as they
        // are.
        put(folded, cp == 0x451 ? 0x435 : cp);
    } else if (cp < 0xC0 || (cp >= 0x2000 && cp < 0x2070) || (cp >= 0x3000 && cp < 0x3040) ||
               (cp >= 0xFF00 && cp < 0xFF10)) {
        folded.letter = false; // spaces and punctuation
    } else {
        // Other characters keep their code point and carry no case, so a script without capitals
        // is split only at separators.
        put(folded, cp);
    }
    return folded;
}

// A name's letters and digits as the list spells them, with where each of its parts begins. Most names
// are short and stay on the stack; a name of very many parts keeps where its first ones and its last
// begin.
class Letters {
public:
    // Folds the name once and fills both the text and the part starts, on which all the later
    // queries depend. Nothing changes the object afterwards.
    explicit Letters(std::string_view name)
    {
        // Folding never makes a character longer than the bytes read for it, so the name's own
        // size is enough. Reserving leaves `large_` empty, and the text still starts out in
        // `small_`.
        if (name.size() > small_.size()) {
            large_.reserve(name.size());
        }
        bool split = true;
        bool previousLower = false;
        for (std::size_t at = 0; at < name.size();) {
            const Folded c = foldAt(name, at);
            at += c.width;
            if (!c.letter) {
                split = true;
                previousLower = false;
                continue;
            }
            // A part begins at the first letter after a separator, or where lower case meets
            // upper: "dbPass" gives "db" and "pass". A run of capitals is not split, so "APIKey"
            // is the single part "apikey".
            if (split || (previousLower && c.upper)) {
                if (parts_ < partStarts_.size()) {
                    // The start is an offset into the folded text, not into the name, and is taken
                    // before the letter is appended.
                    partStarts_[parts_++] = size();
                } else {
                    // Once the table is full, its last entry moves on to each new part. With 30
                    // parts it holds the first 23 starts and the 30th, so tests on the end of the
                    // name still work.
                    partStarts_.back() = size();
                }
            }
            split = false;
            previousLower = c.lower;
            for (std::size_t i = 0; i < c.size; ++i) {
                append(c.bytes[i]);
            }
        }
    }

    // The view points into this object's own storage and must not outlive it.
    std::string_view text() const
    {
        return large_.empty() ? std::string_view(small_.data(), smallSize_) : std::string_view(large_);
    }

    std::size_t parts() const { return parts_; }

    // Whether `word` is one or more whole parts in a row; `last`: the ones that end the name.
    bool hasParts(std::string_view word, bool last) const
    {
        const std::string_view all = text();
        for (std::size_t i = 0; i < parts_; ++i) {
            // A word may span several parts: "my_file_key_id" is "myfilekeyid" with starts 0, 2, 6
            // and 9, and "filekey" runs from 2 to 9, where "id" begins.
            const std::size_t end = partStarts_[i] + word.size();
            if (end > all.size() || all.compare(partStarts_[i], word.size(), word) != 0) {
                continue;
            }
            // Starts only grow, so the search for a part that begins at `end` can skip those up to
            // `i`. Without this test "pin" would match at the front of "pinned".
            if (end == all.size() || (!last && std::find(partStarts_.begin() + i + 1, partStarts_.begin() + parts_,
                                                         end) != partStarts_.begin() + parts_)) {
                return true;
            }
        }
        return false;
    }

    // Whether `word` is inside the text other than within a whole part that is an ordinary word.
    bool holds(std::string_view word) const
    {
        const std::string_view all = text();
        // An occurrence in an ordinary word does not end the search: in "tokenizer_token" the
        // first "token" is passed over and the second counts.
        for (std::size_t at = all.find(word); at != std::string_view::npos; at = all.find(word, at + 1)) {
            if (!inOrdinaryPart(at, at + word.size())) {
                return true;
            }
        }
        return false;
    }

    // Needed beside a plain test of the ending: "compass" ends in "pass" yet is an ordinary word.
    bool lastPartIsOrdinary() const { return parts_ > 0 && isOrdinary(text().substr(partStarts_[parts_ - 1])); }

private:
    static bool isOrdinary(std::string_view part)
    {
        return std::find(std::begin(kOrdinaryParts), std::end(kOrdinaryParts), part) != std::end(kOrdinaryParts);
    }

    bool inOrdinaryPart(std::size_t begin, std::size_t end) const
    {
        const std::string_view all = text();
        for (std::size_t i = 0; i < parts_; ++i) {
            // A part runs up to the next start, and the last one to the end of the text.
            const std::size_t partEnd = i + 1 < parts_ ? partStarts_[i + 1] : all.size();
            // Both ends must lie in the same part. An occurrence across a boundary fits no part,
            // so it is never excused as ordinary.
            if (partStarts_[i] <= begin && end <= partEnd) {
                return isOrdinary(all.substr(partStarts_[i], partEnd - partStarts_[i]));
            }
        }
        return false;
    }

    std::size_t size() const { return large_.empty() ? smallSize_ : large_.size(); }

    void append(char c)
    {
        // An empty `large_` means that the text is still in `small_`; `text()` and `size()` choose
        // by the same rule.
        if (large_.empty() && smallSize_ < small_.size()) {
            small_[smallSize_++] = c;
            return;
        }
        // The 65th byte moves the text to the heap: what is already stored is copied first, so
        // offsets recorded in `partStarts_` stay right.
        if (large_.empty()) {
            large_.assign(small_.data(), smallSize_);
        }
        large_.push_back(c);
    }

    std::array<char, 64> small_{};
    std::size_t smallSize_ = 0;
    std::string large_;
    std::array<std::size_t, 24> partStarts_{};
    std::size_t parts_ = 0;
};

// The spellings without their separator marks (api_key is apikey), made once.
struct Joined {
    std::array<char, 32> letters{};
    std::size_t size = 0;

    std::string_view text() const { return {letters.data(), size}; }
};

const std::array<Joined, std::size(kWords)> &joinedWords()
{
    // A local static is built on first use, and the language makes that happen once even with
    // several threads. Entries keep the order of `kWords`, so one index serves both arrays.
    static const std::array<Joined, std::size(kWords)> joined = [] {
        std::array<Joined, std::size(kWords)> all{};
        for (std::size_t i = 0; i < std::size(kWords); ++i) {
            for (const char c : kWords[i].spelled) {
                // The size test keeps the write inside the array; a spelling of more than 32 bytes
                // without its marks would be cut, so new words must stay within that.
                if (c != '_' && all[i].size < all[i].letters.size()) {
                    all[i].letters[all[i].size++] = c;
                }
            }
        }
        return all;
    }();
    return joined;
}

// `prose`: a single word of running text, which only the words that mark a secret alone count in.
bool holdsWord(const Letters &letters, bool prose)
{
    const std::string_view text = letters.text();
    if (text.size() < 2) { // shorter than every word
        return false;
    }
    const auto &joined = joinedWords();
    // Most words share few of a name's letters: a word with a byte the name lacks is passed over at once.
    std::bitset<256> present;
    for (const char c : text) {
        present.set(static_cast<unsigned char>(c));
    }
    for (std::size_t i = 0; i < std::size(kWords); ++i) {
        if (prose && !kWords[i].inProse) {
            continue;
        }
        const std::string_view wanted = joined[i].text();
        // This only rules words out: having all the bytes says nothing of their order, which the
        // match below settles.
        if (!std::all_of(wanted.begin(), wanted.end(),
                         [&](char c) { return present.test(static_cast<unsigned char>(c)); })) {
            continue;
        }
        switch (kWords[i].match) {
        case Match::anywhere:
            if (letters.holds(wanted)) {
                return true;
            }
            break;
        case Match::end:
            // The ending may lie inside a longer part, as in "masterauth"; elsewhere the word must
            // be a whole part, so "auth_type" matches and "author" does not. An ordinary last part
            // blocks only the first way: "pass_compass" still matches through its first part.
            if ((text.ends_with(wanted) && !letters.lastPartIsOrdinary()) || letters.hasParts(wanted, false)) {
                return true;
            }
            break;
        case Match::parts:
        case Match::last:
            // The two rules differ only in where the parts must stop: "session" matches
            // "user_session" but not "session_count", while "session_id" may have more parts after
            // it.
            if (letters.hasParts(wanted, kWords[i].match == Match::last)) {
                return true;
            }
            break;
        }
    }
    return false;
}

} // namespace

// The span refers to a constant array that lasts as long as the program, so callers may keep it.
std::span<const SecretWords::Word> SecretWords::all()
{
    return kWords;
}

bool SecretWords::isNameByte(char c)
{
    // Every byte from 0x80 up is taken, so a multibyte character is never cut in two. A dash or
    // quotation mark beyond ASCII therefore stays in the run, and the folding splits the name
    // there later.
    return isLetterOrDigit(c) || c == '_' || c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

bool SecretWords::inName(std::string_view name)
{
    // The temporary lives until the call returns, which is as long as the views into it are used.
    return holdsWord(Letters(name), false);
}

bool SecretWords::inPhrase(std::string_view text)
{
    return holdsWord(Letters(text), true);
}

bool SecretWords::inText(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!isNameByte(text[pos])) {
            ++pos;
            continue;
        }
        const std::size_t begin = pos;
        // The first byte has already passed the test, so `pos` moves on by at least one and the
        // outer loop must end.
        while (pos < text.size() && isNameByte(text[pos])) {
            ++pos;
        }
        // A name joined by "_" or "." (totp_seed, myapp.aes_key) is read as a name; other words as prose.
        std::string_view word = text.substr(begin, pos - begin);
        // Trimmed before the test for "." below: the full stop in "Add some salt." would otherwise
        // turn "salt" into a name and make it match. A run of marks alone becomes empty and
        // matches nothing.
        while (!word.empty() && (word.back() == '.' || word.back() == '-' || word.back() == '_')) {
            word.remove_suffix(1);
        }
        while (!word.empty() && (word.front() == '.' || word.front() == '-' || word.front() == '_')) {
            word.remove_prefix(1);
        }
        // A hyphen or a change of case does not make a name here, so the "salt" of "salt-free" is
        // read as prose and does not count, whereas that of "user_salt" does.
        const bool name = word.find_first_of("_.") != std::string_view::npos;
        if (holdsWord(Letters(word), !name)) {
            return true;
        }
    }
    return false;
}

} // namespace vorn
