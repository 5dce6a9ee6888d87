#include "app/CGameScene.h"

#include "race/CLevelDesc.h"
#include "render/image/TextManager.h"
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

// The world keeps the level's ambient colour; a light without a direction lights every side
// of a sprite alike.
void CGameScene::GetLighting(GVector& ambient, GVector& lightDirection)
{
    ambient = GVector{world.ambient[0], world.ambient[1], world.ambient[2]};
    lightDirection = GVector{0.0f, 0.0f, 0.0f};
}

int CGameScene::GetSky(GRendSky& sky)
{
    return level.GetSky(sky);
}
