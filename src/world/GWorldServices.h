#pragma once

class GShadow;
class GWorld;
class TextManager;

// What the world's own widgets reach of the application: the world, the texture manager, the
// shadow system, the level-of-detail cross-fading switch and the 3D resources of a preview. The application shell implements it;
// a widget finds it on its owner.
class GWorldServices {
public:
    virtual GWorld& World() = 0;
    virtual TextManager& Textures() = 0;
    virtual GShadow& Shadows() = 0;
    virtual void SetLodCrossFade(int on) = 0;
    // The 3D resources of a scene shown outside a race (the menus' truck preview): InitRenderer
    // opens a texture registration pass on a world without lights or shadow models;
    // LoadRendererResources ends it, creating the textures (1 when all loaded);
    // ReleaseRendererResources empties the world and frees the textures and shadow models again.
    virtual void InitRenderer() = 0;
    virtual int LoadRendererResources() = 0;
    virtual void ReleaseRendererResources() = 0;

protected:
    ~GWorldServices() = default;
};
