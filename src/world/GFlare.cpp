// Lens flares and coronas: the world's flare sets, a view's flare instances, and their drawing.
#include "world/GFlare.h"

#include <algorithm>
#include <cstddef>

#include "core/CProfileScope.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "world/GView.h"
#include "world/GWorld.h"
#include "world/GWorldContext.h"
#include "world/light/GLamp.h"

// RenderLF hands the renderer the address of halfSize, and the values after it are read as one
// run. Moving or inserting a field in GCorona would feed it wrong numbers.
static_assert(offsetof(GCorona, centre) == 4 && offsetof(GCorona, colour) == 16 && offsetof(GCorona, pass) == 32,
              "a corona's first eight values are the renderer's packed sprite record");

namespace {

// Sections of the frame profiler.
enum : int { kProfRenderLF1 = 29, kProfRenderLF3 = 30 };

// Sprite names and flags of the texture manager: clamped in u and v.
constexpr int kSpriteClamp = 12;

struct ElementSpec {
    const char* sprite;
    float position, size;
    const float* colour;
    float intensity;
};

// The largest component of each tint is 1, so a set built from them gets a maxColour of 1 and its
// flares are weighed by their own intensity alone.
constexpr float kWhite[3] = {1.0f, 1.0f, 1.0f};
constexpr float kBlue[3] = {39.0f / 70.0f, 61.0f / 70.0f, 1.0f};
constexpr float kAmber[3] = {1.0f, 61.0f / 76.0f, 27.0f / 76.0f};
constexpr float kRed[3] = {1.0f, 0.2f, 0.2f};

// The sun's flare.
constexpr ElementSpec kSun[] = {
    {"lf_wheel", 1.3f, 0.2f, kBlue, 0.05f},   {"lf_hallo2", 1.0f, 0.3f, kWhite, 0.7f},
    {"lf_hallo2", 1.0f, 0.8f, kWhite, 0.15f}, {"lf_wheel", 0.5f, 0.01f, kAmber, 0.3f},
    {"lf_wheel", 0.2f, 0.05f, kRed, 0.3f},    {"lf_wheel", 0.0f, 0.04f, kAmber, 0.3f},
    {"lf_rim", -0.25f, 0.1f, kAmber, 0.6f},   {"lf_rim", -0.4f, 0.02f, kWhite, 0.6f},
    {"lf_wheel", -0.6f, 0.04f, kBlue, 0.1f},  {"lf_wheel", -1.0f, 0.003f, kAmber, 0.3f},
};
// Intensities above 1 are meant to saturate: RenderLF scales the brightest component back to 1, so
// a large value keeps the sprite at full colour even when the flare is weak.
constexpr ElementSpec kRedDouble[] = {{"lf_hallo", 1.0f, 0.1f, kRed, 2.0f}, {"lf_hallo", 1.0f, 0.02f, kRed, 10.0f}};
constexpr ElementSpec kWhiteGlow[] = {{"lf_hallo", 1.0f, 0.1f, kWhite, 1.0f}};
constexpr ElementSpec kRedGlow[] = {{"lf_hallo", 1.0f, 0.1f, kRed, 1.0f}};
constexpr ElementSpec kBlinding[] = {
    {"lf_wheel", 1.2f, 0.3f, kWhite, 1.0f},   {"lf_hallo", 1.0f, 1.1f, kWhite, 60.0f},
    {"lf_hallo", 1.0f, 0.2f, kWhite, 1000.0f}, {"lf_rim", 0.25f, 0.15f, kAmber, 2.5f},
    {"lf_wheel", -0.4f, 0.02f, kWhite, 2.5f},
};
constexpr ElementSpec kLamp[] = {
    {"lf_wheel", 1.3f, 0.1f, kBlue, 0.1f},  {"lf_hallo", 1.0f, 0.3f, kWhite, 0.6f},
    {"lf_wheel", 0.5f, 0.01f, kAmber, 0.15f}, {"lf_wheel", 0.2f, 0.05f, kRed, 0.15f},
    {"lf_wheel", 0.0f, 0.04f, kAmber, 0.15f}, {"lf_rim", -0.25f, 0.1f, kAmber, 0.2f},
    {"lf_rim", -0.4f, 0.02f, kWhite, 0.2f},
};

struct SetSpec {
    const ElementSpec* elements;
    int count;
};
// Takes the count from the array type, so adding a row to a table needs no other edit.
template <size_t N>
constexpr SetSpec Spec(const ElementSpec (&e)[N])
{
    return {e, static_cast<int>(N)};
}
// The index is the set number given to AddFlare. The last three share one table but still become
// separate sets, each with its own elements.
constexpr SetSpec kSets[kFlareSets] = {Spec(kSun),      Spec(kRedDouble), Spec(kWhiteGlow), Spec(kRedGlow),
                                       Spec(kBlinding), Spec(kLamp),      Spec(kLamp),      Spec(kLamp)};

bool LensOn(const GWorldContext* app)
{
    // Without a renderer nothing is drawn anyway; the view's pool still works.
    return !app || !app->rend || app->rend->Settings().lens != 0;
}

// A missing neighbour means f is at that end, so the head or tail moves instead. f must be in the
// list, and since its links are cleared, a caller walking the list has to save next beforehand.
void UnlinkFlare(GFlareInstance*& head, GFlareInstance*& tail, GFlareInstance* f)
{
    (f->prev ? f->prev->next : head) = f->next;
    (f->next ? f->next->prev : tail) = f->prev;
    f->prev = f->next = nullptr;
}

} // namespace

