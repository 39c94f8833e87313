// The settings sheet on its General & Safety tab over the studio's window, in English and in Turkish.
#include "StudioWindowScreen.h"

#include "VornDB/ViewModel/DBStudioViewModel.h"

namespace {

using vorn::screens::StudioWindowScreen;

std::unique_ptr<QWidget> settings(vorn::VornLanguage language)
{
    auto screen = std::make_unique<StudioWindowScreen>(language);
    screen->model->setShowSettingsSheet(true);
    screen->showSheet("settingsSheet");
    return screen;
}

const vorn::screens::ScreenRegistrar registrar{{
    {"studio-settings-sheet", vorn::screens::studioWindowSize, [] { return settings(vorn::VornLanguage::en); }},
    {"studio-settings-sheet-tr", vorn::screens::studioWindowSize, [] { return settings(vorn::VornLanguage::tr); }},
}};

} // namespace
