#pragma once
#include <string>

#include "gfx2d/GPicture.h"

class GNode;
class GWorldServices;
class GView;

// A live 3D preview of one library object inside the widget rectangle: the object stands on a
// backdrop with its reflection under it, orbited by a camera that the user turns with the primary
// button and zooms with the secondary one and that turns slowly by itself while left alone.
// Changing the model fades the old one out and the new one in. The view and the objects belong
// to the world.
class GModelView : public GAnimPicture, public GModelViewInput {
public:
    GModelView(GApp* owner, const GRect& rect);
    ~GModelView() override;

    void SetBackdrop(const char* name);
    // Height -1: stand the model on its wheels ("LF" and "LB"), or at 1 without them.
    void SetModel(const char* name, int viewIndex, float height);
    virtual void SetViewIndex(int index);
    void SetFrame(int frame) override { SetViewIndex(frame); }
    void Animate(float seconds) override;
    void SetDragFlag(int which, int flag) override;
    int GetDragFlag(int which) override { return which == 0 ? m_rotating : m_zooming; }
    void Zoom(int delta) override;
    void MoveBy(int dx, int dy) override;   // rotates while the primary button drags
    void Draw() override;

    // Where a model stands: the mean over its "LF" and "LB" nodes of half their object's height
    // less the node's height, or 1 without both.
    static float StandingHeight(GNode* model);

    enum Fade { kFadingIn = 0, kFadingOut = 1, kShown = 2 };
    GView* View() const { return m_view; }
    GNode* Model() const { return m_model; }
    float Yaw() const { return m_yaw; }
    float Pitch() const { return m_pitch; }
    float Distance() const { return m_distance; }
    int FadeState() const { return m_fade; }

private:
    void LoadPending(const char* name, int viewIndex, float height);
    void PlaceCamera();
    void Changed();
    float Now() const;

    GWorldServices* m_services;   // of the owner; null leaves the widget empty
    GView* m_view = nullptr;
    GNode* m_model = nullptr;
    GNode* m_mirror = nullptr;
    GNode* m_pendingModel = nullptr;
    GNode* m_pendingMirror = nullptr;
    GNode* m_backdrop = nullptr;
    std::string m_pendingName;
    float m_yaw = 0.0f;
    float m_pitch = 3.14159265f / 4.0f;
    float m_distance = 5.0f;
    float m_minDistance = 4.0f;
    float m_maxDistance = 7.0f;
    int m_rotating = 0;
    int m_zooming = 0;
    int m_fade = kShown;
    float m_fadeStart = 0.0f;
    float m_idleSince = 0.0f;
    float m_savedYaw = 0.0f, m_savedPitch = 0.0f, m_savedDistance = 0.0f;
};
