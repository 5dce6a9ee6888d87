#pragma once
#include <functional>

#include "core/GMath.h"
#include "world/mesh/GMeshScratch.h"

class GNode;
class CControl;
class TextManager;

// A light the world picked for a node: its node (what the mesh's light cache compares), the
// axis it shines along in world space (the light node's world z axis; the level's light
// direction for the global light) and its intensity.
struct GPickedLight {
    GNode* node = nullptr;
    GVector axis{0.0f, 0.0f, 1.0f};
    float intensity = 1.0f;
};

// What meshes read of the level, the game parameters and the world while they bind, light and
// fade: the application and the world fill it in when a level starts. Defaults are those of the
// parameter tables, so a mesh lit before any level stands in a neutral light.
struct GMeshContext {
    TextManager* textures = nullptr;
    int autoMicro = 0;              // text/autoMicro
    float autoMicroScale = 1.0f;    // text/autoMicroScale

    // Level parameters.
    float objectAmbient[3] = {0.5f, 0.5f, 0.5f};   // OBJECT_AMBIENT_R/G/B
    float objectLight[3] = {1.0f, 1.0f, 1.0f};     // OBJECT_LIGHT_R/G/B
    float alphaDistance = 1.0f;                    // ALPHA_DISTANCE; 1: no distance fade
    float viewDistance = 4096.0f;                  // VIEW_DIST
    float fadeScale = 1.0f / 0.0001f;              // k, kept by SetFadeDistance

    // Game parameters of the damage textures.
    int damageBinary = 0;        // DAMAGE_TEXTURE_BIN
    float damageLevel = 0.5f;    // DAMAGE_TEXTURE_LEVEL
    float damageMax = 1.0f;      // DAMAGE_TEXTURE_MAX
    float damageAt = 1.0f;       // DAMAGE_TEXTURE_AT
    float damageBias = 0.5f;     // DAMAGE_TEXTURE_BIAS

    // Up to `capacity` lights for the node, strongest first; how many. Without it no light is
    // picked and meshes take their ambient colour alone.
    std::function<int(GNode* node, GPickedLight* lights, int capacity)> pickLights;
    // The damage 0..1 of a rigid body (control type 1).
    std::function<float(CControl* body)> bodyDamage;
    // Grows the world's per-vertex scratch arrays for a mesh of that many vertices.
    std::function<void(int vertexCount)> reserveScratch;
    // The working memory of the collision, shadow and part queries.
    GMeshScratch scratch;

    // Stores both parameters and k = 1 / max((1 - alphaDistance) x viewDistance, 0.0001).
    void SetFadeDistance(float alpha, float view);
    // OBJECT_AMBIENT + the level's ambient colour - 0.5 per channel, limited to 0..1.
    void Ambient(const float levelAmbient[3], float out[3]) const;
};
