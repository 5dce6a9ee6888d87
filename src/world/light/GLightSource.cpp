/*
 * Loads static lights, builds them from lamps and beams, decides which nodes they may affect and
 * draws their gizmos. Load and the two emitter conversions fill the parameters and then call
 * Prepare, which derives the shading words and, for shapes other than windows, the object box.
 * Name filters and Reaches answer whether a node is lit, while Link ties a node to the light link
 * whose values carry the level. Animate passes that level on to the light calculator when there is
 * one.
 */
#include "world/light/GLightSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/GLog.h"
#include "core/GStream.h"
#include "render/GRend.h"
#include "world/GGizmo.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GObjectRecord.h"
#include "world/GWorldContext.h"
#include "world/light/GBeamLight.h"
#include "world/light/GLamp.h"
#include "world/light/GLightMath.h"
#include "world/light/GLightRecordBytes.h"

namespace {

uint32_t ElfHash(const char* name)
{
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        h = (h << 4) + *p;
        // The top four bits are folded back into bits 4 to 7 and then cleared, so the hash stays
        // within 28 bits.
        if (const uint32_t g = h & 0xF0000000u) {
            h ^= g >> 24;
            h &= ~g;
        }
    }
    return h;
}

// Reads n bytes in pieces, so a size that the stream cannot back is found out before it is
// allocated whole.
bool ReadBytes(GStream& stream, std::vector<char>& out, uint32_t n)
{
    constexpr uint32_t kPiece = 4096;
    out.clear();
    for (uint32_t done = 0; done < n;) {
        const uint32_t piece = std::min(kPiece, n - done);
        out.resize(done + piece);
        if (!stream.Serialize(out.data() + done, piece)) return false;
        done += piece;
    }
    return true;
}

} // namespace

// ---- name lists ----

int GLightNames::Read(GStream& stream)
{
    GObjectRecord head(12);
    if (!head.Read(stream, "Light source name list")) return 0;
    mode = head.U32(0);
    count = head.U32(4);
    blockSize = head.U32(8);
    entries.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t word[4];
        if (!stream.Serialize(word, 4)) {
            LogWarning("Light source name list: %u names announced, the chunk ends after %u", count, i);
            return 0;
        }
        // The chain link stays at -1 until Index has hashed the names.
        entries.push_back({lightbytes::U32(word), -1});
    }
    if (!ReadBytes(stream, block, blockSize)) {
        LogWarning("Light source name list: the %u-byte name block is cut short", blockSize);
        return 0;
    }
    // This check has to come before Index, because hashing and comparing run up to the terminating
    // zero without a bound of their own.
    for (const Entry& e : entries) {
        // Each name starts inside the block and ends in a zero inside it.
        if (e.offset >= blockSize || !std::memchr(block.data() + e.offset, 0, blockSize - e.offset)) {
            LogWarning("Light source name list: a name at offset %u does not end inside the %u-byte block", e.offset,
                       blockSize);
            return 0;
        }
    }
    Index();
    return 1;
}

void GLightNames::Index()
{
    // The count must be a power of two, since the hash is masked with bucketCount - 1. An empty
    // list still gets one bucket, which tells it apart from no list at all.
    bucketCount = count <= 1 ? 1 : 2;
    heads.assign(bucketCount, -1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint32_t bucket = ElfHash(block.data() + entries[i].offset) & (bucketCount - 1);
        // Each name goes in at the front of its chain; -1 ends the chain.
        entries[i].next = heads[bucket];
        heads[bucket] = static_cast<int32_t>(i);
    }
}

bool GLightNames::Contains(const char* name) const
{
    if (!name || bucketCount == 0) return false;
    for (int32_t i = heads[ElfHash(name) & (bucketCount - 1)]; i != -1; i = entries[static_cast<size_t>(i)].next)
        if (std::strcmp(block.data() + entries[static_cast<size_t>(i)].offset, name) == 0) return true;
    return false;
}

// ---- the light source ----

float* GLightSourceBase::GetColourData(GNode* node)
{
    // Asking for the colour data creates the link if the node has none yet, so null comes back
    // only when Link yields none.
    GLightLink* link = Link(node);
    return link ? link->values : nullptr;
}

GLightSource::GLightSource(GWorldContext* application) : GLightSourceBase(application) {}

