#pragma once
#include <cstdint>

#include "core/GMath.h"
#include "core/GPtrArray.h"
#include "world/fx/GParticle.h"
#include "world/mesh/GMaterialDesc.h"

class GView;
struct GWorldContext;

// What a ground material gives its tyre marks: their colour and how dark they get at a speed
// (intensity = min(scale x speed + base, most), within 0..1).
struct GTrackGroundValues {
    float colour[3] = {0.0f, 0.0f, 0.0f};   // TRACK_COLOR_R, _G, _B
    float base = 0.0f;                       // TRACK_DEF
    float most = 0.5f;                       // TRACK_MAX
    float scale = 0.55f;                     // TRACK_SCALE
};

// The ground materials as the tracks read them. The simulation owns the materials and implements
// this; without one every ground leaves black marks of the default amounts.
class GTrackGround {
public:
    static constexpr int kMaterialCount = 25;
    virtual void TrackValues(int material, GTrackGroundValues& out) = 0;

protected:
    ~GTrackGround() = default;
};

// What the tracks read of a truck's wheel: its strip (from GTrack::AddStrip), its speed over the
// ground and its ground contact.
struct GTrackWheel {
    int strip = -1;
    float speed = 0.0f;
    GWheelContact contact;
};

// One closed or growing piece of a mark.
struct GTrackSegment {
    float lastTime = 0.0f;   // simulation clock of its last written pair
    Box3 box;                // of its pair centres
    int first = 0;           // first point
    int count = 0;           // points, always even
    int state = 0;           // by Draw: 0 wholly visible, 1 to be clipped, 2 not drawn
};

// The marks one wheel leaves: pairs of points (the two edges of the mark, even index edge 0),
// cut into segments where the wheel lifts off or the mark fades. Fixed room, so driving never
// allocates. The colours are floats or bytes, as the renderer takes them.
struct GTrackStrip {
    static constexpr int kMaxPoints = 500;
    static constexpr int kMaxSegments = 30;

    int ended = 1;                  // no segment is open
    GVector lastPos{0.0f, 0.0f, 0.0f};
    GWheelContact plane;            // the last contact with an index of 0 or more: the ground plane
    int trackKind = 0;              // the renderer's pass of the strip's segments
    int pointCount = 0;
    float alpha = 0.0f;             // running mark intensity 0..1
    int alphaByte = 0;
    float colour[3] = {0.0f, 0.0f, 0.0f};
    uint8_t packedColour[4] = {0, 0, 0, 255};   // in the renderer's byte order
    int segmentCount = 0;
    int pairSaved = 0;              // savedPair holds the newest pair as first laid
    GVector savedPair[2];
    float edgeOffset0 = 0.0f;       // the edges along the wheel's axle direction
    float edgeOffset1 = 0.0f;
    int floatColours = 0;           // which colour arrays are used
    int rgbOrder = 0;               // byte colours red first rather than blue first

    GTrackSegment segments[kMaxSegments];
    GVector positions[kMaxPoints];
    float uvs[2 * kMaxPoints];
    float colourFloats[4 * kMaxPoints];   // red, green, blue, alpha; alpha rewritten by each draw
    uint8_t colourBytes[4 * kMaxPoints];  // packed as packedColour
    float alphaFloats[kMaxPoints];        // the mark's own alpha per point
    uint8_t alphaBytes[kMaxPoints];

    GTrackSegment* Open() { return ended ? nullptr : &segments[segmentCount - 1]; }
    void SetPointAlpha(int point, float a);
};

// Tyre tracks: one strip per wheel, a global budget of segments, and every frame the visible
// segments handed to the renderer's track-strip queue with a distance fade.
class GTrack {
public:
    static constexpr int kDefaultBudget = 10000;

    explicit GTrack(GWorldContext* application = nullptr) : app(application) {}
    virtual ~GTrack() = default;
    GTrack(const GTrack&) = delete;
    GTrack& operator=(const GTrack&) = delete;

    // tracks/"active" (default 1).
    void ReadConfig();
    // At level set-up: registers the track materials with their texture, forgets every strip
    // and sets the segment budget.
    void LoadTextures(int budget);
    // A strip for one wheel; its index.
    int AddStrip(int trackKind, float edgeOffset0, float edgeOffset1);
    // The wheel touches the ground at `contact` (end 0) and leaves marks, or has lifted off
    // (end 1); axle: the wheel's axle direction.
    void AddPoint(const GTrackWheel& wheel, int end, GVector contact, const GVector& axle);
    // Removes every mark; the strips stay for their wheels.
    void Reset();
    // Queues the segments the view sees with their distance fade.
    void Draw(GView* view);

    int StripCount() const { return strips.Count(); }
    GTrackStrip* Strip(int index);
    int SegmentsUsed() const { return segmentsUsed; }
    int SegmentBudget() const { return segmentBudget; }
    int TrackMaterial(int kind) const { return trackMaterial[kind & 1]; }

    GWorldContext* app;
    GTrackGround* ground = nullptr;
    int active = 0;   // 0 until ReadConfig: no marks are laid or drawn

private:
    void Close(GTrackStrip& s);
    void AppendPoints(GTrackStrip& s, const GWheelContact& contact, GVector A, const GVector& D);
    void RemoveSegment(GTrackStrip& s, int segment);
    int RemoveStripSegment(GTrackStrip& s);
    void RemoveGlobalSegment();
    void SetColour(GTrackStrip& s, const float rgb[3]);
    // The fade of the segment's points with distance from the camera; 0 when it has faded out.
    int FadeSegment(GTrackStrip& s, const GTrackSegment& g, const GVector& camera);

    GPtrArray<GTrackStrip> strips{10, true};
    GMaterialDesc trackDesc[2];
    int trackMaterial[2] = {-1, -1};
    int segmentsUsed = 0;
    int segmentBudget = kDefaultBudget;
};
