#include "VornDBCore/Models/SecretNames.h"

#include "VornKit/Text/SecretWords.h"

namespace vorndb {

bool SecretNames::meansSecret(std::string_view name)
{
    return vorn::SecretWords::inName(name);
}

bool SecretNames::phraseNamesSecret(std::string_view text)
{
    return vorn::SecretWords::inPhrase(text);
}

bool SecretNames::mentionsSecret(std::string_view text)
{
    return vorn::SecretWords::inText(text);
}

} // namespace vorndb
