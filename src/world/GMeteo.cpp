// Weather: the pool of rain and snow particles in a repeating cube, how it follows the level's
// amounts, moves with the wind, and is drawn around each camera under the placed shelters.
#include "world/GMeteo.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/CProfileScope.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "world/GMarkers.h"
#include "world/GObject.h"
#include "world/GView.h"
#include "world/GWorldContext.h"
#include "world/light/GLightMath.h"

using namespace lightmath;

namespace {

constexpr int kProfileUpdate = 20;   // GMeteo_Update
constexpr int kProfileRender = 21;   // GMeteo_Render
constexpr float kSwirlSpeed = 0.3f;  // m/s
constexpr float kDriftScale = 0.03f;
constexpr float kDriftRange = 100.0f;
constexpr float kMinAlpha = 0.01f;
constexpr float kStreakSeconds = 0.1f;
constexpr int kTextureClamped = 12;   // clamped in both directions
constexpr int kSpriteMaterialKind = 8;

// The frustum planes that pass through the camera: near (before its offset) and the four sides.
// The far plane's normal faces back towards the camera, so a test through the camera would
// refuse everything in front of it.
constexpr int kCameraPlanes[5] = {0, 1, 2, 4, 5};

// Brings x into -half..half of a field that repeats every `period`, however far outside it lies;
// a value that is not finite goes to the middle.
float WrapInto(float x, float half, float period)
{
    if (x >= -half && x <= half) return x;
    if (!std::isfinite(x)) return 0.0f;
    float r = std::fmod(x + half, period);
    if (r < 0.0f) r += period;
    return std::min(r - half, half);
}

GVector Apply44(const Matrix44& m, const GVector& p)
{
    return {m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3], m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
            m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]};
}

// The low 32 bits of a time-stamp reading as a signed number, times -0.50001526 (the float of
// bits 0xBF000100), truncated: the way a fresh seed is spread.
uint32_t SpreadSeed(uint32_t stamp)
{
    const float scale = std::bit_cast<float>(0xBF000100u);
    const float v = static_cast<float>(static_cast<int32_t>(stamp)) * scale;
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

// A factor of a shelter along one axis: 1 inside 0..size, falling to 0 over the margin.
float ShelterAxis(float l, float size, float inverseMargin)
{
    const float d = l < 0.0f ? -l : (l > size ? l - size : 0.0f);
    return 1.0f - d * inverseMargin;
}

} // namespace

GMeteo::GMeteo(GWorldContext* application) : app(application)
{
    for (int j = 0; j < 256; ++j) {
        const double a = 2.0 * 3.14159265358979323846 * j / 256.0;
        swirlSin[j] = static_cast<float>(kSwirlSpeed * std::sin(a));
        swirlCos[j] = static_cast<float>(kSwirlSpeed * std::cos(a));
    }
}

void GMeteo::ReadConfig()
{
    active = gc ? gc->config.GetInt("meteo", "active", 1) : 1;
}

float GMeteo::SnowShare(float rain, float snow)
{
    const float total = rain + snow;
    return total > 0.0f ? snow / total : 0.0f;
}

void GMeteo::Amounts(float& total, float& share) const
{
    const float rain = level ? std::clamp(level->MeteoRain(), 0.0f, 1.0f) : 0.0f;
    const float snow = level ? std::clamp(level->MeteoSnow(), 0.0f, 1.0f) : 0.0f;
    total = rain + snow;
    share = SnowShare(rain, snow);
}

float GMeteo::Fraction()
{
    return static_cast<float>(NextRandom(&seed)) / 32768.0f;
}

int GMeteo::NextPhaseByte()
{
    phaseSeed = phaseSeed * 214013u + 2531011u;
    return static_cast<int>((phaseSeed >> 16) & 255u);
}

void GMeteo::ReseedFromClock()
{
    const uint32_t stamp = app ? app->fx.TimeSeed() : kInitialSeed;
    seed = SpreadSeed(stamp);
}

