/*
 * Shows one model from the world's library in a 2D widget, with a mirrored twin below the ground
 * and a camera orbiting both. SetModel loads a hidden pending pair; Draw fades the shown pair out,
 * swaps the pending pair in and fades it up, so fades advance only while the widget is drawn.
 * Dragging and the idle turn in Animate change yaw, pitch or distance, after which PlaceCamera
 * must run to move the view. Fades and the idle turn both read the owner's frame clock.
 */
#include "world/GModelView.h"

#include <algorithm>
#include <cmath>

#include "gfx2d/GApp.h"
#include "render/image/TextManager.h"
#include "world/GShadow.h"
#include "world/GWorld.h"
#include "world/GWorldServices.h"
#include "render/GRend.h"
#include "world/GNode.h"
#include "world/GObject.h"
#include "world/GView.h"

namespace {

// About 81 degrees. Stopping short of 90 keeps the view direction from becoming parallel to z,
// where PlaceCamera's cross product would have no length.
constexpr float kMaxPitch = 0.9f * 3.14159265f / 2.0f;

Matrix34 Placed(float xx, float yy, float zz, float z)
{
    Matrix34 m{{{xx, 0, 0, 0, yy, 0, 0, 0, zz}}, {0, 0, z}};
    return m;
}

} // namespace

// An owner that does not provide the world services leaves m_services null, and the loading
// methods then do nothing.
GModelView::GModelView(GApp* owner, const GRect& rect)
    : GAnimPicture(owner), m_services(dynamic_cast<GWorldServices*>(owner))
{
    SetType(kWidgetModelView);
    m_rect = rect;
    m_width = rect.x1 - rect.x0;
    m_height = rect.y1 - rect.y0;
    if (m_services) {
        GWorld& world = m_services->World();
        world.CreateGlobalLight();
        m_view = world.AddView(nullptr);
    }
    if (m_view) {
        m_view->SetViewport(rect);
        m_view->SetMode(0);
        m_view->SetPosition({0.0f, 0.0f, -10.0f});
        m_view->SetAngles(0, 0, 0);
        m_view->SetPriority(0);
        m_view->SetPose(Placed(1, 1, 1, 0));
    }
    m_idleSince = Now();
    m_savedYaw = m_yaw;
    m_savedPitch = m_pitch;
    m_savedDistance = m_distance;
}

GModelView::~GModelView()
{
    if (m_services) m_services->SetLodCrossFade(0);
}

float GModelView::Now() const { return m_owner->frameClock; }

void GModelView::Changed()
{
    Invalidate();
    m_owner->queue.Post(109, 0, 0);
}

void GModelView::SetBackdrop(const char* name)
{
    if (!m_services) return;
    GWorld& world = m_services->World();
    if (m_backdrop) world.DeleteObject(m_backdrop);
    m_services->Textures().BeginRegistration();
    m_backdrop = world.Instantiate(name, 0, 0);
    m_services->Textures().EndRegistration(1);
    if (!m_backdrop) LogWarning("[GModelView] no library object \"%s\" for the backdrop", name ? name : "");
}

// How high the model's origin must lie for the parts to touch z = 0: half the part's box height
// minus the part's own z, averaged over the two. A box 0.6 high at z = -0.1 gives 0.3 + 0.1 = 0.4.
// If a node or its object is absent, the answer is 1.
float GModelView::StandingHeight(GNode* model)
{
    GNode* front = model ? model->FindByName("LF") : nullptr;
    GNode* back = model ? model->FindByName("LB") : nullptr;
    if (!front || !back || !front->GetObject() || !back->GetObject()) return 1.0f;
    float sum = 0.0f;
    for (GNode* n : {front, back}) {
        const Box3& b = n->GetObject()->box;
        sum += (b.maximum.z - b.minimum.z) / 2.0f - n->local.t.z;
    }
    return sum / 2.0f;
}

