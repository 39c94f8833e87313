#pragma once

#include <string_view>

// The fixed parts of the page scripts. Each body runs inside a function whose inputs are declared
// before it and returns JSON.stringify of its answer.
namespace vorn::webpage {

extern const std::string_view targetFunctions;   // normalizeRef, findEl
extern const std::string_view highlightFunction; // showHighlightRing
extern const std::string_view scrollHelpers;     // revealInstantly, scrollInstantly
extern const std::string_view snapshotBody;      // MAX_NODES, MAX_TEXT, MODE, DIFF
extern const std::string_view extractTextBody;   // MAX
extern const std::string_view inspectBody;       // TARGET
extern const std::string_view clickBody;         // TARGET, BADGE
extern const std::string_view fillBody;          // TARGET, VALUE, BADGE
extern const std::string_view pressKeyBody;      // KEY
extern const std::string_view scrollBody;        // DIR, PX

} // namespace vorn::webpage
