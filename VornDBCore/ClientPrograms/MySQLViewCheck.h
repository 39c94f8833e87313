#pragma once

#include "VornDBCore/ClientPrograms/ClientProgram.h"

#include <string_view>

namespace vorndb {

// What a MySQL/MariaDB view runs when a read-only text reads it: the definition the server keeps, and
// the definitions of the views in it, each read through from the server's own catalogue. The text alone
// shows only the view's name, while the server runs every function its definition calls.
class MySQLViewCheck {
public:
    // Every view `sql` names, and the views in them, read through to their definitions: throws a
    // DatabaseDriverError refusal naming the views read and what they call when a definition calls what
    // is not known to change nothing, the server does not show it to the user, or it reads a relation the
    // user cannot see; readOnlyConnection when the catalogue cannot be asked.
    static void admit(const ClientProgram::StatementRunner &runner, std::string_view sql);
};

} // namespace vorndb
