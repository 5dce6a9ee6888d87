#pragma once

// The sound system's laws, in hundredths of a decibel (0 full, more negative quieter) and pan
// units (-10000 left only .. 10000 right only). Volumes and factors below 0 or not numbers count
// as 0, so a bad value silences a sound instead of reaching the device.

// The game parameters the laws read (their defaults are the parameter table's).
struct GSoundParams {
    float power = 0.25f;       // SOUND_POW: volumes are raised to it
    float panScale = 1.0f;     // SOUND_PAN_SCALE
    float distScale = 1.0f;    // SOUND_DIST_SCALE: distance attenuation and 3D rolloff
};

// A voice of group volume g at factor f: trunc(((g x f)^p - 1) x 10000) in [-9900, 0].
int VoiceAttenuation(float group, float factor, float power);
// The primary buffer at master volume m: trunc((m^p - 1) x 9000) in [-9000, 0].
int PrimaryAttenuation(float master, float power);
// The music at v (music group x stream gain): trunc((v^p - 1) x 10000) in [-9000, 0].
int MusicAttenuation(float volume, float power);

// Software 3D: x' the listener-space sideways offset (right positive), d the distance. Beyond
// 0.25 m the pan leans to x's side by (x' / d)^2 x panScale x 1000; swap mirrors it.
int SoftwarePan(float x, float distance, float panScale, bool swap);
// (3332 - 2454 ln d) x distScale in [-9000, 0]: 0 up to about 3.9 m at scale 1.
int DistanceAttenuation(float distance, float distScale);
// trunc(((g x f)^p - 1) x 10000 + distance attenuation) in [-9000, 0].
int SoftwareVolume(float group, float factor, float power, int distanceAttenuation);

// Linear gain of an attenuation: 10^(v / 2000), 0 at -10000 and below.
float AttenuationGain(int hundredthsOfDb);
