#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One key of a keyframe animation: 17 little-endian 32-bit floats when saved.
struct GKeyframe {
    float centreX = 0.0f, centreY = 0.0f;   // rotation and scale apply about this point
    float scaleX = 1.0f, scaleY = 1.0f;
    float angle = 0.0f;                     // radians
    float offsetX = 0.0f, offsetY = 0.0f;   // added after rotation and scale
    float red = 1.0f, green = 1.0f, blue = 1.0f, alpha = 1.0f;
    float time = 0.0f;                      // seconds
    float clipX0 = -10000.0f, clipY0 = -10000.0f, clipX1 = 10000.0f, clipY1 = 10000.0f;
    float blinkRate = 0.0f;                 // angular rate of the blink cosine; 0 = none

    static constexpr int kFields = 17;
    static constexpr int kBytes = kFields * 4;
    float* Fields() { return &centreX; }
    const float* Fields() const { return &centreX; }
};
static_assert(sizeof(GKeyframe) == GKeyframe::kBytes, "a keyframe is 17 floats");

// How bright a blinking element is at `clock` seconds: a cosine pulse between 0 and 1 at the
// angular rate, or with `binary` set fully on above one half and off below.
float BlinkFactor(float clock, float rate, int binary);

// A timed list of keyframes, interpolated linearly, eased or along Catmull-Rom splines, played a
// number of times. The keyframe image draws its content with the evaluated state.
class GKeyframeAnim {
public:
    enum Mode { kLinear = 0, kCatmullRom = 1, kSmoothstep = 2, kEaseIn = 3, kEaseOut = 4 };

    // Duration 1 s, no keys, time 0, linear, one play, no finish message.
    void Reset();
    void SetKeyframes(int count, float duration, int plays, int mode);
    // The key at `index`; the list grows to reach it, new keys copying the current state.
    GKeyframe& Keyframe(int index);
    void SetFinishMessage(int id, intptr_t arg1, intptr_t arg2);
    void FadeIn(float seconds) { Fade(seconds, 0.0f, 1.0f); }
    void FadeOut(float seconds) { Fade(seconds, 1.0f, 0.0f); }
    // One play of two keys: alpha `from` at once, `to` after the seconds.
    void Fade(float seconds, float from, float to);

    // The state at the current time.
    const GKeyframe& Evaluate();
    // What one advance did: whether time moved, and the finish message to post (id -1: none).
    struct Step {
        bool moved = false;
        int finishId = -1;
        intptr_t arg1 = 0, arg2 = 0;
    };
    // Moves time on while plays remain. When the last play ends with a finish message set, the
    // message is handed out once and cleared.
    Step Advance(float seconds);

    size_t GetStateSize() const { return 33 + GKeyframe::kBytes * m_keys.size(); }
    void SaveState(uint8_t*& cursor) const;
    // Reads a saved state of at most `available` bytes; a bad one is reported, changes nothing and
    // leaves the cursor where it was (0).
    int LoadState(const uint8_t*& cursor, size_t available);

    int KeyCount() const { return static_cast<int>(m_keys.size()); }
    int Mode() const { return m_mode; }
    int Plays() const { return m_plays; }
    float Time() const { return m_time; }
    float Duration() const { return m_duration; }
    const GKeyframe& State() const { return m_state; }
    int FinishMessage() const { return m_finishId; }

private:
    int m_mode = kLinear;
    int m_plays = 1;
    float m_time = 0.0f;
    GKeyframe m_state;
    std::vector<GKeyframe> m_keys;
    float m_duration = 1.0f;
    int m_finishId = -1;
    intptr_t m_finishArg1 = 0;
    intptr_t m_finishArg2 = 0;
};
