/*
 * Renders boxes into shadow silhouettes and packs the result for the library. DrawShadowStrip gets
 * the number of frames from ShadowFrameCount, picks a viewing direction for each and samples the
 * boxes along it. The strip it returns feeds both ShadowModelPayload, which takes the extents, and
 * WriteShadowStrip, which takes the pixels. The payload needs the same description the strip was
 * drawn from, since kind and level come from there.
 */
#include "KShadowWriter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "KSetArchiveWriter.h"
#include "render/image/ImageFile.h"
#include "world/GShadow.h"

namespace kdata {

namespace {

// The game's own direction and frame tables, built once.
const GShadow& Tables()
{
    static const GShadow* tables = [] {
        auto* s = new GShadow;
        s->InitTables();
        return s;
    }();
    return *tables;
}

float Dot(const std::array<float, 3>& a, const GVector& b) { return a[0] * b.x + a[1] * b.y + a[2] * b.z; }

// Whether the line through p along d meets the box.
bool LineMeetsBox(const GVector& p, const GVector& d, const KShadowBox& box)
{
    // Slab test: the stretch t0 to t1 of the line inside the box is narrowed one axis at a time,
    // and a miss ends with t0 past t1. Boxes behind p count as well, and d need not be of unit
    // length.
    const float pv[3] = {p.x, p.y, p.z}, dv[3] = {d.x, d.y, d.z};
    float t0 = -1e30f, t1 = 1e30f;
    for (int i = 0; i < 3; ++i) {
        const float lo = box.centre[i] - box.half[i], hi = box.centre[i] + box.half[i];
        // A line parallel to this pair of faces can't be divided out; it either lies between them
        // or misses the box.
        if (std::fabs(dv[i]) < 1e-6f) {
            if (pv[i] < lo || pv[i] > hi) return false;
            continue;
        }
        float a = (lo - pv[i]) / dv[i], b = (hi - pv[i]) / dv[i];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    return t0 <= t1;
}

// The image axes of a direction, as the game builds them.
void Axes(const GVector& v, GVector& a, GVector& b)
{
    a = {-v.y, v.x, 0.0f};
    // A vertical direction leaves a zero vector that can't be normalized, so the x axis stands in:
    // v = (0, 0, 1) yields a = x and b = y.
    if (a.x == 0.0f && a.y == 0.0f) a = {1.0f, 0.0f, 0.0f};
    a.Normalize();
    b = {v.y * a.z - v.z * a.y, v.z * a.x - v.x * a.z, v.x * a.y - v.y * a.x};
    b.Normalize();
}

} // namespace

int ShadowFrameCount(int32_t kind, int32_t level)
{
    if (level < 0 || level >= GShadow::kLevels) return 0;
    const GShadow::LevelTables& t = Tables().Tables(level);
    // Kind 2 has level + 2 frames, so level 3 gives 5; an unknown kind gives 0, just like a bad
    // level.
    return kind == 0 ? t.generalFrameCount : kind == 1 ? t.symmetricFrameCount : kind == 2 ? level + 2 : kind == 3 ? 1 : 0;
}

KShadowStrip DrawShadowStrip(const KShadowModelDesc& desc)
{
    KShadowStrip strip;
    const int frames = ShadowFrameCount(desc.kind, desc.level);
    const int size = std::clamp(desc.frameSize, 1, 32);
    strip.frameSize = size;
    strip.frames = frames;
    strip.pixels.assign(static_cast<size_t>(frames) * size * size, 0);
    strip.extents.resize(frames);
    // Must come before the table lookup below, as a level out of range also arrives here as 0
    // frames.
    if (frames == 0) return strip;
    const GShadow::LevelTables& t = Tables().Tables(desc.level);

    // Each frame is drawn from the first direction that was handed it; kinds 2 and 3 look down.
    std::vector<GVector> seen(frames, GVector{0.0f, 0.0f, 1.0f});
    if (desc.kind == 0 || desc.kind == 1) {
        const std::vector<GShadow::Frame>& table = desc.kind == 0 ? t.generalFrames : t.symmetricFrames;
        std::vector<bool> done(frames, false);
        // Entry k of the table belongs to direction k. Mirrored entries are passed over, and
        // `done` keeps later directions from replacing the first one.
        for (size_t k = 0; k < table.size(); ++k)
            if (table[k].mirrored == 0 && table[k].frame < frames && !done[table[k].frame]) {
                seen[table[k].frame] = t.directions[k];
                done[table[k].frame] = true;
            }
    }

    constexpr int kSamples = 4;
    for (int f = 0; f < frames; ++f) {
        GVector a, b;
        Axes(seen[f], a, b);
        // Extents even about the caster: a frame also serves the opposite direction, mirrored.
        float spanA = 0.0f, spanB = 0.0f;
        for (const KShadowBox& box : desc.boxes)
            for (int c = 0; c < 8; ++c) {
                const std::array<float, 3> corner{box.centre[0] + (c & 1 ? box.half[0] : -box.half[0]),
                                                  box.centre[1] + (c & 2 ? box.half[1] : -box.half[1]),
                                                  box.centre[2] + (c & 4 ? box.half[2] : -box.half[2])};
                // Measured from the object's origin, not the box's centre: a box reaching from 1
                // to 3 along a gives spanA 3, and extents of -3.85 and 3.85 with the border.
                spanA = std::max(spanA, std::fabs(Dot(corner, a)));
                spanB = std::max(spanB, std::fabs(Dot(corner, b)));
            }
        // A border of soft, empty pixels around the silhouette.
        spanA = spanA * 1.25f + 0.1f;
        spanB = spanB * 1.25f + 0.1f;
        strip.extents[f] = {-spanA, -spanB, spanA, spanB};
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                int hits = 0;
                for (int s = 0; s < kSamples * kSamples; ++s) {
                    // u runs from e0 to e2 across, v from e3 down to e1.
                    const float u = (x + (s % kSamples + 0.5f) / kSamples) / size;
                    const float v = (y + (s / kSamples + 0.5f) / kSamples) / size;
                    const float pa = -spanA + 2.0f * spanA * u, pb = spanB - 2.0f * spanB * v;
                    const GVector p{pa * a.x + pb * b.x, pa * a.y + pb * b.y, pa * a.z + pb * b.z};
                    for (const KShadowBox& box : desc.boxes)
                        if (LineMeetsBox(p, seen[f], box)) {
                            ++hits;
                            break;
                        }
                }
                // Coverage in sixteenths: at strength 0.8 a pixel with 8 of 16 samples hit gets
                // 102 and a full one 204. The clamp caps strengths above 1.
                const float alpha = desc.strength * 255.0f * hits / (kSamples * kSamples);
                strip.pixels[(static_cast<size_t>(f) * size + y) * size + x] =
                    static_cast<uint8_t>(std::clamp(static_cast<int>(alpha + 0.5f), 0, 255));
            }
    }
    return strip;
}

std::vector<uint8_t> ShadowModelPayload(const KShadowModelDesc& desc, const KShadowStrip& strip)
{
    std::vector<uint8_t> out(32, 0);
    // At most 31 bytes go into the 32 zeroed ones, so the name stays zero-terminated.
    std::copy_n(desc.name.begin(), std::min<size_t>(desc.name.size(), 31), out.begin());
    PutU32(out, static_cast<uint32_t>(desc.frameSize));
    PutU32(out, static_cast<uint32_t>(desc.level));
    PutU32(out, static_cast<uint32_t>(desc.kind));
    PutU32(out, static_cast<uint32_t>(strip.extents.size()));
    for (const auto& e : strip.extents)
        for (float value : e) PutF32(out, value);
    return out;
}

KChunk ShadowChunk(const KShadowModelDesc& desc, const KShadowStrip& strip)
{
    return BytesChunk(1, ShadowModelPayload(desc, strip));
}

std::string WriteShadowStrip(const std::string& folder, const std::string& name, const KShadowStrip& strip)
{
    if (strip.frames <= 0 || strip.frameSize <= 0) return {};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    uint8_t grey[kImagePaletteBytes];
    // Palette entry i is grey level i, so each pixel byte is both the index and the shade.
    for (int i = 0; i < 256; ++i) grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<uint8_t>(i);
    const std::string path = (std::filesystem::path(folder) / (name + ".tga")).string();
    const int height = strip.frames * strip.frameSize;
    if (!SaveTga(path.c_str(), grey, strip.pixels.data(), strip.frameSize, 0, 0, strip.frameSize, height, 8, 8, 1))
        return {};
    return path;
}

}  // namespace kdata