// Prepare is not called on the copy: the copied parameters are already derived, and converting the
// spot angles again would corrupt them. The box is copied separately because CopyFrom leaves it
// alone.
GObject* GLightSource::Clone() const
{
    auto* copy = new GLightSource(app);
    copy->CopyFrom(*this);
    copy->box = box;
    return copy;
}

void GLightSource::CopyFrom(const GLightSource& other)
{
    CopyAnimFrom(other);
    params = other.params;
    // Without the flag the target keeps the names it had.
    if (params.flags & GLightParams::kNameList) names = other.names;
}

int GLightSource::Load(GStream& stream)
{
    GObjectRecord r(GLightParams::kSize);
    if (!r.Read(stream, "Light source")) return 0;
    params.Read(r.At(0));
    // Cleared first, so loading a record without a list into a used object leaves no old names
    // behind.
    names = GLightNames{};
    if ((params.flags & GLightParams::kNameList) && !names.Read(stream)) {
        names = GLightNames{};
        return 0;
    }
    Prepare();
    return 1;
}

void GLightSource::Prepare()
{
    params.Prepare();
    const float far = params.far;
    switch (params.Shape()) {
    case kLightPoint:
        box.minimum = {-far, -far, -far};
        box.maximum = {far, far, far};
        break;
    case kLightDirectional:
        box.minimum = box.maximum = {0.0f, 0.0f, 0.0f};
        break;
    case kLightSpot: {
        // params.Prepare has already turned the angle into 1 - cos, so acos(1 - outer) recovers
        // it, and the clamp keeps acos within its domain. With outer 0.5 the angle is 60 degrees
        // and x is about 1.73 times far. The cone opens towards negative z.
        const float x = far * std::tan(std::acos(std::clamp(1.0f - params.outer, -1.0f, 1.0f)));
        const float y = far * std::tan(std::acos(std::clamp(1.0f - params.outerY, -1.0f, 1.0f)));
        box.minimum = {-x, -y, -far};
        box.maximum = {x, y, 0.0f};
        break;
    }
    case kLightTube:
        box.minimum = {-far, -far, -far};
        // The tube extends along positive z by outer, so only that side grows beyond the range.
        box.maximum = {far, far, far + params.outer};
        break;
    default: break;   // windows keep the box they were given
    }
}

int GLightSource::IncludesName(const char* name) const
{
    // Without an include list every name passes. An include list with no entries admits none, and
    // a null name fails any include list.
    if (!(names.mode & 1) || names.bucketCount == 0) return 1;
    return names.Contains(name) ? 1 : 0;
}

int GLightSource::ExcludesName(const char* name) const
{
    // A null name is never excluded.
    if ((names.mode & 1) || names.bucketCount == 0 || !name) return 0;
    return names.Contains(name) ? 1 : 0;
}

// A coarse test that may accept nodes the light does not actually touch. Directional and tube
// lights accept everything, even a null node, because their test comes before the null check;
// unknown shapes accept nothing.
int GLightSource::Reaches(const GNode* node, const GVector& p) const
{
    const uint32_t shape = params.Shape();
    if (shape == kLightDirectional || shape == kLightTube) return 1;
    if (shape > kLightWindow || !node) return 0;
    const float r = params.far;
    // Compares each axis on its own, as if the light were a cube of half size far around p.
    if (node->flags & kNodeBoxValid) {
        return std::fabs(node->boxCentre.x - p.x) <= r + node->boxHalf.x &&
               std::fabs(node->boxCentre.y - p.y) <= r + node->boxHalf.y &&
               std::fabs(node->boxCentre.z - p.z) <= r + node->boxHalf.z;
    }
    const GVector q = node->world.t;
    const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    const float reach = r + node->radius;
    // The sign is tested because squaring would hide it: a reach of -2 would otherwise accept
    // nodes within distance 2.
    return reach >= 0.0f && dx * dx + dy * dy + dz * dz <= reach * reach;
}

GLightLink* GLightSource::Link(GNode* node)
{
    if (!node) return nullptr;
    // An existing link is reused, so repeated calls neither register the node again nor attach a
    // second link.
    if (auto* link = static_cast<GLightLink*>(node->FindData(GNodeData::kLightLink))) return link;
    if (app && app->lightCalc) return app->lightCalc->Register(this, node);
    // With no calculator to register with, a bare link is attached to the node, so the level still
    // has a place to live.
    auto* link = new GLightLink;
    link->node = node;
    node->AddData(link);
    return link;
}

