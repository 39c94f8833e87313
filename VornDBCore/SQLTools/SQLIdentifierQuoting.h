#pragma once

#include "VornDBCore/SQLTools/SQLDialect.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorndb {

// The quote an engine reads around a name: backticks for MySQL/MariaDB, double quotes elsewhere.
char identifierQuote(SQLDialect dialect);

// One name exactly as the catalogue gives it, dots and blanks included, in the dialect's quotes with
// every inner quote byte doubled.
std::string quotedName(std::string_view name, SQLDialect dialect);

// "schema"."name", or the quoted name alone without a schema; neither part is ever split at a dot.
std::string quotedQualifiedName(const std::optional<std::string> &schema, std::string_view name, SQLDialect dialect);

} // namespace vorndb
