#pragma once

#include "VornDBCore/Models/EnvironmentTag.h"
#include "VornDBCore/SQLTools/SQLSafetyAssessment.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorndb {

// The rating of a Redis command as it is sent: the arguments the console's own reader
// (RESPCodec::parseCommandLine) makes of a line, so a quote or an escape cannot hide the command from
// the rating. Commands known only to read are safe; flushes, database swaps, scripts and functions
// (whose bodies may do anything) and a few server commands that throw the data away are destructive;
// every other command, known writer or not, is caution.
class RedisSafetyRating {
public:
    RedisSafetyRating() = delete;

    static SQLSafetyAssessment assess(const std::vector<std::string> &arguments, EnvironmentTag environment);
    // The line read by the console's reader, then rated.
    static SQLSafetyAssessment assessLine(std::string_view line, EnvironmentTag environment);
};

} // namespace vorndb
