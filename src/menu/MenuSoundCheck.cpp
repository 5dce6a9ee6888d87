/*
 * Tests whether sound can be used and reports failure to the player; an application that offers no
 * sound services is treated like one whose sound is not enabled.
 */
#include "menu/MenuSoundCheck.h"

#include <string>

#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GApp.h"
#include "menu/CMenuText.h"
#include "sound/GSound.h"
#include "sound/GSoundServices.h"

bool SoundDeviceOrErrorBox(GApp* app, CPlane* plane)
{
    auto* sound = dynamic_cast<GSoundServices*>(app);
    if (sound && sound->Sound().Enabled()) return true;
    const std::string title = MenuText("message box", "Error");
    const std::string text = MenuText("sound plane", "There are no sound device in the system!");
    ShowMessageBox(app, plane, 1, kBoxButtonsOk, title.c_str(), "%s", text.c_str());
    return false;
}