void GMeteo::InitSnowFlake(GMeteoParticle& p)
{
    const float r1 = Fraction(), r2 = Fraction(), r3 = Fraction(), r4 = Fraction();
    p.velocity = {0.01f * r1, 0.01f * r2, -0.5f};
    p.size = 0.05f + 0.1f * r3;
    const int phase = NextPhaseByte();
    const int alpha = std::clamp(static_cast<int>(255.0f / (1.1f + 3.0f * r4)), 0, 255);
    p.word = (p.word & 0xFFFF0000u) | static_cast<uint32_t>(phase) << 8 | static_cast<uint32_t>(alpha);
}

void GMeteo::InitRainDrop(GMeteoParticle& p)
{
    const float r1 = Fraction(), r2 = Fraction(), r3 = Fraction();
    p.velocity = {0.01f * r1, 0.01f * r2, -10.0f};
    p.size = (0.03f + 0.07f * r3) * 0.3f;
}

void GMeteo::InitParticle(GMeteoParticle& p, bool snow)
{
    p.word = snow ? GMeteoParticle::kSnow : 0u;
    const float x = Fraction(), y = Fraction(), z = Fraction();
    p.position = {x * halfCube, y * halfCube, z * halfCube};
    if (snow)
        InitSnowFlake(p);
    else
        InitRainDrop(p);
    p.word &= ~GMeteoParticle::kDrawn;
}

void GMeteo::Setup(int maxCount, int size)
{
    if (maxCount < 0 || size < 1) {
        LogWarning("Weather: a pool of %d particles in a cube of %d m cannot be made; the weather is empty", maxCount, size);
        maxCount = std::max(maxCount, 0);
        size = std::max(size, 1);
    }
    capacity = maxCount;
    particles.assign(static_cast<size_t>(maxCount), GMeteoParticle{});
    cubeSize = size;
    cubeSizeF = static_cast<float>(size);
    halfCube = cubeSizeF * 0.5f;
    // The clock of an earlier race means nothing to this one.
    lastTime = 0.0f;
    invDt = 0.0f;

    float total, share;
    Amounts(total, share);
    count = std::clamp(static_cast<int>(static_cast<float>(maxCount) * total), 0, maxCount);
    ReseedFromClock();
    phaseSeed = app ? app->fx.TimeSeed() : kInitialSeed;
    // The flakes counted and the flakes made are the same number.
    snowCount = static_cast<int>(static_cast<float>(count) * share);
    for (int i = 0; i < count; ++i) InitParticle(particles[static_cast<size_t>(i)], i < snowCount);
    LoadTextures();
}

void GMeteo::LoadTextures()
{
    TextManager* textures = app ? app->mesh.textures : nullptr;
    GRend* rend = app ? app->rend : nullptr;
    const std::string rainName = level && !level->RainTextureName().empty() ? level->RainTextureName() : "rain";
    const std::string snowName = level && !level->SnowTextureName().empty() ? level->SnowTextureName() : "snow";
    if (textures) textures->BeginRegistration();
    auto make = [&](GMaterialDesc& d, const std::string& name) {
        d = GMaterialDesc{};
        GMaterialDesc::SetName(d.texture1, name);
        GMaterialDesc::SetName(d.texture2, "");
        d.textureId1 = textures ? textures->GetTextureId(name.c_str(), 0, kTextureClamped) : 0;
        d.textureId2 = 0;
        d.kind = kSpriteMaterialKind;
        return rend ? rend->RegisterMaterial(&d) : -1;
    };
    rainMaterial = make(rainDesc, rainName);
    snowMaterial = make(snowDesc, snowName);
    if (textures) textures->EndRegistration(1);
}

void GMeteo::RemoveParticle(int i)
{
    if (particles[static_cast<size_t>(i)].IsSnow()) --snowCount;
    if (i != count - 1) particles[static_cast<size_t>(i)] = particles[static_cast<size_t>(count - 1)];
    --count;
}

