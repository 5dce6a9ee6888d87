/*
 * Turns the frame clock into a pulsing level and stores it in the first colour value of a node.
 * Construction fills the parameters with defaults, Animate converts milliseconds into cycles,
 * Waveform maps the cycles to a value, and GetColourData finds or creates the record that receives
 * the result.
 */
#include "world/GAnimObject.h"

#include <cmath>

#include "core/GMathUtil.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GWorldContext.h"

namespace {
constexpr float kInv255 = 1.0f / 255.0f;
constexpr double kTwoPi = 6.283185307179586;

// Uses the low eight bits only, so there are 256 possible results and both 0 and 1 can occur.
float Draw8() { return static_cast<float>(Random() & 0xFF) * kInv255; }
} // namespace

GAnimObject::GAnimObject(GWorldContext* application) : GObject(application) { ResetAnim(anim); }

void GAnimObject::ResetAnim(GAnimParams& p)
{
    p.kind = kAnimConstant;
    p.amplitude = 1.0f;
    p.speed = 1.0f;
    p.phase = Draw8();
    p.floor = 0.0f;
    p.reserved0 = 0;
    p.reserved[0] = p.reserved[1] = p.reserved[2] = 1.0f;
    for (int i = 0; i < 8; ++i) {
        // Harmonic 0 ends up with frequency 1 but still consumes its draw; harmonic 7 lands
        // between 1 and 8.
        p.harmonics[i].frequency = 1.0f + static_cast<float>(i) * Draw8();
        p.harmonics[i].phase = Draw8();
    }
}

GObject* GAnimObject::Clone() const
{
    // The constructor draws random defaults that the copy then overwrites, so cloning also
    // advances the generator.
    auto* copy = new GAnimObject(app);
    copy->CopyAnimFrom(*this);
    return copy;
}

float GAnimObject::Waveform(const GAnimParams& p, double t)
{
    const double f = t - std::trunc(t);
    auto sumOfSines = [&p](float ts) {
        double s = std::sin(kTwoPi * ts);
        for (const auto& h : p.harmonics) s += std::sin(kTwoPi * (ts * h.frequency + h.phase));
        return s;
    };
    switch (p.kind) {
    case kAnimConstant: return 1.0f;
    case kAnimSine: return static_cast<float>((std::sin(kTwoPi * f) + 1.0) / 2.0);
    case kAnimTriangle: return static_cast<float>(f < 0.5 ? 2.0 * f : 2.0 * (1.0 - f));
    case kAnimFallingSaw: return static_cast<float>(1.0 - f);
    case kAnimSquare: return f < 0.5 ? 0.0f : 1.0f;
    case kAnimRandomOnOff: return sumOfSines(static_cast<float>(t)) >= 0.0 ? 1.0f : 0.0f;
    // Nine sines sum to -9..9; dividing by 9 and shifting gives 0..1.
    case kAnimRandomSmooth: return static_cast<float>((sumOfSines(static_cast<float>(t)) / 9.0 + 1.0) / 2.0);
    default: return static_cast<float>(f);  // rising saw, and any unknown kind
    }
}

void GAnimObject::Animate(GView*, GNode* node)
{
    if (!node) return;
    const double seconds = app ? static_cast<double>(app->NowMs()) * 0.001 : 0.0;
    const double t = seconds * anim.speed + anim.phase;
    // A floor of 0.2 and a waveform of 0.5 give 0.2 + 0.8 * 0.5 = 0.6.
    const float level = anim.floor + (1.0f - anim.floor) * Waveform(anim, t);
    if (float* values = GetColourData(node)) values[0] = level * anim.amplitude;
}

float* GAnimObject::GetColourData(GNode* node)
{
    GNodeData* found = node->FindData(GNodeData::kColour);
    if (auto* colour = dynamic_cast<GColourData*>(found)) return colour->colour;
    if (auto* light = dynamic_cast<GLightColour*>(found)) return light->colour;
    auto* made = new GColourData;
    node->AddData(made);
    return made->colour;
}
