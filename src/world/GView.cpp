/*
 * Turns a camera pose, a field of view and a viewport into frustum planes, the renderer's camera
 * and the placement of a guidance arrow, and runs a timed screen fade. The pose is the shared
 * state: Update derives the planes that TestSphere and TestBox read, while Apply inverts the pose
 * for the renderer, and DrawOverlay reuses that inverse. A changed pose therefore reaches culling
 * with the next Update and the inverse with the next Apply. Apply also empties the corona queue,
 * so a frame's AddCorona calls come after it.
 */
#include "world/GView.h"

#include <algorithm>
#include <cmath>

#include "core/GLog.h"
#include "core/GMessageQueue.h"
#include "render/GRend.h"
#include "world/CControl.h"
#include "world/GNode.h"
#include "world/GWorld.h"
#include "world/GWorldContext.h"

namespace {

constexpr float kPi = 3.14159265358979f;

float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The argument order decides the sign of the result, which is why Update checks the side its
// normals point to.
GVector Cross(const GVector& a, const GVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

GVector Row(const Matrix33& m, int i) { return {m.m[3 * i], m.m[3 * i + 1], m.m[3 * i + 2]}; }

void SetRow(Matrix33& m, int i, const GVector& v)
{
    m.m[3 * i] = v.x;
    m.m[3 * i + 1] = v.y;
    m.m[3 * i + 2] = v.z;
}

GVector Combine(float a, const GVector& u, float b, const GVector& v)
{
    return {a * u.x + b * v.x, a * u.y + b * v.y, a * u.z + b * v.z};
}

// p taken through the rotation and translation of m (row vector convention).
GVector Transform(const Matrix34& m, const GVector& p)
{
    // The matrix is stored row by row, so each output component runs down a column in steps of 3;
    // the translation is added after the rotation.
    const float* r = m.R.m;
    return {p.x * r[0] + p.y * r[3] + p.z * r[6] + m.t.x, p.x * r[1] + p.y * r[4] + p.z * r[7] + m.t.y,
            p.x * r[2] + p.y * r[5] + p.z * r[8] + m.t.z};
}

// A full turn is 65536 steps, so 16384 gives pi / 2.
float AngleRadians(GAngle a) { return static_cast<float>(a) * (2.0f * kPi / 65536.0f); }

// A free-camera angle: truncated to an integer, kept as a 16-bit binary angle.
GAngle DeltaAngle(float value) { return static_cast<GAngle>(static_cast<int32_t>(value)); }

// Reversed edges count as empty too: x0 = 100 with x1 = 40 gives a width of -60.
bool EmptyViewport(const GRect& v) { return v.x1 - v.x0 <= 0 || v.y1 - v.y0 <= 0; }

} // namespace

// Used as a pose, the three rows are the camera's axes. For (0, 0, 16384) sr is 1 and cr about 0,
// so the rows come out near (0, 1, 0), (-1, 0, 0) and (0, 0, 1): a quarter turn about z.
Matrix34 MatrixFromAngles(GAngle p, GAngle q, GAngle r)
{
    const float sp = std::sin(AngleRadians(p)), cp = std::cos(AngleRadians(p));
    const float sq = std::sin(AngleRadians(q)), cq = std::cos(AngleRadians(q));
    const float sr = std::sin(AngleRadians(r)), cr = std::cos(AngleRadians(r));
    Matrix34 m;
    SetRow(m.R, 0, {sr * sp * sq + cr * cq, sr * cp, sr * sp * cq - sq * cr});
    SetRow(m.R, 1, {sp * sq * cr - sr * cq, cr * cp, cr * sp * cq + sq * sr});
    SetRow(m.R, 2, {sq * cp, -sp, cq * cp});
    m.t.Set(0.0f, 0.0f, 0.0f);
    return m;
}

// The axis must have length 1, or the result also scales. A quarter turn about x gives the rows
// (1, 0, 0), (0, 0, -1) and (0, 1, 0), so with the row vectors used here y goes to -z; callers
// that need the opposite turn transpose the result or negate the angle.
Matrix33 MatrixFromAxisAngle(const GVector& a, float radians)
{
    const float c = std::cos(radians), s = std::sin(radians), k = 1.0f - c;
    Matrix33 m;
    m.m[0] = c + a.x * a.x * k;
    m.m[1] = a.x * a.y * k - a.z * s;
    m.m[2] = a.x * a.z * k + a.y * s;
    m.m[3] = a.y * a.x * k + a.z * s;
    m.m[4] = c + a.y * a.y * k;
    m.m[5] = a.y * a.z * k - a.x * s;
    m.m[6] = a.z * a.x * k - a.y * s;
    m.m[7] = a.z * a.y * k + a.x * s;
    m.m[8] = c + a.z * a.z * k;
    return m;
}

GView::GView(GWorldContext* application) : app(application)
{
    pose = MatrixFromAngles(0, 0, 16384);
    inversePose = IdentityMatrix34();
    for (int i = 0; i < 6; ++i) planeNormals[i] = planeAbsNormals[i] = {0.0f, 0.0f, 0.0f};
    // The default viewport of 100 x 100 passes the area check in Update, so a new view has usable
    // planes before its first frame.
    Update(0.0f, 750.0f);
    // Chains the flare instances into a free list; the last one ends it with null.
    for (int i = 0; i < kFlarePool; ++i) flareInstances[i].next = i + 1 < kFlarePool ? &flareInstances[i + 1] : nullptr;
    flareFree = &flareInstances[0];
}

GView::~GView() = default;

void GView::SetPosition(float x, float y, float z)
{
    // The position is held twice, here and in the pose's translation, and both are written
    // together.
    position.Set(x, y, z);
    pose.t.Set(x, y, z);
    poseChanged = 1;
}

// The whole pose is replaced, translation included, so a caller that wants both sets the angles
// first and the position afterwards.
void GView::SetAngles(GAngle p, GAngle q, GAngle r) { pose = MatrixFromAngles(p, q, r); }

void GView::SetMode(int m)
{
    switch (m) {
    case 7:
    case 14:
        pose = IdentityMatrix34();
        if (m == 7) pose.t.Set(0.0f, 0.0f, 20.0f);
        fov = 90.0f;
        break;
    case 0:
        pose.R = MatrixFromAxisAngle({1.0f, 0.0f, 0.0f}, -kPi / 2.0f);
        // The transpose of a rotation is its inverse, so this reverses the turn just built.
        pose.R.Transpose();
        pose.t.Set(0.0f, 0.0f, 20.0f);
        fov = 90.0f;
        break;
    default:
        break;
    }
    // The mode is stored even when it has no preset, because Rotate chooses its action by it.
    mode = m;
    poseChanged = 1;
}

int GView::Update(float nearOffset, float farDistance, const Matrix34* usePose)
{
    const int width = viewport.x1 - viewport.x0, height = viewport.y1 - viewport.y0;
    if (width <= 0 || height <= 0) {
        LogWarning("View: viewport %d x %d has no area; the frustum is kept", width, height);
        return 0;
    }
    const Matrix34& p = usePose ? *usePose : pose;
    // The tangent of half the horizontal field of view; the vertical one follows from the aspect.
    // With fov 90 and a viewport of 200 x 100, t is 1 and u is 0.5.
    const float t = std::tan(fov * kPi / 360.0f);
    const float u = t * static_cast<float>(height) / static_cast<float>(width);
    const GVector X = Row(p.R, 0), Y = Row(p.R, 1), Z = Row(p.R, 2), E = p.t;
    const GVector forward{-Z.x, -Z.y, -Z.z};
    auto corner = [&](float sx, float sy) {
        // A ray from the camera to a corner of the view rectangle one unit ahead; sx and sy pick
        // the corner by sign.
        return GVector{forward.x + sx * t * X.x + sy * u * Y.x, forward.y + sx * t * X.y + sy * u * Y.y,
                       forward.z + sx * t * X.z + sy * u * Y.z};
    };
    // Side planes through the camera and two adjacent corners: left, right, bottom, top.
    const GVector sides[4][2] = {{corner(-1, -1), corner(-1, 1)},
                                 {corner(1, -1), corner(1, 1)},
                                 {corner(-1, -1), corner(1, -1)},
                                 {corner(-1, 1), corner(1, 1)}};
    // Slots 0 and 3 are kept for the near and far planes, so the sides fill the gaps.
    const int sideSlots[4] = {1, 2, 4, 5};
    planeNormals[0] = forward;
    planeNormals[3] = Z;
    for (int s = 0; s < 4; ++s) {
        GVector n = Cross(sides[s][0], sides[s][1]);
        // The four cross products do not agree in direction. An inward side normal leans forward,
        // so one that leans back is flipped; the tests rely on normals pointing into the frustum.
        if (Dot(n, forward) < 0.0f) n.Set(-n.x, -n.y, -n.z);
        n.Normalize();
        planeNormals[sideSlots[s]] = n;
    }
    for (int i = 0; i < 6; ++i) {
        const GVector& n = planeNormals[i];
        // A point c is on the inner side of plane i when Dot(normal, c) is at least this distance.
        planeDistances[i] = Dot(n, E);
        planeAbsNormals[i] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
        for (int a = 0; a < 3; ++a) {
            const float c = (&n.x)[a];
            // Indexing from x needs the three components of GVector to lie one after another. For
            // the normal (1, 0, 0) the record becomes 1, 0, 0, 0, 1, 1.
            planeSelectors[i].select[a] = c > 0.0f;
            planeSelectors[i].select[a + 3] = !(c > 0.0f);
        }
    }
    // The maximum quality switch overrides the caller's far distance.
    if (app && app->Switch(kSwitchMaxQuality)) farDistance = 10000.0f;
    planeDistances[0] += nearOffset;
    // Must follow the line above, since the far distance is measured from the near plane. The far
    // normal points back at the camera, hence the minus: with the camera at the origin, nearOffset
    // 1 and farDistance 750, points up to 751 ahead pass.
    planeDistances[3] = -(planeDistances[0] + farDistance);
    return 1;
}

// The result is conservative: a sphere just outside a corner of the frustum may be behind no
// single plane and is then reported as crossing.
int GView::TestSphere(const GVector& c, float r) const
{
    int crossing = 0;
    for (int i = 0; i < 6; ++i) {
        const float d = Dot(planeNormals[i], c);
        if (d < planeDistances[i] - r) return 2;
        // No early return here, because a later plane may still put the sphere wholly outside.
        // With plane distance 0 and r = 2, d = -3 is outside, -1 crosses and 3 is inside.
        if (d <= planeDistances[i] + r) crossing = 1;
    }
    return crossing;
}

// Two corners per plane are enough: if the corner farthest along the normal is behind the plane,
// the whole box is. Where a normal component is 0 the choice of corner does not change the dot
// product.
int GView::TestBox(const Box3& box) const
{
    const float* lo = &box.minimum.x;
    const float* hi = &box.maximum.x;
    int crossing = 0;
    for (int i = 0; i < 6; ++i) {
        const uint8_t* sel = planeSelectors[i].select;
        // The corner farthest along the normal, and the nearest.
        const GVector farthest{sel[0] ? hi[0] : lo[0], sel[1] ? hi[1] : lo[1], sel[2] ? hi[2] : lo[2]};
        const GVector nearest{sel[3] ? hi[0] : lo[0], sel[4] ? hi[1] : lo[1], sel[5] ? hi[2] : lo[2]};
        if (Dot(planeNormals[i], farthest) < planeDistances[i]) return 2;
        if (Dot(planeNormals[i], nearest) < planeDistances[i]) crossing = 1;
    }
    return crossing;
}

void GView::Apply()
{
    if (EmptyViewport(viewport)) {
        LogWarning("View: viewport %d x %d has no area; the camera is not applied", viewport.x1 - viewport.x0,
                   viewport.y1 - viewport.y0);
        return;
    }
    // Must come before the near plane is chosen, which measures the truck in this view's space.
    inversePose.Invert(pose);
    // The near plane follows the truck this view's own camera follows: the closer the truck,
    // the closer the plane, so the truck is never clipped.
    nearPlane = 0.2f;
    if (app && app->physics) {
        const GPhysicsWorld& physics = *app->physics;
        for (int i = 0; i < physics.CameraCount(); ++i) {
            if (physics.CameraView(i) != this) continue;
            const GNode* followed = physics.CameraFollowedNode(i);
            if (!followed) continue;
            const GVector local = Transform(inversePose, followed->world.t);
            // The plane stays 4 units short of the followed node's origin, within limits: a
            // distance of 3 gives 0.2, 5 gives 1 and 10 gives 2. If several cameras use this view,
            // the last one with a followed node decides.
            nearPlane = std::clamp(std::sqrt(local.LengthSq()) - 4.0f, 0.2f, 2.0f);
        }
    }
    if (app && app->rend) app->rend->SetCamera(viewport, fov, nearPlane, inversePose, 0, 0);
    coronaCount = 0;
    // At least 1, because a viewport one pixel wide halves to 0 and would be divided by below.
    const int halfWidth = std::max((viewport.x1 - viewport.x0) / 2, 1);
    // The size of a pixel at depth 0.2: a width of 100 with fov 90 gives 0.2 / 50 = 0.004.
    pixelScale = 0.2f / (static_cast<float>(halfWidth) / std::tan(fov * kPi / 360.0f));
}

void GView::StartFade(const float colour[4], int fadeInFlag, float seconds, int endMessage)
{
    for (int i = 0; i < 4; ++i) fadeColour[i] = colour[i];
    fadeIn = fadeInFlag;
    fadeDuration = seconds;
    // A negative start means the clock is not read yet; the first Fade sets it, so time spent
    // before that call is not taken from the fade.
    fadeStart = -1.0;
    fadeEndMessage = endMessage;
    fadeRunning = 1;
}

void GView::Fade()
{
    if (!fadeRunning) return;
    const double now = static_cast<double>(app ? app->NowMs() : 0) * 0.001;
    if (fadeStart < 0.0) fadeStart = now;
    const double elapsed = now - fadeStart;
    // A duration of 0 ends here on the first call, so the division below never sees it.
    if (elapsed >= fadeDuration) {
        fadeRunning = 0;
        if (fadeEndMessage != 0) {
            if (app && app->queue) app->queue->Post(fadeEndMessage, 0, 0);
            // Cleared so that the message belongs to this fade alone.
            fadeEndMessage = 0;
        }
        return;
    }
    // Half a second into a 2 second fade d is 0.25, drawn as 0.25 when fading in and 0.75 when
    // fading out.
    const float d = static_cast<float>(elapsed / fadeDuration);
    if (app && app->rend) app->rend->DrawFade(fadeColour, fadeIn ? d : 1.0f - d);
}

void GView::Rotate(float dx, float dy)
{
    if (dx == 0.0f && dy == 0.0f) return;
    dx *= 0.2f;
    dy *= 0.2f;
    GVector X = Row(pose.R, 0), Y = Row(pose.R, 1), Z = Row(pose.R, 2);
    GVector& T = pose.t;
    switch (mode) {
    case 1: {
        // With the 0.2 above this makes 0.002 radians per input unit, so dx = 100 turns by 0.2.
        // The pitch about the camera's own x axis is applied first, then the yaw about the world's
        // z axis.
        const float a = 0.01f * dx, b = 0.01f * dy;
        const GVector y2 = Combine(std::cos(b), Y, -std::sin(b), Z);
        const GVector z2 = Combine(std::sin(b), Y, std::cos(b), Z);
        Y = y2;
        Z = z2;
        const float ca = std::cos(a), sa = std::sin(a);
        for (GVector* v : {&X, &Y, &Z}) v->Set(v->x * ca + v->y * sa, v->y * ca - v->x * sa, v->z);
        SetRow(pose.R, 0, X);
        SetRow(pose.R, 1, Y);
        SetRow(pose.R, 2, Z);
        break;
    }
    case 3: {
        // Dropping z keeps the sideways move horizontal, and normalizing gives it the same speed
        // at any tilt.
        GVector flat{X.x, X.y, 0.0f};
        flat.Normalize();
        GVector z = Z;
        z.Normalize();
        T = Combine(1.0f, T, 2.0f * dx, flat);
        T = Combine(1.0f, T, 2.0f * dy, z);
        break;
    }
    case 4:
        T.z += 3.0f * dy;
        break;
    case 5:
    case 12:
        // Scales rather than adds: dx = 100 becomes 20 above, a factor of 1.02, taking 75 degrees
        // to 76.5. Mode 19 is ten times as strong and would give 90.
        fov = fov * (100.0f + 0.1f * dx) * 0.01f;
        break;
    case 19:
        fov = fov * (100.0f + dx) * 0.01f;
        break;
    case 8:
    case 15:
    case 9:
    case 16: {
        const Matrix34 r = mode == 8 || mode == 15 ? MatrixFromAngles(DeltaAngle(-100.0f * dy), DeltaAngle(-100.0f * dx), 0)
                                                   : MatrixFromAngles(0, 0, DeltaAngle(100.0f * dx));
        // The product is written into pose.R, so its old rows are copied first. With the new turn
        // on the left it acts in the camera's own axes.
        Matrix33 rows = pose.R;
        pose.R.Multiply(r.R, rows);
        break;
    }
    case 10:
        T = Combine(dx, X, dy, Z);
        break;
    case 11:
        T = Combine(dy, Y, 0.0f, Y);
        break;
    case 17:
        T = Combine(dx, X, -dy, Y);
        break;
    case 18:
        T = Combine(dy, Z, 0.0f, Z);
        break;
    default:
        break;
    }
}

void GView::SetPriority(int p)
{
    priority = p;
    if (app && app->world) app->world->SortViews();
}

// The view deletes the overlay it replaces, through the world when there is one so that the lists
// and the registry drop it too. The new node must differ from the current one, and null just
// removes it.
void GView::SetOverlay(GNode* node)
{
    if (overlay) {
        if (app && app->world)
            app->world->DeleteObject(overlay);
        else
            delete overlay;
    }
    overlay = node;
    if (node) {
        node->flags |= kNodeDisabled;
        node->SetVisible(0);
    }
}

// Needs the current pose. Builds the arrow's world matrix from the owner camera's direction and
// sets it as the overlay's local matrix, with no parent.
void GView::PlaceOverlay()
{
    if (!overlay) return;
    GVector anchor{0.0f, 160.0f, -1000.0f};
    const bool lapRace = app && app->gameMode == 2;
    if (app && app->playType == 1) anchor = app->secondSplit ? GVector{0.0f, 80.0f, -1200.0f} : GVector{0.0f, 320.0f, -1000.0f};
    // The anchor is given in camera space, where -z is ahead, so the arrow keeps its place on the
    // screen as the camera moves.
    const GVector position = Transform(pose, anchor);

    GVector d = ownerCamera ? ownerCamera->ArrowDirection() : GVector{0.0f, 0.0f, 0.0f};
    if (lapRace) d.z = 0.0f;
    // Without a horizontal part there is no side axis to build: the arrow points along x.
    if (d.x == 0.0f && d.y == 0.0f)
        d.Set(1.0f, 0.0f, 0.0f);
    else
        d.Normalize();
    // A horizontal axis at right angles to d. For d = (1, 0, 0) it is (0, -1, 0), up is (0, 0, 1)
    // and the arrow's rows become (0, 1, 0), (1, 0, 0) and (0, 0, -1).
    GVector side{d.y, -d.x, 0.0f};
    side.Normalize();
    GVector up = Cross(side, d);
    up.Normalize();
    Matrix33 arrow;
    SetRow(arrow, 0, {-side.x, -side.y, -side.z});
    SetRow(arrow, 1, d);
    SetRow(arrow, 2, {-up.x, -up.y, -up.z});

    // The tilt turns about the camera's own x axis: into camera space, tilt, back to the world.
    const float angle = app ? (lapRace ? app->arrowAngleLapRace : app->arrowAngle) : 0.0f;
    Matrix33 tilt = MatrixFromAxisAngle({1.0f, 0.0f, 0.0f}, angle);
    Matrix33 toCamera;
    toCamera.Invert(pose.R);
    Matrix33 tiltWorld;
    tiltWorld.Multiply(toCamera, Matrix33{}.Multiply(tilt, pose.R));
    Matrix34 m;
    m.R.Multiply(arrow, tiltWorld);
    m.t.Set(position.x + arrowVector.x, position.y + arrowVector.y, position.z + 0.1f * arrowVector.z);
    overlay->SetLocalMatrix(m);
    overlay->UpdateWorldMatrix(nullptr);
}

// Apply must have run for this pose, because the inverse is taken from it. The renderer is left
// with the overlay's camera, so the scene has to be drawn before.
int GView::DrawOverlay()
{
    if (!overlay) return 0;
    if (app && app->rend) app->rend->SetCamera(viewport, 30.0f, 100.0f, inversePose, 0, 0);
    float saved[3] = {0.5f, 0.5f, 0.5f};
    if (app)
        for (int i = 0; i < 3; ++i) {
            saved[i] = app->ambient[i];
            // Raises dark levels so the arrow stays readable: 0.2 becomes 0.5 while 0.7 stays.
            // This has to precede CalcLights, and the scene's values are put back at the end.
            app->ambient[i] = std::max(app->ambient[i], 0.5f);
        }
    // The overlay stays hidden and disabled for every other walk; only this pass shows it.
    overlay->SetVisible(1);
    overlay->CalcLights(this, 1, 0);
    overlay->flags &= ~kNodeDisabled;
    overlay->Draw(this, 1);
    // The overlay mark is first set here, after the first draw, not in SetOverlay.
    overlay->flags |= kNodeDisabled | kNodeOverlay;
    overlay->SetVisible(0);
    if (app)
        for (int i = 0; i < 3; ++i) app->ambient[i] = saved[i];
    return 1;
}

void GView::AddCorona(const GVector& centre, float red, float green, float blue, float halfSize, int pass, float alpha)
{
    // Keeps the index within the array; a full queue drops the sprite without a warning.
    if (coronaCount >= kMaxCoronas) return;
    GCorona& c = coronas[coronaCount++];
    c.halfSize = halfSize;
    c.centre = centre;
    c.colour[0] = red;
    c.colour[1] = green;
    c.colour[2] = blue;
    c.colour[3] = alpha;
    c.pass = pass;
}
