#include "VornKit/Text/SecretWords.h"

#include "VornKit/Text/ASCIICase.h"

#include <algorithm>
#include <array>

namespace vorn {
namespace {

constexpr SecretWords::Word kWords[] = {
    {"password", SecretWords::Match::anywhere},
    {"passwd", SecretWords::Match::anywhere},
    {"passphrase", SecretWords::Match::anywhere},
    {"secret", SecretWords::Match::anywhere},
    {"token", SecretWords::Match::anywhere},
    {"credential", SecretWords::Match::anywhere},
    {"api_key", SecretWords::Match::anywhere},
    {"private_key", SecretWords::Match::anywhere},
    {"access_key", SecretWords::Match::anywhere},
    {"account_key", SecretWords::Match::anywhere},
    {"signing_key", SecretWords::Match::anywhere},
    {"master_key", SecretWords::Match::anywhere},
    {"encryption_key", SecretWords::Match::anywhere},
    {"hmac_key", SecretWords::Match::anywhere},
    {"authorization", SecretWords::Match::anywhere},
    {"bearer", SecretWords::Match::anywhere},
    {"jwt", SecretWords::Match::anywhere},
    {"signature", SecretWords::Match::anywhere},
    {"pwd", SecretWords::Match::end},
    {"pass", SecretWords::Match::end},
    {"auth", SecretWords::Match::end},
    {"sig", SecretWords::Match::part},
    {"cookie", SecretWords::Match::part},
};

bool isLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}

// A name's letters and digits in lower case, with where each of its parts begins. Most names are short
// and stay on the stack; a name of very many parts keeps where its first ones begin.
class Letters {
public:
    explicit Letters(std::string_view name)
    {
        if (name.size() > small_.size()) {
            large_.reserve(name.size());
        }
        bool split = true;
        char previous = '\0';
        for (const char c : name) {
            if (!isLetterOrDigit(c)) {
                split = true;
                previous = c;
                continue;
            }
            if ((split || (isLower(previous) && isUpper(c))) && parts_ < partStarts_.size()) {
                partStarts_[parts_++] = size();
            }
            split = false;
            previous = c;
            append(ascii::lower(c));
        }
    }

    std::string_view text() const
    {
        return large_.empty() ? std::string_view(small_.data(), smallSize_) : std::string_view(large_);
    }

    bool hasPart(std::string_view word) const
    {
        const std::string_view all = text();
        for (std::size_t i = 0; i < parts_; ++i) {
            const std::size_t end = i + 1 < parts_ ? partStarts_[i + 1] : all.size();
            if (all.substr(partStarts_[i], end - partStarts_[i]) == word) {
                return true;
            }
        }
        return false;
    }

private:
    std::size_t size() const { return large_.empty() ? smallSize_ : large_.size(); }

    void append(char c)
    {
        if (large_.empty() && smallSize_ < small_.size()) {
            small_[smallSize_++] = c;
            return;
        }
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
    static const std::array<Joined, std::size(kWords)> joined = [] {
        std::array<Joined, std::size(kWords)> all{};
        for (std::size_t i = 0; i < std::size(kWords); ++i) {
            for (const char c : kWords[i].spelled) {
                if (c != '_' && all[i].size < all[i].letters.size()) {
                    all[i].letters[all[i].size++] = c;
                }
            }
        }
        return all;
    }();
    return joined;
}

bool isNameByte(char c)
{
    return isLetterOrDigit(c) || c == '_' || c == '-' || c == '.';
}

} // namespace

std::span<const SecretWords::Word> SecretWords::all()
{
    return kWords;
}

bool SecretWords::inName(std::string_view name)
{
    const Letters letters(name);
    const std::string_view text = letters.text();
    if (text.size() < 3) { // shorter than every word
        return false;
    }
    const auto &joined = joinedWords();
    for (std::size_t i = 0; i < std::size(kWords); ++i) {
        const std::string_view wanted = joined[i].text();
        switch (kWords[i].match) {
        case Match::anywhere:
            if (text.find(wanted) != std::string_view::npos) {
                return true;
            }
            break;
        case Match::end:
            if (text.ends_with(wanted) || letters.hasPart(wanted)) {
                return true;
            }
            break;
        case Match::part:
            if (letters.hasPart(wanted)) {
                return true;
            }
            break;
        }
    }
    return false;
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
        while (pos < text.size() && isNameByte(text[pos])) {
            ++pos;
        }
        if (inName(text.substr(begin, pos - begin))) {
            return true;
        }
    }
    return false;
}

std::string SecretWords::pattern()
{
    const auto spelled = [](std::string_view word) {
        std::string out;
        for (const char c : word) {
            out += c == '_' ? std::string(R"([_\-. ]?)") : std::string(1, c);
        }
        return out;
    };
    std::string anywhere;
    std::string end;
    std::string part;
    for (const Word &word : kWords) {
        std::string &group = word.match == Match::anywhere ? anywhere : word.match == Match::end ? end : part;
        group += (group.empty() ? "" : "|") + spelled(word.spelled);
    }
    return "(?:" + anywhere + "|(?:" + end + ")(?![A-Za-z])|(?<![A-Za-z0-9])(?:" + part + ")(?![A-Za-z0-9]))";
}

} // namespace vorn
