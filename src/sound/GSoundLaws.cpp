/*
 * Turns linear volumes and listener distances into the integer units declared in the header. The
 * attenuation laws share ClampTrunc, which truncates toward zero and holds the result between a
 * law's own floor and 0. Nothing here keeps state.
 */
#include "sound/GSoundLaws.h"

#include <cmath>

namespace {

float Volume(float v)
{
    return v > 0.0f ? v : 0.0f;   // NaN fails the test too
}

int ClampTrunc(double value, int low)
{
    // Negated so that NaN gives the floor instead of reaching the cast, which is undefined for it.
    if (!(value > low)) return low;
    if (value > 0.0) return 0;
    return static_cast<int>(value);
}

} // namespace

int VoiceAttenuation(float group, float factor, float power)
{
    // The product is cleaned again because infinity times 0 is NaN. Group 0.5 at factor 0.125 and
    // power 0.25: 0.0625 becomes 0.5, giving -5000.
    return ClampTrunc((std::pow(static_cast<double>(Volume(Volume(group) * Volume(factor))), power) - 1.0) * 10000.0,
                      -9900);
}

int PrimaryAttenuation(float master, float power)
{
    return ClampTrunc((std::pow(static_cast<double>(Volume(master)), power) - 1.0) * 9000.0, -9000);
}

int MusicAttenuation(float volume, float power)
{
    return ClampTrunc((std::pow(static_cast<double>(Volume(volume)), power) - 1.0) * 10000.0, -9000);
}

int SoftwarePan(float x, float distance, float panScale, bool swap)
{
    if (!(distance > 0.25f)) return 0;
    const double r = static_cast<double>(x) / distance;
    double pan = r * r * panScale * 1000.0;
    // Squaring lost the side, so it is put back here: x 3 at distance 5 gives 360, x -3 gives
    // -360.
    if (x < 0.0f) pan = -pan;
    if (swap) pan = -pan;
    if (!(pan > -10000.0)) return pan != pan ? 0 : -10000;
    if (pan > 10000.0) return 10000;
    return static_cast<int>(pan);
}

int DistanceAttenuation(float distance, float distScale)
{
    if (!(distance > 0.0f)) return 0;   // at the listener
    return ClampTrunc((3332.0 - 2454.0 * std::log(static_cast<double>(distance))) * distScale, -9000);
}

int SoftwareVolume(float group, float factor, float power, int distanceAttenuation)
{
    const double v = std::pow(static_cast<double>(Volume(Volume(group) * Volume(factor))), power);
    return ClampTrunc((v - 1.0) * 10000.0 + distanceAttenuation, -9000);
}

float AttenuationGain(int hundredthsOfDb)
{
    if (hundredthsOfDb <= -10000) return 0.0f;
    return static_cast<float>(std::pow(10.0, hundredthsOfDb / 2000.0));
}
