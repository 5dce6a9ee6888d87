/*
 * Starts the sound system before the music stream and ends them in the opposite order. Enabled is
 * asked only after Init, and it decides whether the stream opens.
 */
#include "sound/GSoundStart.h"

#include "core/GConfig.h"
#include "sound/GMusicStream.h"
#include "sound/GSound.h"

int StartGameSound(GSound& sound, GMusicStream& music, GConfigBase& config, int menu)
{
    // A menu run takes mode 0 without reading hardware3D; a race takes 2 for device 3D or 1 for
    // software.
    const int mode = menu ? 0 : (config.GetInt("sound", "hardware3D", 0) ? 2 : 1);
    const int started = sound.Init(mode, 22050);
    sound.SetGroupVolume(1, config.GetFloat("sound", "volumeEffects", 1.0f));
    sound.SetGroupVolume(2, config.GetFloat("sound", "volumeVoices", 1.0f));
    sound.SetGroupVolume(3, config.GetFloat("sound", "volumeMusic", 0.4f));
    sound.swap = config.GetInt("sound", "swap", 0);
    if (sound.Enabled()) music.Open(1, 22050, 2);
    return started;
}

void StopGameSound(GSound& sound, GMusicStream& music)
{
    if (!sound.Enabled()) return;
    music.Stop();
    music.Destroy();
    sound.Shutdown();
}