void GMeteo::Update()
{
    if (!active) return;
    CProfileScope profile(kProfileUpdate);
    const float now = app ? app->SimSeconds() : 0.0f;
    if (lastTime == 0.0f) lastTime = now;
    // A clock set back (a replay, a restarted race) moves nothing rather than everything back.
    const float dt = std::max(now - lastTime, 0.0f);
    const uint32_t phase = static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(now) * 256.0));
    lastTime = now;

    float total, share;
    Amounts(total, share);
    const float speed = level ? level->MeteoChangeSpeed() : 0.3f;

    // The amount: towards the level's, a limited number of particles per second.
    const int target = std::clamp(static_cast<int>(static_cast<float>(capacity) * total), 0, capacity);
    int step = std::max(1, SaturateInt(static_cast<double>(capacity) * speed * dt));
    int delta = std::clamp(target - count, -step, step);
    if (delta > 0) {
        ReseedFromClock();
        const int grown = std::min(count + delta, capacity);
        int want = static_cast<int>(static_cast<float>(grown) * share) - snowCount;
        while (count < grown) {
            const bool snow = want > 0;
            if (snow) {
                --want;
                ++snowCount;
            }
            InitParticle(particles[static_cast<size_t>(count)], snow);
            ++count;
        }
    } else if (delta < 0) {
        // Particles seen in the last render stay, so nothing vanishes before the eyes.
        for (int i = count - 1; i >= 0 && delta < 0; --i)
            if (!(particles[static_cast<size_t>(i)].word & GMeteoParticle::kDrawn)) {
                RemoveParticle(i);
                ++delta;
            }
    }

    // The share of snow: a limited number of particles change kind per second.
    step = std::max(1, SaturateInt(static_cast<double>(count) * speed * dt));
    int want = std::clamp(static_cast<int>(static_cast<float>(count) * share) - snowCount, -step, step);
    for (int i = 0; i < count && want != 0; ++i) {
        GMeteoParticle& p = particles[static_cast<size_t>(i)];
        if (want > 0 && !p.IsSnow()) {
            p.word = GMeteoParticle::kSnow;
            InitSnowFlake(p);
            ++snowCount;
            --want;
        } else if (want < 0 && p.IsSnow()) {
            p.word = 0;
            InitRainDrop(p);
            --snowCount;
            ++want;
        }
    }

    invDt = dt > 0.0f ? 1.0f / dt : 0.0f;
    wind = {0.0f, 0.0f, 0.0f};
    if (level) level->GetWind(now, wind);

    for (int i = 0; i < count; ++i) {
        GMeteoParticle& p = particles[static_cast<size_t>(i)];
        // Flakes circle at their own rate; rain (both bytes 0) always takes the first entry.
        const uint32_t k = ((static_cast<uint32_t>(p.AlphaByte()) * phase + static_cast<uint32_t>(p.PhaseByte())) >> 8) & 255u;
        const GVector move{p.velocity.x + swirlSin[k] + wind.x, p.velocity.y + swirlCos[k] + wind.y,
                           p.velocity.z + wind.z};
        p.position = {WrapInto(p.position.x + dt * move.x, halfCube, cubeSizeF),
                      WrapInto(p.position.y + dt * move.y, halfCube, cubeSizeF),
                      WrapInto(p.position.z + dt * move.z, halfCube, cubeSizeF)};
    }

    drift = {WrapInto(drift.x + kDriftScale * dt * wind.x, kDriftRange, 2.0f * kDriftRange),
             WrapInto(drift.y + kDriftScale * dt * wind.y, kDriftRange, 2.0f * kDriftRange),
             WrapInto(drift.z + kDriftScale * dt * wind.z, kDriftRange, 2.0f * kDriftRange)};
    if (app) app->lamps.windDrift = drift;
}

