#pragma once
#include "render/GRend.h"

class CLevelDesc;
class TextManager;
struct GWorldContext;

// What the renderers read of the rest of the game while they draw: the texture manager's
// current animation frames, the world's light and the level's sky. Both back ends hold one for
// the whole run.
class CGameScene : public GRendScene {
public:
    CGameScene(TextManager& textures, CLevelDesc& level, GWorldContext& world)
        : textures(textures), level(level), world(world)
    {
    }

    // Set while the texture manager is switched on (text/"active") and has frames to hand out.
    int TexturesActive() override;
    // -1 (no texture) for an id the manager never gave out: a material without a texture must
    // not pick up whatever renderer texture happens to carry the manager's "none" value.
    int FrameTexture(int managedTexture, float phase, float rate) override;
    void GetBlendFrames(int managedTexture, int& current, int& next, float& fraction) override;
    void GetLighting(GVector& ambient, GVector& lightDirection) override;
    int GetSky(GRendSky& sky) override;
    // Before a device reset or stop: every mesh of the world drops its device buffers.
    void ReleaseDeviceResources() override;

private:
    TextManager& textures;
    CLevelDesc& level;
    GWorldContext& world;
};
