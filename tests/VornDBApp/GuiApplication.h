#pragma once

#include "support/gui/GuiTestApplication.h"

namespace vorndb::test {

// The widgets' application, offscreen, made before anything asks for a core one.
inline void ensureGuiApplication()
{
    vorn::test::guiApplication();
}

} // namespace vorndb::test
