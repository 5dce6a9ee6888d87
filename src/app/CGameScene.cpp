#include "app/CGameScene.h"

#include "race/CLevelDesc.h"
#include "render/image/TextManager.h"
#include "world/GWorld.h"
#include "world/GWorldContext.h"

int CGameScene::TexturesActive()
{
    return textures.Active() && textures.FrameTextureCount() > 0;
}

int CGameScene::FrameTexture(int managedTexture, float phase, float rate)
{
    if (!textures.Record(managedTexture)) return -1;
    return textures.GetFrameTexture(managedTexture, phase, rate);
}

void CGameScene::GetBlendFrames(int managedTexture, int& current, int& next, float& fraction)
{
    fraction = 0.0f;
    if (!textures.Record(managedTexture)) {
        current = next = -1;
        return;
    }
    textures.GetBlendFrames(managedTexture, &current, &next, &fraction);
}

// The level's ambient colour and global light direction, as the level load left them in the
// world; without a world the direction is zero, which lights every side of a sprite alike.
void CGameScene::GetLighting(GVector& ambient, GVector& lightDirection)
{
    ambient = GVector{world.ambient[0], world.ambient[1], world.ambient[2]};
    lightDirection = GVector{0.0f, 0.0f, 0.0f};
    if (const GWorld* w = world.world)
        lightDirection = GVector{w->lightDirection[0], w->lightDirection[1], w->lightDirection[2]};
}

void CGameScene::ReleaseDeviceResources()
{
    if (world.world) world.world->ReleaseDeviceResources();
}

int CGameScene::GetSky(GRendSky& sky)
{
    return level.GetSky(sky);
}
