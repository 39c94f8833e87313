/*
 * Builds the nested "function" entry that describes one tool in a chat request.
 */
#include "VornKit/Agent/VornAgentTool.h"

namespace vorn {

nlohmann::json VornAgentToolDefinition::toOpenAIDictionary() const
{
    return {{"type", "function"},
            {"function", {{"name", name}, {"description", description}, {"parameters", toFoundation(parametersJSON)}}}};
}

} // namespace vorn
