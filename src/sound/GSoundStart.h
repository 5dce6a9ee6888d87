#pragma once

class GConfigBase;
class GMusicStream;
class GSound;

// Sound for a menu run or a race, as the application starts and stops it. A menu plays plain
// stereo; a race places its sounds in 3D, by the device (sound/hardware3D) or in software. The
// group volumes and the channel swap come from section "sound"; the music stream opens looping
// at 22050 Hz stereo once the device runs. 1 when sound started, 0 when the game goes on silent.
int StartGameSound(GSound& sound, GMusicStream& music, GConfigBase& config, int menu);
// Stops the music (its worker ends) and the sound system, when it runs.
void StopGameSound(GSound& sound, GMusicStream& music);
