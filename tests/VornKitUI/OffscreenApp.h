#pragma once

#include "support/TestSupport.h"

#include "VornKit/Platform/UserDefaults.h"
#include "support/gui/GuiTestApplication.h"

#include <QApplication>

#include <optional>

namespace vorn::test {

// The test process's one widget application, on the offscreen platform.
class OffscreenApp {
public:
    OffscreenApp() { guiApplication(); }
};

// Fresh preferences in a private config folder, and a system whose languages are the given list
// (LANGUAGE) behind an English locale; everything is put back afterwards.
class ScopedLanguageEnvironment {
public:
    explicit ScopedLanguageEnvironment(std::optional<std::string> languageList)
        : language_("LANGUAGE", std::move(languageList))
    {
        UserDefaults::resetStandard();
    }
    ~ScopedLanguageEnvironment() { UserDefaults::resetStandard(); }
    ScopedLanguageEnvironment(const ScopedLanguageEnvironment &) = delete;
    ScopedLanguageEnvironment &operator=(const ScopedLanguageEnvironment &) = delete;

private:
    TempDir config_;
    ScopedEnv configHome_{"XDG_CONFIG_HOME", config_.path().string()};
    ScopedEnv all_{"LC_ALL", std::nullopt};
    ScopedEnv messages_{"LC_MESSAGES", std::nullopt};
    ScopedEnv lang_{"LANG", "en_US.UTF-8"};
    ScopedEnv language_;
};

} // namespace vorn::test
