#pragma once
#include <cstdint>

#include "world/GAnimObject.h"
#include "world/mesh/GMaterialDesc.h"

// Object types of the bright points that light nothing but show a flare, a corona or a glowing
// quad in the view.
enum : int {
    kObjFlashLight = 29,
    kObjFadingLight = 33,
    kObjPointLight = 50,
    kObjBillboardLight = 51,
};

// A flare that flashes for a quarter second of simulation time after Restart (a truck's reset).
// Made in code; it has no library payload.
class GFlashLight : public GAnimObject {
public:
    static constexpr float kSeconds = 0.25f;

    explicit GFlashLight(GWorldContext* application);
    int GetType() const override { return kObjFlashLight; }
    int IsKindOf(int type) const override { return type == kObjFlashLight || GAnimObject::IsKindOf(type); }
    GObject* Clone() const override;
    int Load(GStream&) override { return 0; }
    // 0; the flare only while the flash lasts and the light is not at the camera itself.
    int Draw(GView* view, GNode* node) override;
    // Takes the flare key.
    int BindResources(GNode* node) override;
    void Restart() { restart = 1; }

    int32_t restart = 0;
    float startTime = 0.0f;
    int32_t flareKey = 0;
    GVector colour{1.0f, 1.0f, 1.0f};
};

// The 24-byte payload of a fading light.
struct GFadingLightRecord {
    static constexpr int kSize = 24;
    enum : uint32_t {
        kSetMask = 0xFF,     // flare set of the instance
        kCorona = 0x100,
        kHidden = 0x200,
    };
    GVector colour{1.0f, 1.0f, 1.0f};   // red, green, blue
    float radius = 1.0f;
    float intensity = 1.0f;
    uint32_t flareFlags = 0;

    void Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

// A flare and a corona: far off only the corona, fading into the flare as the camera comes
// closer than kFadeStart.
class GFadingLight : public GAnimObject {
public:
    static constexpr float kFadeStart = 150.0f;
    static constexpr float kFadeLength = 120.0f;
    static constexpr float kCoronaScale = 8.0f;

    explicit GFadingLight(GWorldContext* application) : GAnimObject(application) {}
    int GetType() const override { return kObjFadingLight; }
    int IsKindOf(int type) const override { return type == kObjFadingLight || GAnimObject::IsKindOf(type); }
    GObject* Clone() const override;
    // The payload; the box spans 0.01 x radius each way. 0 when it cannot be read.
    int Load(GStream& stream) override;
    // 1 when the light is too far for a flare, else 0.
    int Draw(GView* view, GNode* node) override;
    void DrawHelper(GView* view, GNode* node) override;
    // The node's light-colour record with its flare key.
    float* GetColourData(GNode* node) override;

    GFadingLightRecord record;
};

// The 24-byte payload of a point light.
struct GPointLightRecord {
    static constexpr int kSize = 24;
    static constexpr uint32_t kSecondPass = 0x400;
    uint32_t pointFlags = 0;
    GVector colour{1.0f, 1.0f, 1.0f};   // red, green, blue
    float size = 1.0f;
    float intensity = 1.0f;

    void Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

// A corona whose alpha follows the animation level.
class GPointLight : public GAnimObject {
public:
    explicit GPointLight(GWorldContext* application) : GAnimObject(application) {}
    int GetType() const override { return kObjPointLight; }
    int IsKindOf(int type) const override { return type == kObjPointLight || GAnimObject::IsKindOf(type); }
    GObject* Clone() const override;
    // The payload; the box spans size each way. 0 when it cannot be read.
    int Load(GStream& stream) override;
    int Draw(GView* view, GNode* node) override;
    void DrawHelper(GView* view, GNode* node) override;

    GPointLightRecord record;
};

// A glowing quad along the node's z axis, queued as a particle of its own material. Its words
// are the particle colour (0..3), the quad's length (4) and width (5); a library entry gives
// none, so they start at 0 and a level sets them in code.
class GBillboardLight : public GAnimObject {
public:
    enum : int { kLength = 4, kWidth = 5 };

    explicit GBillboardLight(GWorldContext* application) : GAnimObject(application) {}
    int GetType() const override { return kObjBillboardLight; }
    int IsKindOf(int type) const override { return type == kObjBillboardLight || GAnimObject::IsKindOf(type); }
    GObject* Clone() const override;
    int Load(GStream&) override { return 1; }
    int Draw(GView* view, GNode* node) override;
    // Registers the material (its texture clamped in u and v).
    int BindResources(GNode* node) override;

    float words[6] = {};
    GMaterialDesc material;
    int materialId = -1;
};
