/*
 * Projects pre-drawn silhouette images of casters onto the objects that receive them. InitTables
 * must run before LoadTextures, which takes its frame counts from the direction tables. In a
 * frame, BeginFrame empties the counts, QueueCaster collects casters, and Calc first keeps what it
 * can of the previous triangles, then projects the rest through Project, where the world's
 * receivers append to the shared lists. Publish hands these lists to the renderer. Model ids are
 * indices into a table whose slots are emptied and refilled but never shifted, so a holder's id
 * stays good until its Release.
 */
#include "world/GShadow.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/CProfileScope.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "render/GRend.h"
#include "render/image/GTextureRecord.h"
#include "render/image/ImageFile.h"
#include "render/image/MipChain.h"
#include "render/image/TextManager.h"
#include "world/CControl.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GView.h"
#include "world/GWorld.h"
#include "world/GWorldContext.h"

namespace {

constexpr int kProfShadowCalc = 31;
// Directions this close to opposite (or, mirrored, to equal) share one image.
constexpr float kSameImage = 0.9995f;
constexpr float kFarthestSq = 15625.0f;   // 125 units: no shadow beyond
constexpr float kFullStrengthSq = 5625.0f;   // 75 units: full strength within
// A caster keeps its triangles while its fade, place and light change less than these.
constexpr float kReuseFade = 0.05f;
// Compared with a squared length, so the limit is a move of about 0.316 units.
constexpr float kReuseMoveSq = 0.1f;
// A cosine: the light may turn about 5.7 degrees in the caster's own frame.
constexpr float kReuseTurn = 0.995f;

uint32_t ReadLE32(const uint8_t* p)
{
    // The top byte is widened to unsigned before its shift; as a promoted int, a value of 128 or
    // more would run into the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

GVector Cross(const GVector& a, const GVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

GVector Scaled(const GVector& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
GVector Plus(const GVector& a, const GVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

GVector Normalised(GVector v)
{
    v.Normalize();
    return v;
}

// The rows of a node's rotation are its own axes in world space, which is how Project uses them.
GVector Row(const Matrix33& m, int row) { return {m.m[3 * row], m.m[3 * row + 1], m.m[3 * row + 2]}; }

// The plane whose value is 0 at s and 1 at e.
void Span(const GVector& s, const GVector& e, GVector& normal, float& distance)
{
    GVector d{e.x - s.x, e.y - s.y, e.z - s.z};
    const float lengthSq = d.LengthSq();
    // Dividing by the squared length makes the value at e exactly 1. From x = 2 to x = 6 the
    // normal is 0.25 and the distance -0.5, so x = 4 gives 0.5. When both points coincide the
    // normal stays zero and the value is 0 everywhere.
    normal = lengthSq > 0.0f ? Scaled(d, 1.0f / lengthSq) : d;
    distance = -Dot(normal, s);
}

// Bytes of the mip chain of a size x size image down to 1 x 1.
size_t ChainBytes(int size)
{
    // Halving rounds up, so 5 goes 5, 3, 2, 1 and takes 25 + 9 + 4 + 1 = 39 bytes. The size must
    // be at least 1: 0 stays 0 and the loop would not end. LoadTextures refuses such sizes before
    // calling.
    size_t bytes = 0;
    for (int s = size;; s = (s + 1) / 2) {
        bytes += static_cast<size_t>(s) * s;
        if (s == 1) break;
    }
    return bytes;
}

} // namespace

// The numbers follow the 32 name bytes: word 8 starts at byte 32, and word 11, the last, at byte
// 44.
int32_t GShadowModel::KeyWord(int index) const { return static_cast<int32_t>(ReadLE32(key + 4 * index)); }

void GShadowModel::Name(char (&out)[kNameSize + 1]) const
{
    // A name that fills all 32 bytes has no terminator in the key, so the search is bounded and
    // the output has one byte more.
    const void* end = std::memchr(key, 0, kNameSize);
    const size_t length = end ? static_cast<const uint8_t*>(end) - key : kNameSize;
    std::memcpy(out, key, length);
    out[length] = '\0';
}

GShadow::~GShadow()
{
    // The renderer frees its own textures when it stops; only the models go here.
    for (GShadowModel* m : m_models) delete m;
}

// Builds, for each level, the directions and the maps from a direction to its image. LoadTextures
// checks strips against the frame counts made here, and Project looks up its frames here, so both
// must see the same tables.
void GShadow::InitTables()
{
    for (int level = 0; level < kLevels; ++level) {
        LevelTables& t = m_levels[level];
        const int n = SphereDirectionCount(level);
        t.directions.resize(n);
        BuildSphereDirections(t.directions.data(), level);
        t.threshold = 0.0f;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                if (a != b) t.threshold = std::max(t.threshold, Dot(t.directions[a], t.directions[b]));

        t.generalFrames.assign(n, Frame{0, 0});
        t.symmetricFrames.assign(n, Frame{0, 0});
        t.generalFrameCount = 0;
        t.symmetricFrameCount = 0;
        // A direction borrows the image of an earlier one where it can, else it gets the next free
        // number. Take (0.6, 0, 0.8), then (-0.6, 0, 0.8): their dot product is 0.28, so the
        // general map gives each its own image. Mirrored in x they are equal, so the symmetric map
        // gives the second the first one's image, flipped.
        for (int k = 0; k < n; ++k) {
            const GVector& dk = t.directions[k];
            const GVector mirrored{-dk.x, dk.y, dk.z};
            bool general = false, symmetric = false;
            // Only earlier directions are searched, because their frame entries are already final
            // when copied.
            for (int l = 0; l < k && !(general && symmetric); ++l) {
                const GVector& dl = t.directions[l];
                const float d = Dot(dk, dl);
                if (!general && d < -kSameImage) {
                    t.generalFrames[k] = {t.generalFrames[l].frame, 1};
                    general = true;
                }
                if (symmetric) continue;
                const float dm = Dot(mirrored, dl);
                if (d < -kSameImage) t.symmetricFrames[k] = {t.symmetricFrames[l].frame, 1};
                else if (dm < -kSameImage) t.symmetricFrames[k] = {t.symmetricFrames[l].frame, 0};
                else if (dm > kSameImage) t.symmetricFrames[k] = {t.symmetricFrames[l].frame, 1};
                else continue;
                symmetric = true;
            }
            if (!general) t.generalFrames[k] = {t.generalFrameCount++, 0};
            if (!symmetric) t.symmetricFrames[k] = {t.symmetricFrameCount++, 0};
        }
    }
    std::fill(lists.colours.begin(), lists.colours.end(), 1.0f);
}

void GShadow::FreeTables()
{
    // Assigning a fresh value releases the vectors. With no directions left, Project finds no
    // valid slot and draws nothing.
    for (LevelTables& t : m_levels) t = LevelTables{};
}

void GShadow::ReadConfig()
{
    GConfig* config = gc ? &gc->config : nullptr;
    active = config ? config->GetInt("shadow", "active", 1) : 1;
    // Without a configuration shadows are on and val is 0. The clamp keeps the ambient term in
    // Fade from changing sign.
    val = Clamp(config ? config->GetFloat("shadow", "val", 0.0f) : 0.0f, 0.0f, 1.0f);
}

void GShadow::Reset()
{
    ReadConfig();
    frameCounter = 0;
    m_queue.clear();
    ++m_calcSerial;   // nothing of before may be reused
}

// The whole 48-byte key decides whether a model is shared; on a match the extents passed in are
// not read. Otherwise they must hold 16 bytes for each entry that key word 11 announces. Each call
// takes one reference, to be given back with Release.
int GShadow::AddModel(const uint8_t* key, const void* extents)
{
    if (!key) return -1;
    for (size_t i = 0; i < m_models.size(); ++i)
        if (m_models[i] && std::memcmp(m_models[i]->key, key, GShadowModel::kKeySize) == 0) {
            ++m_models[i]->references;
            return static_cast<int>(i);
        }
    auto* model = new GShadowModel;
    std::memcpy(model->key, key, GShadowModel::kKeySize);
    model->references = 1;
    if (extents) {
        model->entryCount = std::max(0, model->KeyWord(11));
        model->extents.resize(4 * static_cast<size_t>(model->entryCount));
        const auto* bytes = static_cast<const uint8_t*>(extents);
        for (size_t i = 0; i < model->extents.size(); ++i)
            model->extents[i] = std::bit_cast<float>(ReadLE32(bytes + 4 * i));
    }
    // An emptied slot is filled before the table grows, searching from the end, so a released id
    // can later name a different model.
    for (size_t i = m_models.size(); i-- > 0;)
        if (!m_models[i]) {
            m_models[i] = model;
            return static_cast<int>(i);
        }
    if (m_models.size() == m_models.capacity()) m_models.reserve(m_models.size() + 10);
    m_models.push_back(model);
    return static_cast<int>(m_models.size()) - 1;
}

const GShadowModel* GShadow::Model(int model) const
{
    // An emptied slot yields null just as an id out of range does, so callers test only the
    // pointer.
    return model >= 0 && model < static_cast<int>(m_models.size()) ? m_models[model] : nullptr;
}

int GShadow::ModelRefs(int model) const
{
    const GShadowModel* m = Model(model);
    return m ? m->references : 0;
}

void GShadow::AddRef(int model)
{
    if (GShadowModel* m = const_cast<GShadowModel*>(Model(model))) ++m->references;
}

void GShadow::Release(int model)
{
    GShadowModel* m = const_cast<GShadowModel*>(Model(model));
    // The model goes with its last reference; an unknown id is ignored.
    if (!m || --m->references >= 1) return;
    DeleteModel(model);
}

void GShadow::DeleteModel(int model)
{
    GShadowModel* m = m_models[model];
    GRend* rend = app ? app->rend : nullptr;
    if (!m->textures.empty() && rend) rend->DeleteTextures(m->textures.data(), static_cast<int>(m->textures.size()));
    // The slot is emptied, not erased, since erasing would shift the ids that other casters hold.
    m_models[model] = nullptr;
    delete m;
}

// Each strip is one byte per pixel with its square frames stacked vertically. A model that fails a
// check keeps an empty texture list, so Calc passes over it and the next call tries it again.
void GShadow::LoadTextures()
{
    TextManager* textures = app ? app->mesh.textures : nullptr;
    GRend* rend = app ? app->rend : nullptr;
    if (!textures || !rend) return;
    ++m_calcSerial;   // texture handles change: project everything again
    for (GShadowModel* m : m_models) {
        if (!m || !m->textures.empty()) continue;
        char name[GShadowModel::kNameSize + 1];
        m->Name(name);
        const int size = m->FrameSize();
        const int level = m->Level();
        const int kind = m->Kind();
        if (level < 0 || level >= kLevels || kind < 0 || kind > 3 || size < 1 || size > GShadowModel::kMaxFrameSize) {
            LogWarning("SHADOW %s: frame size %d, level %d, kind %d (sizes 1..32, levels 0..9, kinds 0..3); no shadow",
                       name, size, level, kind);
            continue;
        }
        const LevelTables& t = m_levels[level];
        // Kinds 0 and 1 have as many images as the direction maps use, kind 2 has level + 2, kind
        // 3 has one. With size 32, level 3 and kind 2 the strip must be 32 wide and 5 * 32 = 160
        // high.
        const int frames = kind == 0 ? t.generalFrameCount : kind == 1 ? t.symmetricFrameCount : kind == 2 ? level + 2 : 1;
        // Project indexes the extents by frame number, so every frame needs an entry.
        if (frames < 1 || m->entryCount < frames) {
            LogWarning("SHADOW %s: %d extents for %d frames; no shadow", name, m->entryCount, frames);
            continue;
        }
        const char* path = textures->GetTexturePath(name);
        if (!path) continue;
        uint8_t* pixels = nullptr;
        int width = 0, height = 0, bytes = 0;
        if (!LoadImageFile(path, nullptr, &pixels, 0, &width, &height, &bytes, 0)) {
            LogRaport("SHADOW CANNOT READ %s", path);
            continue;
        }
        // Takes over the pixel buffer, so that every later exit from this iteration frees it.
        const std::unique_ptr<uint8_t[]> image(pixels);
        if (bytes != 1 || width != size || static_cast<int64_t>(height) != static_cast<int64_t>(frames) * size) {
            LogWarning("SHADOW BAD SIZE For file %s", path);
            continue;
        }
        std::vector<int> handles(frames, 0);
        if (!rend->CreateTextures(handles.data(), 10000, frames)) {
            LogWarning("SHADOW %s: the renderer gave no textures", name);
            continue;
        }
        // The batch list keeps 16-bit texture handles: a larger one would draw another texture.
        if (std::any_of(handles.begin(), handles.end(), [](int h) { return h < 0 || h > 0xFFFF; })) {
            LogWarning("SHADOW %s: renderer texture handles beyond 65535 cannot be drawn; no shadow", name);
            rend->DeleteTextures(handles.data(), frames);
            continue;
        }
        // One buffer serves all frames in turn, each overwriting the last. For size 32 it holds
        // 1024 + 256 + 64 + 16 + 4 + 1 = 1365 bytes.
        std::vector<uint8_t> chain(ChainBytes(size));
        GTextureRecord record{};
        record.kind = 4;
        GTextureImage upload{};
        upload.width = upload.height = size;
        upload.pixelType = 0;
        for (int i = 0; i < frames; ++i) {
            std::memcpy(chain.data(), image.get() + static_cast<size_t>(i) * size * size, static_cast<size_t>(size) * size);
            BuildMipChain8(chain.data(), size, size, 0);
            rend->UploadTextureLevels(handles[i], &record, &upload, chain.data());
        }
        // Stored only after every frame is uploaded, so a non-empty list means a complete set.
        m->textures = std::move(handles);
    }
}

void GShadow::ClearModels()
{
    GRend* rend = app ? app->rend : nullptr;
    for (size_t i = 0; i < m_models.size(); ++i) {
        GShadowModel* m = m_models[i];
        if (!m) continue;
        if (!m->textures.empty() && rend) rend->DeleteTextures(m->textures.data(), static_cast<int>(m->textures.size()));
        // A model with holders stays in its slot without textures, which makes LoadTextures pick
        // it up again.
        m->textures.clear();
        if (m->references < 1) {
            m_models[i] = nullptr;
            delete m;
        }
    }
    m_queue.clear();
    batchLength = 0;
    lists.vertexCount = 0;
    ++m_calcSerial;
    // The renderer must get the zero counts now, or it would go on using batches that name deleted
    // textures.
    Publish();
}

void GShadow::BeginFrame()
{
    // Only the counts are reset. The previous frame's words and vertices remain in the arrays, and
    // Reuse reads them from there during the first Calc.
    batchLength = 0;
    lists.vertexCount = 0;
    m_queue.clear();
    ++frameCounter;
    // A caster stamped with this number was handled by the last Calc before this frame. Reset,
    // LoadTextures and ClearModels raise the serial without stamping a caster, so after them no
    // stamp matches here and everything is projected again.
    m_lastSerialOfPreviousFrame = m_calcSerial;
    m_calcsThisFrame = 0;
    Publish();
}

int GShadow::QueueCaster(GView* view, GNode* node, GShadowCaster* caster)
{
    const GShadowModel* m = caster ? Model(caster->modelId) : nullptr;
    if (!m || m->extents.empty()) return 0;
    // The queue holds bare pointers: caster and node must both live until Calc has run or the
    // queue is emptied.
    caster->queuedNode = node;
    if (m_queue.size() == m_queue.capacity()) m_queue.reserve(m_queue.size() + 10);
    m_queue.push_back(caster);
    return static_cast<int>(m_queue.size());
}

float GShadow::Fade(float q) const
{
    if (q > kFarthestSq) return 0.0f;
    // Falls linearly from 1 at 75 units to 0 at 125. At 100 units, q = 10000, it is 0.5; with a
    // mean ambient of 0.4 and val 0 the result is 0.5 * 0.6 = 0.3. With val 1 ambient light has no
    // effect.
    const float distance = q < kFullStrengthSq ? 1.0f : 1.0f - (std::sqrt(q) - 75.0f) * 0.02f;
    const float* a = app ? app->ambient : nullptr;
    const float ambient = a ? (a[0] + a[2] + a[1]) * 0.33333334f : 0.0f;
    return distance * (1.0f - (1.0f - val) * ambient);
}

GVector GShadow::ShadowDirection() const
{
    GVector sun{0.0f, 0.0f, 0.0f};
    if (app && app->world && app->world->globalLight) sun = Row(app->world->globalLight->world.R, 2);
    // Blends between the z axis at 0 and the light's own direction at 1. At 0.5 a light of (0.6,
    // 0, 0.8) gives (0.3, 0, 0.9) before normalising.
    const float s = Clamp(app ? app->level.shadowDir : 1.0f, 0.0f, 1.0f);
    GVector d{s * sun.x, s * sun.y, (1.0f - s) + s * sun.z};
    // A light that gives no direction would leave the volume without depth: such shadows fall
    // straight down.
    if (d.Normalize() == 0.0f || !std::isfinite(d.x + d.y + d.z)) d = {0.0f, 0.0f, 1.0f};
    return d;
}

// Moves a caster's words and vertices from their old place to the current end of the lists. It
// reports false, with nothing changed, when the old slice starts before that end and so may be
// overwritten, or does not fit the arrays.
bool GShadow::Reuse(GShadowCaster& c)
{
    const int words = c.batchCount, vertices = c.vertexCount;
    // The sort by first batch keeps every move downwards; anything else is not last frame's.
    if (c.firstBatch < batchLength || c.firstVertex < lists.vertexCount || words < 0 || vertices < 0 ||
        c.firstBatch + words > kBatchWords || c.firstVertex + vertices > GShadowLists::kCapacity)
        return false;
    // Source and target can overlap when the gap is smaller than the slice, hence memmove.
    std::memmove(batches + batchLength, batches + c.firstBatch, sizeof(uint16_t) * words);
    const int to = lists.vertexCount, from = c.firstVertex;
    std::memmove(&lists.positions[to], &lists.positions[from], sizeof(GVector) * vertices);
    std::memmove(&lists.texCoords[2 * to], &lists.texCoords[2 * from], sizeof(float) * 2 * vertices);
    std::memmove(&lists.colours[4 * to], &lists.colours[4 * from], sizeof(float) * 4 * vertices);
    // The new start is recorded so that the slice can be found and moved again next frame.
    c.firstBatch = batchLength;
    c.firstVertex = to;
    batchLength += words;
    lists.vertexCount += vertices;
    return true;
}

void GShadow::Calc(GView* view)
{
    CProfileScope profile(kProfShadowCalc);
    // The queue is left as it is; the next BeginFrame empties it.
    if (!active) return;
    // With several views each projects again into lists of its own: the previous view's
    // triangles have been drawn.
    const bool firstOfFrame = m_calcsThisFrame == 0;
    if (!firstOfFrame) {
        batchLength = 0;
        lists.vertexCount = 0;
    }
    ++m_calcsThisFrame;
    const int32_t serial = ++m_calcSerial;

    // Slices must be moved in the order they lie in the arrays. Moving a later one first could
    // overwrite an earlier one not yet read.
    std::stable_sort(m_queue.begin(), m_queue.end(),
                     [](const GShadowCaster* a, const GShadowCaster* b) { return a->firstBatch < b->firstBatch; });
    const GVector down = ShadowDirection();
    const GVector camera = view ? view->GetPosition() : GVector{0.0f, 0.0f, 0.0f};

    // All reuse is finished before anything is projected, since new triangles would overwrite old
    // slices still waiting. Say A, B and C hold words 0, 2 and 4 and B has moved: pass 0 leaves A,
    // shifts C to 2 and ends at 4; pass 1 then projects B at 4.
    for (int pass = 0; pass < 2; ++pass)
        for (GShadowCaster* c : m_queue) {
            if (pass == 1 && c->reused) continue;
            GShadowModel* model = const_cast<GShadowModel*>(Model(c->modelId));
            GNode* node = c->queuedNode;
            if (!model || model->textures.empty() || !node) continue;
            const GVector p = node->world.t;
            // The inverse is read just below, so it must first match the node's current placement.
            node->UpdateInverseWorld();
            const Matrix33& inv = node->inverseWorld.R;
            // Turns the reverse of the shadow direction into the caster's own frame, where the
            // stored directions live. A caster that turns under a fixed light therefore needs
            // another image.
            const GVector light = Plus(Plus(Scaled(Normalised(Row(inv, 0)), -down.x), Scaled(Normalised(Row(inv, 1)), -down.y)),
                                       Scaled(Normalised(Row(inv, 2)), -down.z));
            const GVector toCamera{camera.x - p.x, camera.y - p.y, camera.z - p.z};
            const float q = toCamera.LengthSq();
            // The stamp stays old here, so a caster coming back into range is projected anew.
            if (q > kFarthestSq) continue;
            const float fade = Fade(q);
            if (pass == 0) {
                // Reuse leaves the compared values alone, so slow drift adds up from the last
                // projection. At 0.1 units a frame the squares are 0.01, 0.04, 0.09 and 0.16, and
                // the fourth frame projects again.
                const GVector moved{p.x - c->lastPosition[0], p.y - c->lastPosition[1], p.z - c->lastPosition[2]};
                const GVector last{c->lastDirection[0], c->lastDirection[1], c->lastDirection[2]};
                c->reused = firstOfFrame && c->lastFrame == m_lastSerialOfPreviousFrame &&
                            std::fabs(fade - c->lastFade) < kReuseFade && moved.LengthSq() < kReuseMoveSq &&
                            Dot(light, last) > kReuseTurn && Reuse(*c);
                c->lastFrame = serial;
                continue;
            }
            if (lists.Full() || batchLength + 2 > kBatchWords) {
                // Lists full: the rest of the pass casts nothing, and nothing of theirs is kept.
                c->lastFrame = -10;
                c->batchCount = c->vertexCount = 0;
                continue;
            }
            Project(*c, *model, light, fade, down);
            c->lastFrame = serial;
        }
    m_queue.clear();
    Publish();
}

// Picks the stored image for the light, builds the box that carries it and lets the world append
// the triangles it covers. The results are recorded in the caster for the next frame's reuse.
void GShadow::Project(GShadowCaster& c, GShadowModel& model, const GVector& light, float fade, const GVector& down)
{
    GNode& node = *c.queuedNode;
    GVector p = node.world.t;
    // The position the next frame compares with is the node's own, as pass 0 sees it.
    c.lastPosition[0] = p.x, c.lastPosition[1] = p.y, c.lastPosition[2] = p.z;
    c.lastDirection[0] = light.x, c.lastDirection[1] = light.y, c.lastDirection[2] = light.z;
    // The slice starts out empty, so each early return below leaves a caster that owns no
    // triangles.
    c.firstBatch = batchLength;
    c.firstVertex = lists.vertexCount;
    c.batchCount = 0;
    c.vertexCount = 0;

    // Both ends are distances from p along w. With -2 and 15, depth is 0 at -2 and 1 at 15, and p
    // itself lies at 2 / 17, about 0.12.
    float nearEnd = app && app->level.raceRunning ? -2.0f : 0.0f;
    float farEnd = 15.0f;
    const Matrix33& r = node.world.R;
    if (node.controller && node.controller->IsKindOf(CControl::kCar)) {
        GVector offset;
        node.controller->ShadowPlacement(offset, nearEnd, farEnd);
        // The offset is given along the node's own axes, so it goes through the rotation's rows to
        // reach world space.
        p = Plus(p, Plus(Plus(Scaled(Row(r, 0), offset.x), Scaled(Row(r, 1), offset.y)), Scaled(Row(r, 2), offset.z)));
    }
    const int kind = model.Kind();
    const int level = model.Level();
    // The direction maps exist for these two kinds alone.
    if (kind != 0 && kind != 1) return;
    if (level < 0 || level >= kLevels || c.entries.empty()) return;
    const LevelTables& t = m_levels[level];

    // The stored direction nearest the light: the first of the chain close enough moves to its
    // head; without one, the best seen.
    int chosen = -1, previous = -1;
    float best = -2.0f;
    const int count = static_cast<int>(c.entries.size());
    // The step count bounds the walk, so a chain linked into a ring still ends.
    for (int e = c.freeHead, steps = 0; e >= 0 && e < count && steps < count; e = c.entries[e].nextFree, ++steps) {
        const int k = c.entries[e].slot;
        if (k < 0 || k >= static_cast<int>(t.directions.size())) break;
        const float d = Dot(light, t.directions[k]);
        if (d >= best) {
            best = d;
            chosen = k;
        }
        if (d > t.threshold) {
            // With the match at the head, a light that hardly changes is found at the first step.
            // An entry already at the head has no predecessor and needs no relinking.
            if (previous >= 0) {
                c.entries[previous].nextFree = c.entries[e].nextFree;
                c.entries[e].nextFree = c.freeHead;
                c.freeHead = e;
            }
            chosen = k;
            break;
        }
        previous = e;
    }
    if (chosen < 0) return;
    const Frame f = kind == 1 ? t.symmetricFrames[chosen] : t.generalFrames[chosen];
    if (f.frame < 0 || f.frame >= static_cast<int>(model.textures.size()) || f.frame >= model.entryCount) return;
    const float* e = &model.extents[4 * static_cast<size_t>(f.frame)];

    const GVector& v = t.directions[chosen];
    // The image's axes lie across v, the first one without a z part. Along z that formula gives
    // zero, so x stands in: v = (0, 0, 1) yields a = (1, 0, 0) and b = (0, 1, 0).
    GVector a{-v.y, v.x, 0.0f};
    if (a.x == 0.0f && a.y == 0.0f) a = {1.0f, 0.0f, 0.0f};
    a.Normalize();
    const GVector b = Normalised(Cross(v, a));
    // Normalised rows take the node's rotation but not its scale, so the extents count as world
    // units.
    const GVector r0 = Normalised(Row(r, 0)), r1 = Normalised(Row(r, 1)), r2 = Normalised(Row(r, 2));
    const GVector aw = Plus(Plus(Scaled(r0, a.x), Scaled(r1, a.y)), Scaled(r2, a.z));
    const GVector bw = Plus(Plus(Scaled(r0, b.x), Scaled(r1, b.y)), Scaled(r2, b.z));
    const GVector w{-down.x, -down.y, -down.z};

    GShadowVolume volume{};
    const GVector a0 = Plus(p, Scaled(aw, e[0])), a2 = Plus(p, Scaled(aw, e[2]));
    // A mirrored frame runs u the other way. With e[0] = -2 and e[2] = 3, the point p has u = 0.4
    // normally and 0.6 when mirrored.
    if (f.mirrored) Span(a2, a0, volume.planeNormals[0], volume.planeDistances[0]);
    else Span(a0, a2, volume.planeNormals[0], volume.planeDistances[0]);
    Span(Plus(p, Scaled(bw, e[3])), Plus(p, Scaled(bw, e[1])), volume.planeNormals[1], volume.planeDistances[1]);
    Span(Plus(p, Scaled(w, nearEnd)), Plus(p, Scaled(w, farEnd)), volume.planeNormals[2], volume.planeDistances[2]);
    // Each range is the dot product of its test direction with both ends of the box. The third
    // direction keeps only the z part of w, so it tests height alone.
    const float ranges[3][2] = {{Dot(aw, a0), Dot(aw, a2)},
                                {Dot(bw, Plus(p, Scaled(bw, e[1]))), Dot(bw, Plus(p, Scaled(bw, e[3])))},
                                {(p.z + nearEnd * w.z) * w.z, (p.z + farEnd * w.z) * w.z}};
    volume.directions[0] = aw;
    volume.directions[1] = bw;
    volume.directions[2] = {0.0f, 0.0f, w.z};
    for (int i = 0; i < 3; ++i) {
        // The extents may come in either order, while the quick test needs the smaller end first.
        volume.minimum[i] = std::min(ranges[i][0], ranges[i][1]);
        volume.maximum[i] = std::max(ranges[i][0], ranges[i][1]);
    }
    // The first four corners are at farEnd, the last four at nearEnd, each set going round the
    // rectangle in the same order.
    GVector corners[8];
    for (int end = 0; end < 2; ++end) {
        const GVector base = Plus(p, Scaled(w, end == 0 ? farEnd : nearEnd));
        const float along[4][2] = {{e[2], e[3]}, {e[0], e[3]}, {e[0], e[1]}, {e[2], e[1]}};
        for (int i = 0; i < 4; ++i) corners[4 * end + i] = Plus(base, Plus(Scaled(aw, along[i][0]), Scaled(bw, along[i][1])));
    }

    const int first = lists.vertexCount;
    // The batch is opened with a count of 0, because the number of vertices is known only after
    // the receivers have appended theirs.
    batches[batchLength] = static_cast<uint16_t>(model.textures[f.frame]);
    batches[batchLength + 1] = 0;
    batchLength += 2;
    if (app && app->world) app->world->CastShadow(volume, corners, node.Root());
    const int appended = lists.vertexCount - first;
    // Only this caster's vertices are faded, by scaling the alpha they already have.
    for (int i = first; i < lists.vertexCount; ++i) lists.colours[4 * i + 3] *= fade;
    if (appended > 0) {
        batches[batchLength - 1] = static_cast<uint16_t>(appended);
    } else {
        batchLength -= 2;   // an empty batch draws nothing
    }
    c.batchCount = batchLength - c.firstBatch;
    c.vertexCount = appended;
    // This value is baked into the alphas above, so a later reuse must compare against it.
    c.lastFade = fade;
}

// Passes the addresses of the arrays with the counts of this moment, so it has to run again
// whenever the counts change.
void GShadow::Publish()
{
    GRend* rend = app ? app->rend : nullptr;
    if (!rend) return;
    rend->shadows = GRendShadows{active, batches, batchLength, lists.vertexCount, &lists.positions[0].x,
                                 lists.texCoords.data(), lists.colours.data()};
}
