/*
 * Keeps the terms of a plain light: Load fills them from a 44-byte record, Clone copies them one
 * by one, and LightTerms hands out intensity and attenuation.
 */
#include "world/light/GLight.h"

#include "world/GObjectRecord.h"

GObject* GLight::Clone() const
{
    auto* copy = new GLight(app);
    copy->CopyAnimFrom(*this);
    copy->lightKind = lightKind;
    for (int i = 0; i < 3; ++i) {
        copy->unset[i] = unset[i];
        copy->attenuation[i] = attenuation[i];
        copy->extra3[i] = extra3[i];
    }
    copy->intensity = intensity;
    return copy;
}

int GLight::Load(GStream& stream)
{
    GObjectRecord r(kRecordSize);
    if (!r.Read(stream, "Light")) return 0;
    lightKind = r.I32(0);
    // The three triples lie back to back: index 2 reads bytes 12, 24 and 36, and intensity follows
    // at 40.
    for (int i = 0; i < 3; ++i) {
        unset[i] = r.F32(4 + 4 * i);
        attenuation[i] = r.F32(16 + 4 * i);
        extra3[i] = r.F32(28 + 4 * i);
    }
    intensity = r.F32(40);
    return 1;
}

void GLight::LightTerms(float& outIntensity, float outAttenuation[3]) const
{
    outIntensity = intensity;
    for (int i = 0; i < 3; ++i) outAttenuation[i] = attenuation[i];
}
