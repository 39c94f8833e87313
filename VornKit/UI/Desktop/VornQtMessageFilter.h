#pragma once

namespace vorn {

// Qt's font matching writes a line to stderr ("OpenType support missing for …, script …") for every
// installed face it tries for a script whose shaping tables that face lacks, before it falls back to
// another face; it does so again for every font size asked, whatever faces the machine has. The filter
// drops exactly that line and hands every other message to the handler installed before it. Idempotent.
void vornInstallQtMessageFilter();

// Whether the filter drops a warning of this text.
bool vornIsFontProbeNoise(const char *message);

} // namespace vorn
