/*
 * Copies a light together with its animation state, and hands its intensity and three attenuation
 * terms to callers through output parameters.
 */
#include "world/GLight.h"

GObject* GLight::Clone() const
{
    auto* copy = new GLight(app);
    copy->CopyAnimFrom(*this);
    copy->lightKind = lightKind;
    for (int i = 0; i < 3; ++i) copy->attenuation[i] = attenuation[i];
    copy->intensity = intensity;
    return copy;
}

void GLight::LightTerms(float& outIntensity, float outAttenuation[3]) const
{
    outIntensity = intensity;
    for (int i = 0; i < 3; ++i) outAttenuation[i] = attenuation[i];
}