void GModelView::LoadPending(const char* name, int viewIndex, float height)
{
    if (!m_services) return;
    GWorld& world = m_services->World();
    // A pair still waiting from an earlier call was never shown, so it is dropped here. The
    // pointers are cleared at once because a failed load returns early, and Draw must not take
    // over deleted nodes.
    if (m_pendingModel) world.DeleteObject(m_pendingModel);
    if (m_pendingMirror) world.DeleteObject(m_pendingMirror);
    m_pendingModel = m_pendingMirror = nullptr;
    m_services->Textures().BeginRegistration();
    GNode* model = world.Instantiate(name, viewIndex, 0);
    GNode* mirror = model ? world.Instantiate(name, viewIndex, 0) : nullptr;
    if (!model || !mirror) {
        // The mirror is only tried once the model exists, so the model is the only one that can be
        // left over here. Registration has to be closed on this path too.
        if (model) world.DeleteObject(model);
        m_services->Textures().EndRegistration(1);
        m_fade = kShown;
        LogWarning("[GModelView] no library object \"%s\" to show", name ? name : "");
        return;
    }
    // A height of -1 asks for the height to be measured from the model itself.
    if (height == -1.0f) height = StandingHeight(model);
    model->SetLocalMatrix(Placed(1, 1, 1, height));
    // Turned upside down under the ground plane: the reflection.
    mirror->SetLocalMatrix(Placed(-1, 1, -1, -height));
    model->SetVisible(0);
    mirror->SetVisible(0);
    m_pendingModel = model;
    m_pendingMirror = mirror;
    m_fade = kFadingIn;
    m_services->Textures().EndRegistration(1);
    PlaceCamera();
    Changed();
    m_fadeStart = Now();
}

void GModelView::SetModel(const char* name, int viewIndex, float height)
{
    const bool fadingOut = m_fade == kFadingOut;
    LoadPending(name, viewIndex, height);
    if (m_model) {
        if (!fadingOut) m_fadeStart = Now();
        m_fade = kFadingOut;
        m_pendingName = name ? name : "";
    } else if (m_pendingModel) {
        // With nothing on show there is nothing to fade out, so the new pair is taken over at once
        // and fades in from the state LoadPending has set.
        m_model = m_pendingModel;
        m_mirror = m_pendingMirror;
        m_pendingModel = m_pendingMirror = nullptr;
        m_model->SetVisible(1);
        m_mirror->SetVisible(1);
    }
    if (m_services) m_services->Shadows().LoadTextures();
}

void GModelView::SetViewIndex(int index)
{
    if (!m_services) return;
    // During a fade-out the shown pair is about to be deleted, so the change goes to the pair that
    // will replace it.
    GNode* a = m_fade == kFadingOut ? m_pendingModel : m_model;
    GNode* b = m_fade == kFadingOut ? m_pendingMirror : m_mirror;
    m_services->Textures().BeginRegistration();
    for (GNode* n : {a, b})
        if (n) {
            n->SetMaterialSet(static_cast<int16_t>(index));
            n->BindResources();
        }
    m_services->Textures().EndRegistration(1);
    Changed();
}

// The camera orbits the point one metre above the ground, looking at it, the world's z up. Its
// rows: right, forward (the view direction) and up.
void GModelView::PlaceCamera()
{
    // Unit vector from the target to the camera. Yaw 0 and pitch 0 give (0, 1, 0), which puts the
    // camera at (0, distance, 1) looking along -y.
    GVector d{std::cos(m_pitch) * std::sin(m_yaw), std::cos(m_pitch) * std::cos(m_yaw), std::sin(m_pitch)};
    d.Normalize();
    const GVector forward{-d.x, -d.y, -d.z};
    GVector right{forward.y, -forward.x, 0.0f};   // forward x z
    if (right.Normalize() == 0.0f) right = {1.0f, 0.0f, 0.0f};
    const GVector up{right.y * forward.z - right.z * forward.y, right.z * forward.x - right.x * forward.z,
                     right.x * forward.y - right.y * forward.x};
    // A view's rows are right, up and back: it looks along the negative third row.
    Matrix34 pose{{{right.x, right.y, right.z, up.x, up.y, up.z, -forward.x, -forward.y, -forward.z}},
                  {m_distance * d.x, m_distance * d.y, m_distance * d.z + 1.0f}};
    if (m_view) m_view->SetPose(pose);
}

void GModelView::SetDragFlag(int which, int flag)
{
    (which == 0 ? m_rotating : m_zooming) = flag;
    if (!m_rotating && !m_zooming) {
        // Once both drags have ended, the idle turn starts from the present yaw, so the view does
        // not jump.
        m_idleSince = Now();
        m_savedYaw = m_yaw;
        m_savedPitch = m_pitch;
        m_savedDistance = m_distance;
    }
}

