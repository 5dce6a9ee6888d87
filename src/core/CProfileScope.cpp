/*
 * Adds up ticks and calls per section and keeps a ring of past totals for rates.
 * CProfileScope::End feeds the running totals in gProfiler, and ProfilerFrameAt copies them into
 * the ring, drops old entries and has SetWindow measure the time covered. Entries hold totals, not
 * differences, so a rate is the newest entry minus the oldest, times windowReciprocal.
 */
#include "core/CProfileScope.h"

#include <cstring>

#include "sys/SysClock.h"

namespace {

// Indexed by section number, so the order must match the numbers given to CProfileScope.
const char* const kSectionNames[kProfileSections] = {
    "rbWorld_Simulate", "CLevel_Draw", "CLevel_Draw3D", "CLevel_Draw2D",
    "GWorld_Draw", "GWorld_Draw0", "GWorld_Draw1", "GWorld_Draw11",
    "GWorld_Draw12", "GWorld_Draw13", "GWorld_Draw14", "GWorld_Draw15",
    "GWorld_Draw16", "GWorld_Draw19", "GWorld_Draw20", "GWorld_Draw2",
    "GWorld_CullNodes", "GWorld_CalcLights", "GWorld_Render", "GTrack_Draw",
    "GMeteo_Update", "GMeteo_Render", "GRend_DrawPatches", "GRend_DrawPatchesMain",
    "GRend_DrawPatchesMain2", "GRend_DrawPatchesTrack", "GRend_DrawPatchesShadow", "GRend_DrawPatchesSemi",
    "GRend_DrawPatchesParticles", "GWorld_RenderLF1", "GWorld_RenderLF3", "GShadow_Calc",
    "GWorld_SmokeUpdate", "GWorld_SmokeDraw", "CRigidBody_CollideWithTerrain", "CRigidBody_CollideWithObjects",
    "CRigidBody_ApplyCollisions", "CRigidBody_Integrate", "CRigidBody_PreSimulate", "CRigidBody_Simulate",
    "CCamera_Simulate", "CCar_CalculateWheelDistance2", "CCar_CalculateWheelDistance3", "CCar_CarPhysics",
    "CCar_PreSimulate", "CCar_Simulate", "CCar_ProcessAI", "CRigidBodyWorld_Simulate",
};

void SetWindow(uint64_t nowMs)
{
    // Needs readIndex already moved to the oldest entry kept. A span of 800 ms gives a length of
    // 0.8 and a reciprocal of 1.25.
    uint64_t oldest = gProfiler.historyTimes[gProfiler.readIndex];
    uint64_t span = nowMs > oldest ? nowMs - oldest : 0;
    gProfiler.windowLength = static_cast<float>(span) * 0.001f;
    // Two steps within one clock tick leave an empty window: report no rate rather than infinity.
    gProfiler.windowReciprocal = span ? 1.0f / gProfiler.windowLength : 0.0f;
}

} // namespace

// Constant-initialised, so the profiler is ready before any other static initialiser runs: the
// history starts at time 0, the start of the game clock.
GProfilerData gProfiler = {{}, {}, {}, {}, {}, {}, {}, 0, 1, 1.0f, 1.0f};

void CProfileScope::End()
{
    if (m_ended) return;
    // Full 64-bit difference: a long stretch never turns negative or wraps.
    uint64_t delta = ProfilerTicks() - m_start;
    if (m_section >= 0 && m_section < kProfileSections) {
        gProfiler.ticks[m_section] += delta;
        gProfiler.counts[m_section] += 1;
    }
    // The start time is no longer needed, so its field now holds the result that Ticks returns.
    m_start = delta;
    m_ended = true;
}

void ProfilerResetAt(uint64_t nowMs)
{
    // Clears the running totals as well; the indices then make entry 0 the oldest, with zero
    // totals, stamped just below.
    std::memset(&gProfiler, 0, sizeof gProfiler);
    gProfiler.readIndex = 0;
    gProfiler.writeIndex = 1;
    gProfiler.windowLength = 1.0f;
    gProfiler.windowReciprocal = 1.0f;
    gProfiler.historyTimes[0] = nowMs;
}

void ProfilerReset()
{
    ProfilerResetAt(sys::Milliseconds());
}

void ProfilerFrameAt(uint64_t nowMs)
{
    GProfilerData& p = gProfiler;
    p.writeIndex = (p.writeIndex + 1) % kProfileHistory;
    // When the ring is full the new entry takes the oldest one's place: writing moves from 499 to
    // 0, and a readIndex of 0 moves on to 1.
    if (p.writeIndex == p.readIndex) p.readIndex = (p.readIndex + 1) % kProfileHistory;

    // An entry exactly 1000 ms old stays. The walk stops at writeIndex, whose time is not stored
    // yet; after a long pause only the new entry remains and the window is empty.
    while (p.readIndex != p.writeIndex && nowMs > p.historyTimes[p.readIndex] &&
           nowMs - p.historyTimes[p.readIndex] > 1000)
        p.readIndex = (p.readIndex + 1) % kProfileHistory;

    p.historyTimes[p.writeIndex] = nowMs;
    std::memcpy(p.historyCounts[p.writeIndex], p.counts, sizeof p.counts);
    std::memcpy(p.historyTicks[p.writeIndex], p.ticks, sizeof p.ticks);
    SetWindow(nowMs);
}

void ProfilerFrame()
{
    ProfilerFrameAt(sys::Milliseconds());
}

void ProfilerSnapshot()
{
    std::memcpy(gProfiler.lastTicks, gProfiler.ticks, sizeof gProfiler.ticks);
    std::memcpy(gProfiler.lastCounts, gProfiler.counts, sizeof gProfiler.counts);
}

const char* ProfilerSectionName(int index)
{
    if (index < 0 || index >= kProfileSections) return "";
    return kSectionNames[index];
}
