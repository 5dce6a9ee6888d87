#pragma once

class GShadow;
class GWorld;
class TextManager;

// What the world's own widgets reach of the application: the world, the texture manager, the
// shadow system and the level-of-detail cross-fading switch. The application shell implements it;
// a widget finds it on its owner.
class GWorldServices {
public:
    virtual GWorld& World() = 0;
    virtual TextManager& Textures() = 0;
    virtual GShadow& Shadows() = 0;
    virtual void SetLodCrossFade(int on) = 0;

protected:
    ~GWorldServices() = default;
};