void GModelView::MoveBy(int dx, int dy)
{
    if (!m_rotating) return;
    m_yaw += 0.01f * static_cast<float>(dx);
    // The lower limit of 0 keeps the camera at least one metre above the ground, so it never looks
    // from the mirror's side.
    m_pitch = std::clamp(m_pitch + 0.01f * static_cast<float>(dy), 0.0f, kMaxPitch);
    PlaceCamera();
    Changed();
}

void GModelView::Zoom(int delta)
{
    if (!m_zooming || delta == 0) return;
    // Zoom is proportional: a delta of 10 takes a distance of 5 to 5.5, and the same delta moves
    // less when close.
    m_distance = std::clamp((1.0f + 0.01f * static_cast<float>(delta)) * m_distance, m_minDistance, m_maxDistance);
    PlaceCamera();
    Changed();
}

void GModelView::Animate(float)
{
    if (!m_rotating && !m_zooming) {
        // The turn waits one second, then yaw is computed from the saved value rather than added
        // up, so frame rate does not matter: 3 s after release, t is 2 and yaw is 0.6 further on.
        const float t = Now() - m_idleSince - 1.0f;
        if (t > 0.0f) {
            m_yaw = m_savedYaw + 0.3f * t;
            PlaceCamera();
            Changed();
            return;
        }
    }
    if (m_fade != kShown) Changed();
}

void GModelView::Draw()
{
    if (!m_view) return;
    GraphicServer& gs = m_owner->graphics;
    const Matrix44& m = gs.CurrentLevel().matrix;
    // The bounding box of all four transformed corners, so a rotated or flipped transform still
    // gives an ordered viewport.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (int corner = 0; corner < 4; ++corner) {
        const float x = static_cast<float>(corner & 1 ? m_rect.x1 : m_rect.x0);
        const float y = static_cast<float>(corner & 2 ? m_rect.y1 : m_rect.y0);
        const float tx = m.m[0] * x + m.m[1] * y + m.m[3], ty = m.m[4] * x + m.m[5] * y + m.m[7];
        x0 = std::min(x0, tx);
        y0 = std::min(y0, ty);
        x1 = std::max(x1, tx);
        y1 = std::max(y1, ty);
    }
    const GRect viewport{std::clamp(static_cast<int>(x0), 0, 800), std::clamp(static_cast<int>(y0), 0, 600),
                         std::clamp(static_cast<int>(x1), 0, 800), std::clamp(static_cast<int>(y1), 0, 600)};
    m_view->SetViewport(viewport);
    if (viewport.x1 <= viewport.x0 || viewport.y1 <= viewport.y0) return;

    GRend* rend = m_owner->activeRend;
    if (rend) rend->EndFrame(0);
    // The transform is off and the 2D pass closed while the world draws; both are restored at the
    // end, so a return in between would upset whatever is drawn next.
    gs.SetUseTransform(false);
    const float now = Now();
    float f = 1.0f;
    if (m_fade == kFadingOut) {
        // Each fade lasts a quarter of a second: after 0.1 s, f is 0.6.
        f = 1.0f - 4.0f * (now - m_fadeStart);
        if (f <= 0.0f) {
            m_fade = kFadingIn;
            m_fadeStart = now;
            f = 0.0f;
            if (!m_pendingName.empty()) {
                GWorld& world = m_services->World();
                // The swap happens at zero strength, so it is not seen, and the old pair is gone
                // before DrawView runs.
                if (m_model) world.DeleteObject(m_model);
                if (m_mirror) world.DeleteObject(m_mirror);
                m_model = m_pendingModel;
                m_mirror = m_pendingMirror;
                m_pendingModel = m_pendingMirror = nullptr;
                m_pendingName.clear();
                if (m_model) m_model->SetVisible(1);
                if (m_mirror) m_mirror->SetVisible(1);
            }
        }
    } else if (m_fade == kFadingIn) {
        f = 4.0f * (now - m_fadeStart);
        if (f >= 1.0f) {
            f = 1.0f;
            m_fade = kShown;
        }
    }
    if (m_model) m_model->SetFade(f);
    if (m_mirror) m_mirror->SetFade(f);
    m_services->World().DrawView(m_view);
    gs.SetUseTransform(true);
    if (rend) rend->Begin2D(0);
}
