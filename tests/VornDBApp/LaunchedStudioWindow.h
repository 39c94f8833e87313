#pragma once

#include "VornDB/App/DBStudioWindowController.h"
#include "VornDB/App/VornDBAppDelegate.h"
#include "VornDB/ViewModel/DBStudioViewModel.h"
#include "VornDBApp/GuiApplication.h"
#include "VornKit/Localization/VornLanguage.h"
#include "VornKit/Platform/UserDefaults.h"
#include "VornKit/Qt/VornQtExecutor.h"
#include "support/TestSupport.h"

#include <QCursor>
#include <QMainWindow>
#include <QPoint>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace vorndb::test {

// The program's delegate over fresh data and configuration folders; `launch` shows its window.
class LaunchedStudioWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureGuiApplication();
        for (const char *sub : {"data", "config"}) {
            std::filesystem::create_directories(dir / sub);
        }
        data.emplace("XDG_DATA_HOME", (dir / "data").string());
        config.emplace("XDG_CONFIG_HOME", (dir / "config").string());
        vorn::UserDefaults::resetStandard();
    }
    void TearDown() override
    {
        delegate.reset();
        vorn::VornLanguage::setCurrent(languageBefore);
        // Written here, before the folders go, rather than by a worker racing their removal.
        vorn::UserDefaults::standard().flush();
        (void)vorn::VornQtExecutor::waitForDone(std::chrono::minutes(1));
        vorn::UserDefaults::resetStandard();
    }
    // The pointer's place picks the screen the window opens on (the wide one by default).
    void launch(QPoint pointer = {960, 540})
    {
        QCursor::setPos(pointer);
        delegate = std::make_unique<VornDBAppDelegate>();
        delegate->applicationDidFinishLaunching();
        window = delegate->windowController()->window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // A root view of an earlier test may have held the activation when it went.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    DBStudioViewModel &model() const { return delegate->viewModel(); }

    vorn::test::TempDir dir;
    std::optional<vorn::test::ScopedEnv> data;
    std::optional<vorn::test::ScopedEnv> config;
    vorn::VornLanguage languageBefore = vorn::VornLanguage::current();
    std::unique_ptr<VornDBAppDelegate> delegate;
    QMainWindow *window = nullptr;
};

} // namespace vorndb::test