void GMeteo::Render(GView* view)
{
    if (!active || !view) return;
    CProfileScope profile(kProfileRender);
    const float h = cubeSizeF * 0.5f;
    const GVector P = view->GetPosition();
    // A camera that jumped has no speed to lean the streaks by.
    if (view->poseChanged) {
        view->poseChanged = 0;
        view->previousCameraPosition = P;
    }
    const GVector c = Mul(Sub(P, view->previousCameraPosition), 0.5f * invDt);
    GVector rel = Sub(wind, c);
    const float relLengthSq = Dot(rel, rel);
    if (relLengthSq > kMaxRelativeWind * kMaxRelativeWind) rel = Mul(rel, kMaxRelativeWind / std::sqrt(relLengthSq));
    view->previousCameraPosition = P;

    for (int i = 0; i < count; ++i) particles[static_cast<size_t>(i)].word &= ~GMeteoParticle::kDrawn;
    GRend* rend = app ? app->rend : nullptr;
    if (!rend || count == 0) return;

    // The cube corner at or next to the camera, towards zero.
    auto corner = [&](float p) { return static_cast<float>(SaturateInt(p) / cubeSize * cubeSize); };
    const GVector S{corner(P.x), corner(P.y), corner(P.z)};
    const Matrix44 M = *rend->GetMatrix(rend->StoreMatrix());

    // The nearest shelters, nearest first.
    const GBoxVolume* shelters[kMaxShelters];
    float shelterDistance[kMaxShelters];
    int shelterCount = 0;
    for (const GBoxVolume* v = app->boxVolumes; v; v = v->nextVolume) {
        const GVector d = Sub(v->worldCentre, P);
        const float dist = Dot(d, d);
        int at = shelterCount;
        while (at > 0 && shelterDistance[at - 1] > dist) --at;
        if (at >= kMaxShelters) continue;
        const int last = std::min(shelterCount, kMaxShelters - 1);
        for (int j = last; j > at; --j) {
            shelters[j] = shelters[j - 1];
            shelterDistance[j] = shelterDistance[j - 1];
        }
        shelters[at] = v;
        shelterDistance[at] = dist;
        shelterCount = std::min(shelterCount + 1, kMaxShelters);
    }

    // Every particle stands for the field repeated at half-cube offsets: up to eight copies.
    const GVector offsets[8] = {{0, 0, 0},  {-h, 0, 0},  {0, -h, 0},  {-h, -h, 0},
                                {0, 0, -h}, {-h, 0, -h}, {0, -h, -h}, {-h, -h, -h}};
    const GVector base = Sub(S, P);
    for (const GVector& o : offsets) {
        for (int i = 0; i < count; ++i) {
            GMeteoParticle& p = particles[static_cast<size_t>(i)];
            const GVector r{WrapInto(base.x + o.x + p.position.x, h, cubeSizeF),
                            WrapInto(base.y + o.y + p.position.y, h, cubeSizeF),
                            WrapInto(base.z + o.z + p.position.z, h, cubeSizeF)};
            const float w = h * h - Dot(r, r);
            if (w <= 0.0f) continue;
            bool inside = true;
            for (int plane : kCameraPlanes)
                if (Dot(view->planeNormals[plane], r) < -p.size) {
                    inside = false;
                    break;
                }
            if (!inside) continue;
            const GVector W = Add(r, P);
            // Full strength inside the sphere except at its rim, so that a shelter's margin
            // really fades the weather rather than only its outermost sliver.
            float alpha = std::min(w, 1.0f);
            for (int s = 0; s < shelterCount; ++s) {
                const GBoxVolume& v = *shelters[s];
                const GVector L = TransformPoint(v.inversePlacement, W);
                const float m = v.fadeMargin;
                if (L.x < -m || L.y < -m || L.z < -m || L.x > v.size.x + m || L.y > v.size.y + m ||
                    L.z > v.size.z + m)
                    continue;
                const float q = ShelterAxis(L.x, v.size.x, v.inverseMargin) *
                                ShelterAxis(L.y, v.size.y, v.inverseMargin) *
                                ShelterAxis(L.z, v.size.z, v.inverseMargin);
                alpha *= 1.0f - q;
            }
            if (alpha <= kMinAlpha) continue;
            const GVector V = Apply44(M, W);
            const float colour[4] = {1.0f, 1.0f, 1.0f, alpha};
            if (p.IsSnow()) {
                rend->QueueParticle(snowMaterial, colour, 0, p.size, V, V, 0.0f, 1.0f);
            } else {
                const GVector T = Sub(W, Mul(Add(rel, p.velocity), kStreakSeconds));
                rend->QueueParticle(rainMaterial, colour, 1, p.size, V, Apply44(M, T), 0.0f, 1.0f);
            }
            p.word |= GMeteoParticle::kDrawn;
        }
    }
}
