#pragma once
// The texture manager behind the application's scene, as the back ends meet them while drawing:
// "stone" and "lava#5" loaded into the renderer given.
#include <filesystem>

#include "app/CGameScene.h"
#include "race/CLevelDesc.h"
#include "render/TextureTestSupport.h"
#include "render/image/TextManager.h"
#include "world/GWorldContext.h"

namespace texturetest {

struct ManagedTextureScene {
    // Ids 0 when writing or loading failed.
    StoneAndLava Load(GRend* rend, const std::filesystem::path& folder)
    {
        owner.rend = rend;
        ids = LoadStoneAndLava(owner, textures, folder);
        return ids;
    }

    FolderOwner owner;
    TextManager textures{&owner};
    CLevelDesc level;
    GWorldContext world;
    CGameScene scene{textures, level, world};
    StoneAndLava ids;
};

} // namespace texturetest
