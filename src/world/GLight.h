#pragma once
#include <cstdint>

#include "world/GAnimObject.h"

// A plain light: a kind and attenuation values, nothing drawn. The level's global light is one;
// light picking weighs local lights by their intensity over the attenuation at a distance.
class GLight : public GAnimObject {
public:
    explicit GLight(GWorldContext* application) : GAnimObject(application) {}

    int GetType() const override { return kObjLight; }
    int IsKindOf(int type) const override { return type == kObjLight || GAnimObject::IsKindOf(type); }
    GObject* Clone() const override;
    int LightKind() const override { return lightKind; }
    void LightTerms(float& outIntensity, float outAttenuation[3]) const override;

    int32_t lightKind = 0;   // 0 directional, anything else a local light
    float attenuation[3] = {1.0f, 1.0f, 1.0f};   // constant, linear and quadratic terms
    float intensity = 1.0f;
};
