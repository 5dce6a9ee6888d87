/*
 * Plays a list of keys against a clock. Advance moves m_time and counts off plays, and Evaluate
 * turns the time into one blended key, which it stores in m_state and returns by reference, so the
 * next Evaluate overwrites what an earlier caller holds. SetKeyframes and Keyframe call Evaluate
 * first and seed new keys with the result, so a new animation starts from the state of the old
 * one. SaveState and LoadState share one byte layout and have to change together.
 */
#include "gfx2d/GKeyframeAnim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/GLog.h"

namespace {

// Writes the low byte first whatever the machine's own order and moves the caller's cursor on by
// 4, so the order of the calls is the layout: 0x01020304 becomes 04 03 02 01.
void Put32(uint8_t*& p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
}
void PutFloat(uint8_t*& p, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(p, v);
}
uint32_t Get32(const uint8_t*& p)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(*p++) << (8 * i);
    return v;
}
float GetFloat(const uint8_t*& p)
{
    const uint32_t v = Get32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

} // namespace

float BlinkFactor(float clock, float rate, int binary)
{
    // A rate of 0 gives cos(0) = 1 and so a factor of 1: a key that does not blink keeps its full
    // alpha.
    float b = (std::cos(clock * rate) + 1.0f) / 2.0f;
    if (binary) b = b > 0.5f ? 1.0f : 0.0f;
    return b;
}

void GKeyframeAnim::Reset()
{
    m_duration = 1.0f;
    m_keys.clear();
    m_time = 0.0f;
    m_mode = kLinear;
    m_plays = 1;
    m_finishId = -1;
    m_finishArg1 = m_finishArg2 = 0;
}

void GKeyframeAnim::SetKeyframes(int count, float duration, int plays, int mode)
{
    // This has to be read before assign replaces the old keys. Each copy also carries the
    // evaluated time, so the caller sets the time of every key afterwards, as Fade does.
    GKeyframe key = Evaluate();
    key.blinkRate = 0.0f;
    m_keys.assign(static_cast<size_t>(std::max(count, 0)), key);
    m_mode = mode;
    m_plays = plays;
    m_duration = duration;
    m_time = 0.0f;
}

GKeyframe& GKeyframeAnim::Keyframe(int index)
{
    // A negative index means the first key.
    if (index < 0) index = 0;
    if (static_cast<size_t>(index) >= m_keys.size()) {
        GKeyframe key = Evaluate();
        key.blinkRate = 0.0f;
        m_keys.resize(static_cast<size_t>(index) + 1, key);
    }
    // The reference points into the vector: it holds only until the list grows or is replaced, so
    // fetch it again after asking for a higher index.
    return m_keys[static_cast<size_t>(index)];
}

void GKeyframeAnim::SetFinishMessage(int id, intptr_t arg1, intptr_t arg2)
{
    m_finishId = id;
    m_finishArg1 = arg1;
    m_finishArg2 = arg2;
}

void GKeyframeAnim::Fade(float seconds, float from, float to)
{
    // Both keys start as copies of the current state, so only alpha changes and the content keeps
    // its place, scale and tint during the fade.
    SetKeyframes(2, seconds, 1, kLinear);
    Keyframe(0).alpha = from;
    Keyframe(0).time = 0.0f;
    Keyframe(1).alpha = to;
    Keyframe(1).time = seconds;
}

const GKeyframe& GKeyframeAnim::Evaluate()
{
    const int n = KeyCount();
    if (n == 0) return m_state = GKeyframe{};
    if (n == 1) return m_state = m_keys[0];
    // Once the plays are used up the last key stays. Advance has already taken the duration off
    // the time by then, so a lookup by time would jump back to the start.
    if (m_plays == 0) return m_state = m_keys.back();
    const float t = m_time;
    // Finds the first key later than t, which needs the keys in ascending time. With keys at 0, 1
    // and 2 and t = 1, the loops stop at i = 2 and the key at 1 is returned as it stands. Of
    // several keys at the same time the last one counts, which allows a sudden jump.
    int i = 0;
    while (i < n && m_keys[static_cast<size_t>(i)].time < t) ++i;
    while (i < n && m_keys[static_cast<size_t>(i)].time == t) ++i;
    if (i >= n) return m_state = m_keys.back();
    const GKeyframe& next = m_keys[static_cast<size_t>(i)];
    const GKeyframe& prev = m_keys[static_cast<size_t>(std::max(i - 1, 0))];
    if (prev.time == t) return m_state = prev;
    // Before the first key prev and next are both key 0, and u = 1 avoids dividing by zero.
    // Otherwise u is the share of the gap covered: keys at 1 and 3 with t = 1.5 give 0.25.
    float u = i == 0 ? 1.0f : (t - prev.time) / (next.time - prev.time);

    GKeyframe out;
    float* o = out.Fields();
    const float* p1 = prev.Fields();
    const float* p2 = next.Fields();
    if (m_mode == kCatmullRom) {
        // The spline needs a neighbour on each side of the segment; at the ends of the list the
        // first or last key stands in for the one that is not there.
        const float* p0 = m_keys[static_cast<size_t>(std::max(i - 2, 0))].Fields();
        const float* p3 = m_keys[static_cast<size_t>(std::min(i + 1, n - 1))].Fields();
        const float u2 = u * u, u3 = u2 * u;
        for (int f = 0; f < GKeyframe::kFields; ++f)
            o[f] = p1[f] + u * (p2[f] - p0[f]) / 2.0f + u2 * (p0[f] - 2.5f * p1[f] + 2.0f * p2[f] - 0.5f * p3[f]) +
                   u3 * (0.5f * p3[f] + 1.5f * p1[f] - 0.5f * p0[f] - 1.5f * p2[f]);
    } else {
        // For u = 0.25 the modes give about 0.156 (smoothstep), 0.0625 (ease in) and 0.5 (ease
        // out); linear leaves it alone.
        if (m_mode == kSmoothstep) u = u * u * (3.0f - 2.0f * u);
        else if (m_mode == kEaseIn) u = u * u;
        else if (m_mode == kEaseOut) u = std::sqrt(u);
        for (int f = 0; f < GKeyframe::kFields; ++f) o[f] = (1.0f - u) * p1[f] + u * p2[f];
    }
    // The time was blended like the other fields, and easing bends it, so the real time is put
    // back.
    out.time = t;
    return m_state = out;
}