void GLightSource::Animate(GView* view, GNode* node)
{
    GAnimObject::Animate(view, node);
    // Fetched after the base animation has run, so the level noted below is the one in force after
    // this step. Link may create the link here.
    GLightLink* link = node ? Link(node) : nullptr;
    if (link && app && app->lightCalc) app->lightCalc->NoteLevel(link->index, link->values[0]);
}

// ---- lights made from lamps and beams ----

GLightSource* GLightSource::FromLamp(const GLamp& lamp)
{
    const GLampRecord& r = lamp.record;
    // Corners 0 to 3 form one end of the lamp's frustum and 4 to 7 the other, in matching order.
    const GVector* c = r.frustum;
    auto* light = new GLightSource(lamp.app);
    light->CopyAnimFrom(lamp);
    GLightParams& p = light->params;
    p.flags = static_cast<uint32_t>(kLightWindow) | GLightParams::kFromEmitter;
    // The lamp keeps blue, green, red; a light's c0 is red.
    p.colour[0] = r.colour[2];
    p.colour[1] = r.colour[1];
    p.colour[2] = r.colour[0];
    p.intensity = r.beamIntensity;
    p.falloff = 0;
    p.wrap = 0.0f;
    p.reserved = 0;
    // The range follows from the frustum's depth: a depth of 5 gives near 10 and far 20.
    const float d = c[4].z - c[0].z;
    p.near = 2.0f * d;
    p.far = 4.0f * d;
    // WindowTerm uses inner as the half width at the light and adds outer in proportion to z /
    // far. Ends 2 and 6 wide therefore give inner 1 and outer 2.
    p.inner = (c[1].x - c[0].x) / 2.0f;
    p.outer = (c[5].x - c[4].x) / 2.0f - p.inner;
    p.innerY = (c[0].y - c[3].y) / 2.0f;
    p.outerY = (c[4].y - c[7].y) / 2.0f - p.innerY;
    // Fills in the inverse range. For a window it leaves both the half widths and the box alone,
    // so the box is set from the corners afterwards.
    light->Prepare();
    light->box.minimum = {std::min(c[3].x, c[7].x), std::min(c[3].y, c[7].y), 0.0f};
    light->box.maximum = {std::max(c[1].x, c[5].x), std::max(c[1].y, c[5].y), c[7].z};
    return light;
}

GLightSource* GLightSource::FromBeam(const GBeamLight& beam)
{
    auto* light = new GLightSource(beam.app);
    light->CopyAnimFrom(beam);
    // Decoded into the light's own parameters, so Prepare converts the angles there and the beam's
    // record keeps its stored form.
    light->params.Read(beam.lightRecord);
    light->Prepare();
    return light;
}

GObject* GLightSource::FromEmitter(GObject& emitter)
{
    if (auto* lamp = dynamic_cast<GLamp*>(&emitter))
        return (lamp->record.lampFlags & GLampRecord::kLightChild) ? FromLamp(*lamp) : nullptr;
    if (auto* beam = dynamic_cast<GBeamLight*>(&emitter)) {
        // This copy serves only to test the flag; FromBeam decodes the record again.
        GLightParams record;
        record.Read(beam->lightRecord);
        return (record.flags & GLightParams::kFromEmitter) ? FromBeam(*beam) : nullptr;
    }
    return nullptr;
}

// ---- the gizmo ----

namespace {

uint32_t GizmoColour(const float colour[3], float scale)
{
    // c0 is red, as on every colour path.
    return 0xFF000000u | uint32_t{lightmath::ColourByte(colour[0] * scale)} << 16 |
           uint32_t{lightmath::ColourByte(colour[1] * scale)} << 8 | lightmath::ColourByte(colour[2] * scale);
}

// Draws a cone with its tip at the origin: an ellipse with half axes a and b at z = -d, in 20
// steps of 18 degrees, and four lines from the tip to the ends of its axes.
void Ellipse(GRend& rend, float d, float a, float b)
{
    constexpr int kSegments = 20;
    constexpr double kStep = 6.283185307179586 * 0.05;
    rend.Begin(kPrimLineLoop, kSegments);
    for (int k = 0; k < kSegments; ++k)
        rend.Vertex3f(a * static_cast<float>(std::cos(k * kStep)), b * static_cast<float>(std::sin(k * kStep)), -d);
    rend.End();
    rend.Begin(kPrimLines, 8);
    const float ends[4][2] = {{a, 0}, {-a, 0}, {0, b}, {0, -b}};
    for (const auto& e : ends) {
        rend.Vertex3f(0, 0, 0);
        rend.Vertex3f(e[0], e[1], -d);
    }
    rend.End();
}

// Undoes the 1 - cos conversion to get the cone's half width at distance d: a value of 0.5 at d =
// 10 gives about 17.3.
float HalfAxis(float d, float value) { return d * std::tan(std::acos(std::clamp(1.0f - value, -1.0f, 1.0f))); }

} // namespace