void GFlareElement::Init(const char* spriteName, float axisPosition, float halfSize, const float rgb[3],
                         float brightness)
{
    name = spriteName ? spriteName : "";
    texture = 0;
    for (int i = 0; i < 3; ++i) colour[i] = rgb[i] * brightness;
    position = axisPosition;
    size = halfSize;
    intensity = brightness;
    // Taken from the tint before the brightness goes in: amber at 0.3 stores a red of 0.3 but a
    // maxColour of 1. The visibility tests therefore ignore how faint an element is.
    maxColour = std::max({rgb[0], rgb[1], rgb[2]});
}

void GFlareElement::BindTexture(GWorldContext* app)
{
    TextManager* textures = app ? app->mesh.textures : nullptr;
    if (!textures) return;
    textures->BeginRegistration();
    texture = textures->GetTextureId(name.c_str(), 0, kSpriteClamp);
    textures->EndRegistration(1);
}

// A negative count is treated as 0. Old elements are replaced, not kept, so their names and
// texture ids are lost.
void GFlareSet::SetCount(int n)
{
    elements.assign(static_cast<size_t>(std::max(n, 0)), GFlareElement{});
    count = static_cast<int32_t>(elements.size());
}

// Does not set the maxColour of the sets. InitFlares derives it afterwards; while it is 0,
// RenderLF drops every flare of the set.
void BuildFlareSets(GFlareSet (&sets)[kFlareSets])
{
    for (int s = 0; s < kFlareSets; ++s) {
        const SetSpec& spec = kSets[s];
        sets[s].SetCount(spec.count);
        for (int e = 0; e < spec.count; ++e) {
            const ElementSpec& x = spec.elements[e];
            sets[s].elements[e].Init(x.sprite, x.position, x.size, x.colour, x.intensity);
        }
    }
}

void GWorld::InitFlares()
{
    TextManager* textures = context.mesh.textures;
    if (textures) textures->BeginRegistration();
    BuildFlareSets(flareSets);
    for (GFlareSet& set : flareSets) {
        set.maxColour = 0.0f;
        for (GFlareElement& e : set.elements) {
            e.BindTexture(&context);
            set.maxColour = std::max(set.maxColour, e.maxColour);
        }
    }
    glowTexture = textures ? textures->GetTextureId("lf_glow", 0, kSpriteClamp) : 0;
    if (textures) textures->EndRegistration(1);
    sunFlareKey = NextLightId();
}

// Meant to be called again for each frame in which the light shows. The key finds the light's
// existing instance, which is overwritten in place; a new key takes an instance from the free
// list, or is ignored when that is empty. RenderLF returns instances that were not refreshed.
void GView::AddFlare(const GVector& worldPosition, const GVector& viewDirection, int key, int set, float intensity,
                     const GVector& colour, float sizeFactor, GNode* node)
{
    // Written as a negated comparison so that a NaN intensity is turned away along with negative
    // ones.
    if (!LensOn(app) || !(intensity >= 0.0f)) return;
    intensity = std::min(intensity, kFlareMaxIntensity);
    const float clock = app ? app->SimSeconds() : 0.0f;
    GFlareInstance* f = flareHead;
    while (f && f->key != key) f = f->next;
    if (!f) {
        if (!flareFree) return;
        f = flareFree;
        // The free list is chained through next, so its head must move on before f->next is
        // rewritten for the active list.
        flareFree = f->next;
        f->prev = nullptr;
        f->next = flareHead;
        if (flareHead)
            flareHead->prev = f;
        else
            flareTail = f;
        flareHead = f;
        // Set only for a new instance; a refresh keeps the original time.
        f->createTime = clock;
    }
    f->refreshTime = clock;
    f->position = worldPosition;
    f->viewDir = viewDirection;
    f->key = key;
    // 260 becomes 4, while 300 becomes 44, which names no set and is dropped by RenderLF.
    f->set = set & 0xFF;
    f->intensity = intensity;
    f->colour = colour;
    f->sizeFactor = sizeFactor;
    f->node = node;
}