GKeyframeAnim::Step GKeyframeAnim::Advance(float seconds)
{
    Step step;
    if (m_plays <= 0) return step;
    step.moved = true;
    m_time += seconds;
    // The duration stretches to the last key, so a play cannot end before that key is reached:
    // duration 1 with a last key at 2.5 becomes 2.5.
    if (!m_keys.empty()) m_duration = std::max(m_duration, m_keys.back().time);
    if (m_time > m_duration) {
        --m_plays;
        // The surplus carries into the next play: with a duration of 2, a time of 2.2 goes on at
        // 0.2.
        m_time -= m_duration;
        if (m_plays == 0 && m_finishId != -1) {
            step.finishId = m_finishId;
            step.arg1 = m_finishArg1;
            step.arg2 = m_finishArg2;
            m_finishId = -1;
        }
    }
    return step;
}

void GKeyframeAnim::SaveState(uint8_t*& cursor) const
{
    // The buffer must hold GetStateSize() bytes. The fixed part is 17 bytes before the keys and 16
    // after them, the 33 used there and in LoadState. The key count is written twice, and
    // LoadState refuses a state whose two counts differ.
    const uint32_t n = static_cast<uint32_t>(m_keys.size());
    Put32(cursor, n);
    *cursor++ = static_cast<uint8_t>(m_mode);
    Put32(cursor, static_cast<uint32_t>(m_plays));
    PutFloat(cursor, m_time);
    Put32(cursor, n);
    for (const GKeyframe& k : m_keys)
        for (int f = 0; f < GKeyframe::kFields; ++f) PutFloat(cursor, k.Fields()[f]);
    PutFloat(cursor, m_duration);
    Put32(cursor, static_cast<uint32_t>(m_finishId));
    // The low 32 bits of each argument are saved and LoadState extends the sign, so -1 comes back
    // as -1.
    Put32(cursor, static_cast<uint32_t>(m_finishArg1));
    Put32(cursor, static_cast<uint32_t>(m_finishArg2));
}

int GKeyframeAnim::LoadState(const uint8_t*& cursor, size_t available)
{
    if (available < 33) {
        LogWarning("[GKeyframeImage] saved state of %u bytes is too short", static_cast<unsigned>(available));
        return 0;
    }
    // Reads through a copy of the cursor; the caller's own moves only at the end, when everything
    // has been accepted.
    const uint8_t* p = cursor;
    const uint32_t keyCount = Get32(p);
    const int mode = *p++;
    const int plays = static_cast<int32_t>(Get32(p));
    const float time = GetFloat(p);
    const uint32_t n = Get32(p);
    if (n != keyCount) {
        LogWarning("[GKeyframeImage] saved state names %u keys but holds %u records", keyCount, n);
        return 0;
    }
    // Checked before the keys are allocated, and by division so that a huge count cannot overflow
    // a product: 169 bytes leave 136 for keys, room for two records of 68.
    if (n > (available - 33) / GKeyframe::kBytes) {
        LogWarning("[GKeyframeImage] saved state of %u bytes cannot hold %u records", static_cast<unsigned>(available), n);
        return 0;
    }
    if (mode > kEaseOut) {
        LogWarning("[GKeyframeImage] saved state has unknown interpolation mode %d", mode);
        return 0;
    }
    std::vector<GKeyframe> keys(n);
    for (GKeyframe& k : keys)
        for (int f = 0; f < GKeyframe::kFields; ++f) k.Fields()[f] = GetFloat(p);
    // Members change only from here on, after the last check that can fail.
    m_keys.swap(keys);
    m_mode = mode;
    m_plays = plays;
    m_time = time;
    m_duration = GetFloat(p);
    m_finishId = static_cast<int32_t>(Get32(p));
    m_finishArg1 = static_cast<int32_t>(Get32(p));
    m_finishArg2 = static_cast<int32_t>(Get32(p));
    cursor = p;
    return 1;
}
