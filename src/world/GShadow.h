#pragma once
#include <cstdint>
#include <vector>

#include "core/GMath.h"
#include "world/GShadowLists.h"

class GNode;
class GView;
class GShadowCaster;
struct GWorldContext;

// The volume of one projected shadow as the receivers see it. Planes 0, 1 and 2 give a point's
// u and v in the shadow image and its depth w along the light (normal . X + distance, 0..1
// inside); the three test directions with their [minimum, maximum] ranges serve quick rejection.
struct GShadowVolume {
    GVector planeNormals[3];
    float planeDistances[3];
    GVector directions[3];
    float minimum[3];
    float maximum[3];
};

// A shadow model: the silhouette of an object pre-drawn from every direction of a level, shared
// by all casters with the same 48-byte key.
struct GShadowModel {
    static constexpr int kKeySize = 48;
    static constexpr int kNameSize = 32;
    static constexpr int kMaxFrameSize = 32;

    uint8_t key[kKeySize];
    int references = 0;
    std::vector<int> textures;     // renderer textures, one per frame; empty until loaded
    std::vector<float> extents;    // per entry: e0, e1, e2, e3 (4 floats)
    int entryCount = 0;

    int32_t KeyWord(int index) const;
    int FrameSize() const { return KeyWord(8); }
    int Level() const { return KeyWord(9); }
    int Kind() const { return KeyWord(10); }
    // The texture name of the key, bounded by its 32 bytes.
    void Name(char (&out)[kNameSize + 1]) const;
};

// Projected shadows. Each frame the drawing walk queues the visible casters; per view, Calc turns
// the light into each caster's frame, picks the stored direction nearest to it and offers a
// box-shaped volume to the visible objects, whose meshes clip their triangles into the lists.
// Casters that have not moved keep their last triangles.
class GShadow {
public:
    static constexpr int kLevels = 10;
    static constexpr int kBatchWords = 15000;   // 2 words a batch: texture, vertex count

    struct Frame {
        int32_t frame;
        int32_t mirrored;
    };
    // The directions of one subdivision level and the frames kinds 0 and 1 keep of them.
    struct LevelTables {
        float threshold = 0.0f;   // the largest dot product of two different directions
        std::vector<GVector> directions;
        std::vector<Frame> generalFrames;
        int generalFrameCount = 0;
        std::vector<Frame> symmetricFrames;
        int symmetricFrameCount = 0;
    };

    explicit GShadow(GWorldContext* application = nullptr) : app(application) {}
    virtual ~GShadow();
    GShadow(const GShadow&) = delete;
    GShadow& operator=(const GShadow&) = delete;

    void InitTables();
    void FreeTables();
    // Section "shadow": "active" (0 turns shadows off) and "val" (0..1).
    void ReadConfig();
    // At renderer start and level load: the settings, the frame count and the queue start anew.
    // Models stay: their holders keep their ids and release them.
    void Reset();
    // The id of the model of the key (shared with an equal key, else new with the entry count's
    // extents, read as little-endian floats; none when extents is null).
    int AddModel(const uint8_t* key, const void* extents);
    void AddRef(int model);
    void Release(int model);
    // Loads the strips of every model without textures.
    void LoadTextures();
    // When the renderer lets go of its resources: every model's textures are deleted (reloaded by
    // the next LoadTextures), models nobody holds go, the queue empties.
    void ClearModels();
    void BeginFrame();
    // Appends the caster to the frame's queue; the queue's length, 0 when the caster's model has
    // no extents.
    int QueueCaster(GView* view, GNode* node, GShadowCaster* caster);
    // Projects the queued casters for the view and hands the lists to the renderer.
    void Calc(GView* view);

    const LevelTables& Tables(int level) const { return m_levels[level]; }
    const GShadowModel* Model(int model) const;
    int ModelRefs(int model) const;
    int QueueLength() const { return static_cast<int>(m_queue.size()); }
    int BatchLength() const { return batchLength; }
    const uint16_t* Batches() const { return batches; }
    // The fade of a caster q square units from the camera; 0 beyond 125 units.
    float Fade(float q) const;
    // The direction shadows fall along (unit; straight down when the light gives none).
    GVector ShadowDirection() const;

    GWorldContext* app;
    int active = 1;
    float val = 0.0f;
    int frameCounter = 0;
    // The frame's triangles, appended by the receivers.
    GShadowLists lists;
    uint16_t batches[kBatchWords] = {};
    int batchLength = 0;

private:
    void Project(GShadowCaster& c, GShadowModel& model, const GVector& light, float fade, const GVector& down);
    bool Reuse(GShadowCaster& c);
    void Publish();
    void DeleteModel(int model);

    LevelTables m_levels[kLevels];
    std::vector<GShadowModel*> m_models;
    std::vector<GShadowCaster*> m_queue;
    // Every Calc has its own number: a caster keeps its triangles only into the first Calc of
    // the next frame, from the last Calc of the frame before (with several views each view
    // projects again, into lists that start empty).
    int32_t m_calcSerial = 0;
    int32_t m_lastSerialOfPreviousFrame = -100;
    int m_calcsThisFrame = 0;
};
