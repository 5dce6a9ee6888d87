#pragma once
#include "world/fx/GEmitter.h"

// One of a wheel's three emitters (smoke, stones, sparks), made by the truck and fed every step
// with the wheel's ground contact: its particle block is the one of the ground material under the
// wheel, so the particles change with the surface. Stones and sparks stop as soon as the wheel
// leaves the ground; smoke goes on.
class GWheelEmitter : public GEmitter {
public:
    static constexpr int kObjWheelEmitter = 40;

    // The ground materials keep the values they were configured with: building a truck resets
    // nothing.
    explicit GWheelEmitter(GWorldContext* application);

    int GetType() const override { return kObjWheelEmitter; }
    int IsKindOf(int type) const override { return type == kObjWheelEmitter || GEmitter::IsKindOf(type); }
    GObject* Clone() const override;
    void Update() override;
};
