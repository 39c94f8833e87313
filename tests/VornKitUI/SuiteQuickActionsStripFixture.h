#pragma once

#include "VornKit/Suite/VornSuiteCommandBus.h"
#include "VornKit/Suite/VornSuiteSessionBus.h"
#include "VornKit/UI/Suite/VornSuiteActionChip.h"
#include "VornKit/UI/Suite/VornSuiteQuickActionsStrip.h"
#include "support/TestSupport.h"
#include "support/gui/GuiTestApplication.h"

#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorn::test {

// The shared bus keeps the folder of its first use: one private folder for the whole run.
inline VornSuiteCommandBus &sharedCommandBus()
{
    static const TempDir folder;
    static VornSuiteCommandBus &bus = []() -> VornSuiteCommandBus & {
        const ScopedEnv data("XDG_DATA_HOME", folder.path().string());
        return VornSuiteCommandBus::shared();
    }();
    return bus;
}

inline void writeExecutable(const std::filesystem::path &path, const std::string &script)
{
    std::filesystem::create_directories(path.parent_path());
    test::writeFile(path, script);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// A home, data home and system data folders of the test's own: a program is available only when
// the test gives it a command line in ~/.local/bin or a desktop entry.
class SuiteHome {
public:
    void installCLI(VornSuiteApp app, const std::string &script = "#!/bin/sh\necho '{}'\n") const
    {
        writeExecutable(home_.path() / ".local" / "bin" / (lowerCaseName(app) + "-cli"), script);
    }
    void installEntry(VornSuiteApp app, const std::filesystem::path &program = "/bin/true") const
    {
        std::filesystem::create_directories(data_.path() / "applications");
        test::writeFile(data_.path() / "applications" / (bundleIdentifier(app) + ".desktop"),
                        "[Desktop Entry]\nType=Application\nName=" + std::string(rawValue(app)) +
                            "\nExec=" + program.string() + "\n");
    }
    std::filesystem::path folder(const std::string &name) const { return home_.path() / name; }

private:
    TempDir home_;
    TempDir data_;
    TempDir systemData_;
    ScopedEnv homeEnv_{"HOME", home_.path().string()};
    ScopedEnv dataEnv_{"XDG_DATA_HOME", data_.path().string()};
    ScopedEnv dirsEnv_{"XDG_DATA_DIRS", systemData_.path().string()};
};

class SuiteQuickActionsStripTest : public ::testing::Test {
protected:
    SuiteQuickActionsStripTest()
    {
        test::guiApplication();
        sharedCommandBus();
        VornSuiteSessionBus::setShared(nullptr);
    }
    ~SuiteQuickActionsStripTest() override { VornSuiteSessionBus::setShared(nullptr); }

    static std::optional<VornVirtualMemorySummary> frozen(std::int64_t count)
    {
        VornVirtualMemorySummary summary;
        summary.frozenAppCount = count;
        return summary;
    }
    static std::optional<VornKillLiveStatus> problematic(std::int64_t count)
    {
        VornKillLiveStatus status;
        status.problematicCount = count;
        return status;
    }

    // The strip looks for its siblings off the GUI thread; its first answer is shown.
    static bool lookedUp(const VornSuiteQuickActionsStrip &strip)
    {
        return QTest::qWaitFor([&] { return !strip.isLookingUp(); }, 10000);
    }
    // Taps report from a worker.
    bool heard(std::size_t messages)
    {
        return QTest::qWaitFor([&] { return messages_.size() >= messages; }, 10000);
    }

    VornSuiteQuickActionsStrip::Feedback recorder()
    {
        return [this](const QString &message) { messages_.push_back(message.toStdString()); };
    }

    // The shown chips in the row's order.
    static std::vector<VornSuiteActionChip *> chips(const VornSuiteQuickActionsStrip &strip)
    {
        std::vector<VornSuiteActionChip *> shown;
        for (auto *chip : strip.findChildren<VornSuiteActionChip *>()) {
            if (chip->parentWidget()->layout()->indexOf(chip) >= 0) { // a chip taken away leaves the row at once
                shown.push_back(chip);
            }
        }
        std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) {
            const auto *layout = a->parentWidget()->layout();
            return layout->indexOf(a) < layout->indexOf(b);
        });
        return shown;
    }
    static std::vector<std::string> names(const VornSuiteQuickActionsStrip &strip)
    {
        std::vector<std::string> result;
        for (auto *chip : chips(strip)) {
            result.push_back(chip->objectName().toStdString());
        }
        return result;
    }
    static VornSuiteActionChip *chip(const VornSuiteQuickActionsStrip &strip, const std::string &kind)
    {
        return strip.findChild<VornSuiteActionChip *>(QString::fromStdString("vornSuiteAction." + kind));
    }

    std::vector<std::string> messages_;
};

} // namespace vorn::test
