#pragma once
#include <cstdint>

#include "world/GAnimObject.h"

// A plain light object (type 10): a kind and attenuation terms that light picking weighs. The
// level's global light is one, made in code with the defaults. It draws nothing.
class GLight : public GAnimObject {
public:
    static constexpr int kRecordSize = 44;

    explicit GLight(GWorldContext* application) : GAnimObject(application) {}

    int GetType() const override { return kObjLight; }
    int IsKindOf(int type) const override { return type == kObjLight || GAnimObject::IsKindOf(type); }
    GObject* Clone() const override;
    int Load(GStream& stream) override;
    int Draw(GView*, GNode*) override { return 0; }
    int LightKind() const override { return lightKind; }
    void LightTerms(float& outIntensity, float outAttenuation[3]) const override;

    int32_t lightKind = 0;   // 0 directional, else a local light
    float unset[3] = {};     // carried, not interpreted
    float attenuation[3] = {1.0f, 1.0f, 1.0f};   // constant, linear, quadratic
    float extra3[3] = {1.0f, 1.0f, 1.0f};        // carried, not interpreted
    float intensity = 1.0f;
};
