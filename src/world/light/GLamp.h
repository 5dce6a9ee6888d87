#pragma once
#include <cstdint>

#include "world/GAnimObject.h"
#include "world/mesh/GMaterialDesc.h"

class GLightColour;

// The lamp record: 128 bytes of the lamp chunk, read and written field by field.
struct GLampRecord {
    static constexpr int kSize = 128;
    enum : uint32_t {
        kCorona = 0x100,
        kLightChild = 0x200,   // the node gets a light source made from the lamp
        kSecondPass = 0x400,   // the corona is drawn in the second corona pass
    };

    float colour[3] = {1.0f, 1.0f, 1.0f};   // blue, green, red
    float coronaSize = 1.0f;                // before the factor 0.15
    float coronaIntensity = 1.0f;           // before the animation level
    uint32_t beamOn = 0;
    GVector frustum[8] = {};                // near quad c0..c3, far quad c4..c7, node space
    float beamIntensity = 1.0f;
    uint32_t lampFlags = 0;

    void Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

// A lamp (object type 12): a soft camera-facing cone of light drawn as a five-vertex fan with a
// scrolling smoke texture, a corona in the view, and on request a light source on a child node so
// that it also lights the scene. Its brightness follows the animation level.
class GLamp : public GAnimObject {
public:
    static constexpr float kCoronaScale = 0.15f;
    static constexpr float kMaxDistance = 300.0f;
    static constexpr float kFullDistance = 60.0f;

    explicit GLamp(GWorldContext* application);

    int GetType() const override { return kObjLamp; }
    int IsKindOf(int type) const override { return type == kObjLamp || GAnimObject::IsKindOf(type); }
    GObject* Clone() const override;
    int Load(GStream& stream) override;
    // The beam and the corona; 0 when beams are off or fog hides the lamp.
    int Draw(GView* view, GNode* node) override;
    void DrawHelper(GView* view, GNode* node) override;
    int BindResources(GNode* node) override;
    // The node's light-colour record (kind 3), made with a new light id when missing.
    float* GetColourData(GNode* node) override;

    // The derived beam values, the fan and the helper points from the record.
    void Rebuild();

    GLampRecord record;
    // The fan: one patch of one primitive (a fan of indices 0, 1, 2, 3, 4, 1).
    uint8_t patchDesc[12] = {};
    uint8_t group[12] = {};
    uint16_t indices[6] = {};
    GVector positions[5] = {};
    GVector helper[13] = {};
    float uv1[10] = {};
    float uv2[10] = {};
    GMaterialDesc material;
    int materialId = -1;
    float nearHalf[2] = {};
    float apexDistance = 0.0f;
    float farHalf[2] = {};
    float length = 0.0f;
};

// The process-wide counter that hands out the keys of light objects.
int NextLightId();

// The node's light-colour record (kind 3), made with a new light id when missing; null without a
// node.
GLightColour* LightColourOf(GNode* node);
// Where the node stands in camera space: the translation of its renderer matrix item, or its
// offset from the view's camera when there is no renderer.
GVector CameraSpacePosition(const GWorldContext* app, const GView* view, const GNode* node);
