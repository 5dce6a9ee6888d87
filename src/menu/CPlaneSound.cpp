/*
 * Turns the rows of the sound options into configuration values and applies most of them to the
 * running sound system. The constructor sets each selector from the stored value. A change comes
 * back to OnMessage, which finds the row by its message, stores the value and then passes it to
 * the sound services if the application has them.
 */
#include "menu/CPlaneSound.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GChoiceWidget.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "sound/GMusicStream.h"
#include "sound/GSound.h"
#include "sound/GSoundServices.h"

namespace {

constexpr int kVolumeSteps = 20;   // 0 % .. 100 % in steps of 5
constexpr int kGroupEffects = 1;
constexpr int kGroupMusic = 3;
constexpr int kVolumeSample = 2;
// Used both to place the selector and to read the value back, so the two agree when nothing is
// stored.
constexpr float kMusicDefault = 0.4f;

std::vector<std::string> VolumeTexts()
{
    std::vector<std::string> out;
    for (int i = 0; i <= kVolumeSteps; ++i) out.push_back(std::to_string(i * 5) + " %");
    return out;
}

std::vector<std::string> SwitchTexts()
{
    return {MenuText("graphics plane", "Disabled"), MenuText("graphics plane", "Enabled")};
}

// The index of a stored volume: clamped into 0..1 before it is scaled and truncated, so no
// stored real (however large) overflows the conversion.
int VolumeIndex(const char* key, float def)
{
    // A stored 0.42 becomes 8.4 and is cut to step 8, shown as "40 %".
    const float v = std::clamp(CPlaneOptionsTab::ConfigReal("sound", key, def), 0.0f, 1.0f);
    return std::clamp(static_cast<int>(v * kVolumeSteps), 0, kVolumeSteps);
}

// Stores a step as a fraction, 7 becoming 0.35, and returns what the configuration then holds, so
// the volume applied is the volume stored.
float WriteVolume(const char* key, int index, float def)
{
    gc->config.SetFloat("sound", key, std::clamp(static_cast<float>(index) * 0.05f, 0.0f, 1.0f));
    return std::clamp(CPlaneOptionsTab::ConfigReal("sound", key, def), 0.0f, 1.0f);
}

} // namespace

CPlaneSound::CPlaneSound(GApp* application) : CPlaneOptionsTab(application, kPanelKind, 1)
{
    GConfig& config = gc->config;
    AddRow("Sound Volume", kMsgEffectsVolume, kMsgEffectsVolume, VolumeTexts(), VolumeIndex("volumeEffects", 1.0f));
    // Left out during a race, so row numbers are not fixed; OnMessage looks rows up by message for
    // that reason.
    if (!DuringRace())
        AddRow("Music Volume", kMsgMusicVolume, kMsgMusicVolume, VolumeTexts(), VolumeIndex("volumeMusic", kMusicDefault));
    AddRow("Swap Channels", kMsgSwapChannels, 0, SwitchTexts(), std::clamp(config.GetInt("sound", "swap", 0), 0, 1));
    if (!DuringRace())
        AddRow("3D Sound Hardware", kMsgHardware3D, 0, SwitchTexts(), std::clamp(config.GetInt("sound", "hardware3D", 0), 0, 1));
}

CPlaneSound::~CPlaneSound()
{
    // Runs however the screen is closed, so the handlers need not save at each change.
    SaveSettings();
}

int CPlaneSound::OnMessage(const GMessage& message)
{
    auto* services = dynamic_cast<GSoundServices*>(app);
    const int row = RowOf(message.id);
    // Messages that belong to no row get index 0, which their cases do not use.
    const int index = row >= 0 ? RowSelector(row)->GetIndex() : 0;
    switch (message.id) {
    case kMsgEffectsVolume: {
        const float volume = WriteVolume("volumeEffects", index, 1.0f);
        // Without sound services the setting is still stored, but nothing is applied or played.
        if (!services) return 1;
        GSound& sound = services->Sound();
        sound.SetGroupVolume(kGroupEffects, volume);
        // Puts the sample in the effects group before it is played, so that it is heard at the
        // group volume just set.
        sound.SetSoundGroup(kVolumeSample, kGroupEffects);
        if (!sound.IsPlaying(m_sample)) m_sample = sound.Play(kVolumeSample, GVector{0.0f, 0.0f, 0.0f}, 1.0f, 0, 0);
        // The sample plays at the origin, so the listener is put there too, unrotated; distance
        // and direction then do not colour the volume being judged.
        Matrix34 origin{};
        origin.R.SetIdentity();
        sound.SetListener(origin);
        sound.CommitListener();
        return 1;
    }
    case kMsgMusicVolume: {
        const float volume = WriteVolume("volumeMusic", index, kMusicDefault);
        if (!services) return 1;
        services->Sound().SetGroupVolume(kGroupMusic, volume);
        // SetVolume is given no value, so the configuration and the group volume are both set
        // before it is called.
        services->Music().SetVolume();
        return 1;
    }
    case kMsgSwapChannels:
        gc->config.SetInt("sound", "swap", std::clamp(index, 0, 1));
        if (services) services->Sound().swap = std::clamp(gc->config.GetInt("sound", "swap", 0), 0, 1);
        return 1;
    case kMsgHardware3D:
        // Stored but not passed to the running sound system, unlike the other rows.
        gc->config.SetInt("sound", "hardware3D", std::clamp(index, 0, 1));
        return 1;
    case kMsgMenuBack:
    case kMsgNavBack:
        Leave();
        return 1;
    default:
        return CPlaneNavBar::OnMessage(message);
    }
}