void GLightSource::DrawHelper(GView*, GNode* node)
{
    GRend* rend = app ? app->rend : nullptr;
    const uint32_t shape = params.Shape();
    if (!rend || !node || shape == kLightDirectional) return;
    // The sign of the intensity picks the switch, so adding and subtracting lights can be shown
    // separately.
    if (!app->Switch(params.intensity >= 0.0f ? kSwitchLights0 : kSwitchLights1)) return;
    const float magnitude = std::fabs(params.intensity);
    gizmo::Begin(*rend);
    if (shape == kLightPoint) {
        // A small octahedron marks the light itself, with tips at a tenth of the near distance;
        // green stands for a light that subtracts.
        const float k = 0.1f * params.near;
        rend->SetColour(params.intensity < 0.0f ? gizmo::kGreen : gizmo::kWhite);
        const GVector tips[6] = {{k, 0, 0}, {-k, 0, 0}, {0, k, 0}, {0, -k, 0}, {0, 0, k}, {0, 0, -k}};
        static const int kEdges[12][2] = {{0, 2}, {2, 1}, {1, 3}, {3, 0}, {0, 4}, {2, 4},
                                          {1, 4}, {3, 4}, {0, 5}, {2, 5}, {1, 5}, {3, 5}};
        // 24 vertices are the two ends of the 12 edges, so this number must follow the table.
        rend->Begin(kPrimLines, 24);
        for (const auto& e : kEdges)
            for (int v : e) rend->Vertex(tips[v]);
        rend->End();
        // The far sphere is drawn at a quarter of the brightness of the near one, which tells the
        // two apart.
        const float passes[2][2] = {{params.far, magnitude * 0.25f}, {params.near, magnitude}};
        for (const auto& pass : passes) {
            rend->SetColour(GizmoColour(params.colour, pass[1]));
            const float r = pass[0];
            // Each sphere is shown as three circles, one in each coordinate plane.
            for (int plane = 0; plane < 3; ++plane) {
                rend->Begin(kPrimLineLoop, 20);
                for (int s = 0; s < 20; ++s) {
                    const float a = static_cast<float>(6.283185307179586 * 0.05 * s);
                    const float u = r * std::cos(a), v = r * std::sin(a);
                    if (plane == 0) rend->Vertex3f(u, v, 0);
                    else if (plane == 1) rend->Vertex3f(u, 0, v);
                    else rend->Vertex3f(0, u, v);
                }
                rend->End();
            }
            rend->Begin(kPrimLines, 6);
            for (const GVector& axis : {GVector{r, 0, 0}, GVector{0, r, 0}, GVector{0, 0, r}}) {
                rend->Vertex(GVector{-axis.x, -axis.y, -axis.z});
                rend->Vertex(axis);
            }
            rend->End();
        }
    } else if (shape == kLightSpot) {
        // Each distance gets two cones, the inner one at full light and the outer one where it
        // ends.
        const float passes[2][2] = {{params.near, magnitude}, {params.far, magnitude * 0.5f}};
        for (const auto& pass : passes) {
            rend->SetColour(GizmoColour(params.colour, pass[1]));
            const float d = pass[0];
            Ellipse(*rend, d, HalfAxis(d, params.inner), HalfAxis(d, params.innerY));
            Ellipse(*rend, d, HalfAxis(d, params.outer), HalfAxis(d, params.outerY));
        }
    }
    // Every path after gizmo::Begin has to arrive here, including tubes and windows, for which
    // nothing is drawn in between.
    gizmo::End(*rend);
}
