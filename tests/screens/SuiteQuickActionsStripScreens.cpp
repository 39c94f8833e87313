// The suite's quick-actions strip in its layouts, as a sibling program would host it.
#include "ScreenRegistry.h"

#include "VornKit/Localization/VornText.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornGroundBackground.h"
#include "VornKit/UI/Glass/VornTextStyle.h"
#include "VornKit/UI/Suite/VornSuiteQuickActionsStrip.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QVBoxLayout>

#include <filesystem>

namespace {

using namespace vorn;
using screens::ScreenState;

// The strip asks the disk which siblings can be reached; while it is built they all can, through
// stand-in command lines in a home of its own.
class AllSiblingsReachable {
public:
    AllSiblingsReachable()
    {
        for (const auto app : {VornSuiteApp::vornRAM, VornSuiteApp::vornKill, VornSuiteApp::vornPulse}) {
            const auto program = home_.path() / ".local" / "bin" / (lowerCaseName(app) + "-cli");
            std::filesystem::create_directories(program.parent_path());
            test::writeFile(program, "#!/bin/sh\n");
            std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        }
    }

private:
    test::TempDir home_;
    test::TempDir none_;
    test::ScopedEnv homeEnv_{"HOME", home_.path().string()};
    test::ScopedEnv dataEnv_{"XDG_DATA_HOME", none_.path().string()};
    test::ScopedEnv dirsEnv_{"XDG_DATA_DIRS", none_.path().string()};
};

QLabel *caption(const QString &value)
{
    auto *label = new QLabel(value);
    label->setFont(vornFont(VornTextStyle::caption));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, VornGlassTokens::textSecondary());
    label->setPalette(palette);
    return label;
}

VornVirtualMemorySummary frozenApps(std::int64_t count)
{
    VornVirtualMemorySummary summary;
    summary.frozenAppCount = count;
    return summary;
}

VornKillLiveStatus problematicApps(std::int64_t count)
{
    VornKillLiveStatus status;
    status.problematicCount = count;
    return status;
}

// Each layout under a caption: the bar with counts, the bar in a host of the suite, the compact row.
std::unique_ptr<QWidget> strips(VornLanguage language)
{
    const auto text = [language](std::string_view en, std::string_view tr) {
        return QString::fromStdString(vornText(en, tr, language));
    };
    const AllSiblingsReachable reachable;
    auto root = std::make_unique<VornGroundBackground>(VornProductPalette::deepIndigo);
    root->setFocusPolicy(Qt::StrongFocus);
    root->setFocus();
    auto *layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(6);
    const auto add = [&](const QString &title, QWidget *strip) {
        auto *label = caption(title);
        label->setContentsMargins(16, 8, 16, 0);
        layout->addWidget(label);
        layout->addWidget(strip);
    };
    add(text("Studio bar: 3 frozen apps, 2 unresponsive", "Stüdyo çubuğu: 3 donuk, 2 yanıt vermeyen uygulama"),
        new VornSuiteQuickActionsStrip(VornSuiteApp::vornDB, frozenApps(3), problematicApps(2), language, false,
                                       nullptr));
    add(text("Hosted by VornRAM: its own group is left out", "VornRAM içinde: kendi grubu gösterilmez"),
        new VornSuiteQuickActionsStrip(VornSuiteApp::vornRAM, frozenApps(3), problematicApps(0), language, false,
                                       nullptr));
    auto *compactRow = new QWidget;
    auto *compactLayout = new QHBoxLayout(compactRow);
    compactLayout->setContentsMargins(14, 0, 14, 0);
    compactLayout->addWidget(new VornSuiteQuickActionsStrip(VornSuiteApp::vornDB, frozenApps(3), problematicApps(2),
                                                            language, true, nullptr));
    add(text("Compact", "Kompakt"), compactRow);
    layout->addStretch(1);
    // A picture does not wait for the strips' own lookups: they are told what is reachable here.
    const auto programs = VornSuiteQuickActionsStrip::availablePrograms();
    for (auto *strip : root->findChildren<VornSuiteQuickActionsStrip *>()) {
        strip->setAvailablePrograms(programs);
    }
    return root;
}

const screens::ScreenRegistrar registrar{{
    {"suite-quick-actions-strip", {1440, 230}, [] { return strips(VornLanguage::en); }},
    {"suite-quick-actions-strip-tr", {1440, 230}, [] { return strips(VornLanguage::tr); }},
}};

} // namespace
