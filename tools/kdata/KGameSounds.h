#pragma once
#include <string>

#include "kdata/KRaceData.h"
#include "kdata/KSoundArchiveWriter.h"

namespace kdata {

// The game's sounds, synthesized: "data\r_global.wmw" holds set 1 (1 the menu click, 2 the
// volume sample), "data\r_game.wmw" set 100 (ids 100 to 117: the level
// ambience loops, one per ambience type 1 to 18 in the order of the level parameters' names:
// five crickets, crickets with frogs, two rains, two running waters, two gentle winds, four
// howling winds, two medium winds; ids 118 to 247: collisions, rolling, rattles, skids, engine
// loops as harmonic tones, gear clunks), "data\kz_tracks.wmw" set 1000 (the menu music,
// id 1000: 16-bit stereo at 22050 Hz, 20 s, ending where it starts so it loops without a click).
// Effects are 16-bit mono at 22050 Hz.
KSoundArchiveWriter GlobalSounds();
KSoundArchiveWriter GameSounds();
KSoundArchiveWriter TrackSounds();

// Writes the three archives below `folder` ("data" is made when missing); false, with what went
// wrong in `error`, when a file cannot be written.
// The demo weather's level ambience (variant values): light rain (A, RAIN1) over a gentle wind
// (B, WIND_GENTLE1), each rising and falling slowly between its own volumes.
ParamValues DemoAmbience();

// The demo's game parameters of sound ("game" section): the listener stands at the player's
// truck, turned as its camera looks. The follow camera keeps 8 to 25 m behind the truck, where the
// distance law takes 17 to 45 dB off every voice of the player's own truck while the level
// ambience, which has no place, keeps its level: heard from the camera the truck drowned in the
// rain, and a truck's voices rose and fell with the camera's distance rather than the engine.
ParamValues DemoSoundParams();

bool WriteGameSounds(const std::string& folder, std::string* error = nullptr);

} // namespace kdata