// Draws the view's coronas, then sorts out its flares, then draws those that remain. Sorting out
// returns instances to the view's free list, so flares have to be added before this call at the
// same simulation time.
void GWorld::RenderLF(GView* view)
{
    GRend* rend = context.rend;
    if (!view || !rend || !LensOn(&context)) return;

    if (view->coronaCount > 0) {
        rend->BeginWorldSprites();
        rend->SetManagedTexture(glowTexture, 0.0f, 1.0f);
        // Pass 0 coronas are all drawn before the blend mode changes for pass 1, so the mode is
        // switched once rather than per sprite.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) rend->SetBlendMode(kBlendAlpha);
            for (int i = 0; i < view->coronaCount; ++i)
                if (view->coronas[i].pass == pass)
                    rend->DrawSpritePacked(&view->coronas[i].halfSize, 1.0f);
        }
        rend->EndWorldSprites();
    }

    if (!view->flareHead) return;
    const float clock = context.SimSeconds();
    {
        CProfileScope check(kProfRenderLF1);
        const Matrix34 pose = view->GetPose();
        const GVector eye{pose.t.x + pose.R.m[6], pose.t.y + pose.R.m[7], pose.t.z + pose.R.m[8]};
        GFlareInstance* f = view->flareHead;
        while (f) {
            // Saved now because recycling f overwrites its next with the free list's head.
            GFlareInstance* next = f->next;
            // Guards the index into flareSets. Flares with an unknown set get weight 0 and leave
            // here, so the drawing code below can index by set without a check.
            const bool known = f->set < kFlareSets;
            const float weight = known ? flareSets[f->set].maxColour * f->intensity : 0.0f;
            // The sight test comes last, so it runs only for flares that pass the cheaper ones. A
            // negative z means the light is in front of the view, and it also keeps the division
            // by d.z below away from zero. The times can be compared exactly because both come
            // from SimSeconds.
            const bool keep = weight > kFlareMinWeight && f->viewDir.z < 0.0f && f->refreshTime == clock &&
                              IsSegmentClear(f->position, eye, f->node, 0);
            if (keep) {
                f->drawnTime = f->refreshTime;
            } else {
                UnlinkFlare(view->flareHead, view->flareTail, f);
                f->next = view->flareFree;
                view->flareFree = f;
            }
            f = next;
        }
    }
    if (!view->flareHead) return;

    CProfileScope draw(kProfRenderLF3);
    rend->BeginOverlaySprites();
    bool used[kFlareSets] = {};
    // Lets the loop below skip sets without a flare and save their texture binds.
    for (GFlareInstance* f = view->flareHead; f; f = f->next) used[f->set] = true;
    for (int s = 0; s < kFlareSets; ++s) {
        if (!used[s]) continue;
        const GFlareSet& set = flareSets[s];
        for (const GFlareElement& e : set.elements) {
            // One bind per element, whichever lights share the set.
            rend->SetManagedTexture(e.texture, 0.0f, 1.0f);
            for (GFlareInstance* f = view->flareHead; f; f = f->next) {
                if (f->set != s) continue;
                const float weight = set.maxColour * f->intensity;
                if (weight * e.maxColour <= kFlareMinWeight) continue;
                // The ratios do not depend on the direction's length.
                const GVector& d = f->viewDir;
                // Projects the direction onto the plane at z = -kFlarePlane. A direction of (1,
                // 0.5, -2) gives (1.1, 0.55); an element at position 1 sits there, over the light,
                // and one at -0.4 sits at (-0.44, -0.22), across the centre.
                const float sx = -kFlarePlane * d.x / d.z, sy = -kFlarePlane * d.y / d.z;
                const GVector centre{e.position * sx, e.position * sy, -kFlarePlane};
                GVector c{e.colour[0] * f->colour.x, e.colour[1] * f->colour.y, e.colour[2] * f->colour.z};
                // The brightest component saturates at 1 and keeps the tint.
                const float peak = std::max({c.x, c.y, c.z}) * weight;
                // With c = (10, 2, 2) and weight 0.5 the peak is 5, so the scale is 0.1 and the
                // result (1, 0.2, 0.2). With c = (2, 0.4, 0.4) and weight 0.3 the peak is 0.6, and
                // plain weighting gives (0.6, 0.12, 0.12).
                const float scale = peak > 1.0f ? weight / peak : weight;
                c = {c.x * scale, c.y * scale, c.z * scale};
                rend->DrawSprite(c, weight, centre, e.size * f->sizeFactor * 2.0f);
            }
        }
    }
    rend->EndOverlaySprites();
}
