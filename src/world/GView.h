#pragma once
#include <cstdint>

#include "core/GMath.h"

class GNode;
struct GWorldContext;

// A lens-flare instance of a view: one light's flare, kept from frame to frame while the light
// refreshes it.
struct GFlareInstance {
    float drawnTime = 0.0f;
    float refreshTime = 0.0f;
    float createTime = 0.0f;
    float intensity = 0.0f;
    float sizeFactor = 1.0f;
    GVector viewDir{0, 0, 0};
    GVector position{0, 0, 0};
    int32_t key = 0;
    int32_t set = 0;
    GNode* node = nullptr;
    GFlareInstance* prev = nullptr;
    GFlareInstance* next = nullptr;
    GVector colour{1, 1, 1};
};

// A glow sprite queued for one frame: its first eight values are the renderer's packed sprite
// record (half size, centre in view space, red, green, blue, alpha).
struct GCorona {
    float halfSize;
    GVector centre;
    float colour[4];
    int32_t pass;
};

// What the view's owner camera tells it: the direction the guidance arrow follows.
class GViewOwner {
public:
    virtual ~GViewOwner() = default;
    virtual GVector ArrowDirection() const = 0;
};

// A corner selector record of a frustum plane: per axis whether the normal's component is
// positive, then the negations.
struct GPlaneSelector {
    uint8_t select[6];
};

// One camera of the world: a viewport on the screen, a camera pose and its inverse, a field of
// view and the six frustum planes built from them, a drawing priority, the overlay object (the
// race's guidance arrow), the flare and corona pools of the frame and a timed screen fade. The
// pose's rows are the camera's x, y and z axes in world space; the camera looks along -z.
class GView {
public:
    static constexpr int kFlarePool = 20;
    static constexpr int kMaxCoronas = 1000;

    explicit GView(GWorldContext* application = nullptr);
    virtual ~GView();
    GView(const GView&) = delete;
    GView& operator=(const GView&) = delete;

    // ---- virtual operations, in slot order ----
    // Inverse pose, near plane, the renderer's camera, coronas emptied, pixel scale.
    virtual void Apply();
    virtual void Reserved() {}
    // Draws the running fade.
    virtual void Fade();
    // Frustum planes: the near plane nearOffset in front of the camera, the far plane farDistance
    // beyond it; pose null for the view's own. A viewport without width or height is refused
    // (warning; the previous planes stay). 1 when the planes were built.
    virtual int Update(float nearOffset, float farDistance, const Matrix34* pose = nullptr);

    void SetFov(float degrees) { fov = degrees; }
    void SetViewport(int x0, int y0, int x1, int y1) { viewport.Set(x0, y0, x1, y1); }
    void SetViewport(const GRect& rect) { viewport = rect; }
    void SetPosition(float x, float y, float z);
    void SetPosition(const GVector& p) { SetPosition(p.x, p.y, p.z); }
    GVector GetPosition() const { return pose.t; }
    // The pose's rotation from three binary angles; the translation becomes 0.
    void SetAngles(GAngle p, GAngle q, GAngle r);
    // Preset poses: 7 and 0 look from 20 units up (0 turned down), 14 from the origin, all with
    // fov 90; other modes keep the pose.
    void SetMode(int m);
    Matrix34 GetPose() const { return pose; }
    void SetPose(const Matrix34& m) { pose = m; }
    // The developer free camera, by mode.
    void Rotate(float dx, float dy);
    void RotateInt(int dx, int dy) { Rotate(static_cast<float>(dx), static_cast<float>(dy)); }
    // 2 outside, 1 crossing, 0 inside.
    int TestSphere(const GVector& centre, float radius) const;
    // A world box against the six planes through their corner selectors: 2 wholly outside one
    // plane, 1 crossing one, else 0.
    int TestBox(const Box3& box) const;
    // Stores the priority and re-sorts the world's views.
    void SetPriority(int p);
    int GetPriority() const { return priority; }
    // An earlier overlay leaves the world; the new one is disabled and hidden from culling.
    void SetOverlay(GNode* node);
    void SetArrowVector(const GVector& v) { arrowVector = v; }
    // The HUD's shake in the view's own axes (right, up, backward), kept for the view's use.
    void SetShakeOffset(const GVector& v)
    {
        shakeOffset[0] = v.x;
        shakeOffset[1] = v.y;
        shakeOffset[2] = v.z;
    }
    void PlaceOverlay();
    // 0 without an overlay.
    int DrawOverlay();
    // Offers a light's flare for this frame (GFlare.cpp): its world position, its direction in
    // view space, the flare key and set (low byte), the intensity (negative: nothing; capped at
    // 1.3), colour and size factor, and the root whose tree the visibility test ignores (null for
    // the sun). The key's instance is refreshed, or one is taken from the pool when one is free.
    void AddFlare(const GVector& worldPosition, const GVector& viewDirection, int key, int set, float intensity,
                  const GVector& colour, float sizeFactor, GNode* node);
    // Queues a corona for this frame (centre in view space); beyond kMaxCoronas it is dropped.
    void AddCorona(const GVector& centre, float red, float green, float blue, float halfSize, int pass, float alpha);
    // Starts a fade of `seconds` from now (at the next Fade); fadeIn: alpha rises 0 to 1.
    void StartFade(const float colour[4], int fadeInFlag, float seconds, int endMessage);

    GVector arrowVector{0, 0, 0};
    float shakeOffset[3] = {};
    GNode* overlay = nullptr;
    GRect viewport{0, 0, 100, 100};
    int32_t mode = 12;
    GVector position{0, 0, 0};
    GVector target{0, 0, 0};
    Matrix34 pose;
    Matrix34 inversePose;
    float fov = 75.0f;
    GVector planeNormals[6];
    GVector planeAbsNormals[6];
    float planeDistances[6] = {};
    GPlaneSelector planeSelectors[6] = {};
    int32_t priority = 0;
    int32_t fadeRunning = 0;
    float fadeColour[4] = {0, 0, 0, 1};
    int32_t fadeIn = 0;
    double fadeStart = -1.0;   // seconds of the 64-bit clock: a float loses the milliseconds
    float fadeDuration = 0.0f;
    int32_t fadeEndMessage = 0;
    GVector previousCameraPosition{0, 0, 0};
    int32_t poseChanged = 1;
    GFlareInstance* flareHead = nullptr;
    GFlareInstance* flareTail = nullptr;
    GFlareInstance flareInstances[kFlarePool];
    GFlareInstance* flareFree = nullptr;
    GCorona coronas[kMaxCoronas];
    int32_t coronaCount = 0;
    GWorldContext* app;
    GViewOwner* ownerCamera = nullptr;
    float pixelScale = 0.0f;
    float nearPlane = 0.2f;   // the near plane of the last Apply
};

// Rotation of three binary angles (translation 0).
Matrix34 MatrixFromAngles(GAngle p, GAngle q, GAngle r);
// Rotation by `radians` about a unit axis.
Matrix33 MatrixFromAxisAngle(const GVector& axis, float radians);
