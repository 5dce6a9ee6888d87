#include "KDemoTrack.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KDemoMeshes.h"
#include "KGameSounds.h"
#include "KMarkerWriter.h"
#include "core/GPortableMath.h"

namespace kdata {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The point of the lap's circle at that angle and the way the lap runs there (anticlockwise).
KDemoTrackPoint OnLap(float angle, float radius, int group, int id, float size)
{
    return {{radius * PortableCos(angle), radius * PortableSin(angle)}, {-PortableSin(angle), PortableCos(angle)}, group, id, size};
}

// The angle of checkpoint i (0-based) of the lap: the last one stands at the bottom of the
// circle (0, -R), the first an eighth of a turn on.
float CheckpointAngle(int i) { return -0.5f * kPi + 2.0f * kPi * static_cast<float>(i + 1) / kDemoLapCheckpoints; }

int g_startPositions = kDemoStartPositions;

} // namespace

void SetDemoStartPositions(int count) { g_startPositions = std::clamp(count, 1, kDemoStartPositions); }

std::vector<KDemoTrackPoint> DemoTrackPoints()
{
    std::vector<KDemoTrackPoint> points;
    for (int i = 0; i < kDemoLapCheckpoints; ++i)
        points.push_back(OnLap(CheckpointAngle(i), kDemoLapRadius, 0, i + 1, kDemoCheckpointRadius));
    // Trucks drive the straight legs between the checkpoints (leg i runs from checkpoint i - 1 to
    // checkpoint i): a point `along` units into a leg, `aside` units left of it (towards the
    // valley's centre), facing along it.
    auto onLeg = [&points](int leg, float along, float aside, int group, int id, float size) {
        const auto& a = points[(leg + kDemoLapCheckpoints - 1) % kDemoLapCheckpoints].at;
        const auto& b = points[leg].at;
        const float dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
        const float hx = dx / len, hy = dy / len;
        return KDemoTrackPoint{{a[0] + hx * along - hy * aside, a[1] + hy * along + hx * aside}, {hx, hy}, group, id, size};
    };
    const float legLength = std::hypot(points[1].at[0] - points[0].at[0], points[1].at[1] - points[0].at[1]);
    // The grid: an arc round the first checkpoint, every truck facing it, the arc's middle on the
    // first leg. Each truck's straight way to the checkpoint passes its neighbours on the arc by
    // kDemoStartArcRadius x sin(kDemoStartArcStep), so no truck stands in another's way there.
    // Pairs fill the arc from its middle outwards, start 0 on the left (towards the valley's
    // centre) of the pair: two starts stand abreast.
    const float ux = (points[0].at[0] - points[kDemoLapCheckpoints - 1].at[0]) / legLength;
    const float uy = (points[0].at[1] - points[kDemoLapCheckpoints - 1].at[1]) / legLength;
    for (int i = 0; i < g_startPositions; ++i) {
        const float side = i % 2 == 0 ? 1.0f : -1.0f;
        const float a = side * (0.5f + static_cast<float>(i / 2)) * kDemoStartArcStep * kPi / 180.0f;
        // Towards the checkpoint: the leg's direction turned by the arc's angle.
        const float hx = PortableCos(a) * ux + PortableSin(a) * uy, hy = PortableCos(a) * uy - PortableSin(a) * ux;
        points.push_back({{points[0].at[0] - kDemoStartArcRadius * hx, points[0].at[1] - kDemoStartArcRadius * hy},
                          {hx, hy},
                          1,
                          i,
                          3.0f});
    }
    // Where a truck that cannot go on is put back: halfway along each leg.
    for (int i = 0; i < kDemoRescuePoints; ++i) points.push_back(onLeg(i, 0.5f * legLength, 0.0f, 2, i, 3.0f));
    // Damage items by the legs' edges after the start's, in turn inside and outside the line.
    for (int i = 0; i < kDemoDamageItems; ++i)
        points.push_back(onLeg(1 + i % 7, (i < 7 ? 0.35f : 0.7f) * legLength, i % 2 == 0 ? 7.0f : -7.0f, 6, i, 2.0f));
    // Rescue items just outside the lap.
    for (int i = 0; i < kDemoRescueItems; ++i)
        points.push_back(OnLap(2.0f * kPi * static_cast<float>(i) / kDemoRescueItems, kDemoLapRadius + 15.0f, 7, i, 3.0f));
    // The wrecks, spread over the whole valley: its floor inside and outside the lap and the foot
    // of its slopes, each on open ground away from the placed objects, the grid and the rescue
    // items.
    const std::array<std::array<float, 2>, kDemoWrecks> wrecks = {{
        {-60.0f, -20.0f}, {15.0f, -60.0f}, {95.0f, 10.0f}, {-45.0f, 95.0f}, {-95.0f, -55.0f},
        {40.0f, 115.0f}, {-130.0f, 40.0f}, {-20.0f, -140.0f}, {120.0f, -60.0f}, {165.0f, 70.0f},
        {-160.0f, -20.0f}, {20.0f, 50.0f}, {-100.0f, 130.0f}, {100.0f, 150.0f}, {-120.0f, -120.0f},
    }};
    for (int i = 0; i < kDemoWrecks; ++i) points.push_back({wrecks[i], {0.0f, 1.0f}, 8, i, 4.0f});
    return points;
}

std::string DemoCheckDesc()
{
    std::string text;
    for (int i = 1; i <= kDemoLapCheckpoints; ++i) text += (i > 1 ? ", " : "") + std::to_string(i);
    return text;
}

void AddDemoTrackEntries(KObjectLibrary& library)
{
    // The direction arrow floats a thousand units before the camera, in a view 30 degrees wide:
    // 48 units across it stands about a tenth of the view wide.
    constexpr float a = 30.0f;
    library.entries.push_back(SingleObjectEntry(
        "mm_arrow",
        {BytesChunk(4, MeshPayload(DemoBlocksMesh({{{{-0.25f * a, -1.2f * a, -0.1f * a}, {0.25f * a, 0.2f * a, 0.1f * a}}},
                                                   {{{-0.8f * a, 0.2f * a, -0.1f * a}, {0.8f * a, 0.5f * a, 0.1f * a}}},
                                                   {{{-0.4f * a, 0.5f * a, -0.1f * a}, {0.4f * a, 0.9f * a, 0.1f * a}}}},
                                                  "metal")))},
        1.5f * a));
    // Checkpoints keep only their position, so the marker looks alike from every side: a sign
    // floating high over the checkpoint's centre, which no truck reaches.
    library.entries.push_back(SingleObjectEntry(
        "kz_a_item_normal",
        {BytesChunk(4, MeshPayload(DemoBlocksMesh({{{{-2.0f, -2.0f, 7.5f}, {2.0f, 2.0f, 8.5f}}},
                                                   {{{-0.6f, -0.6f, 6.0f}, {0.6f, 0.6f, 7.5f}}}},
                                                  "metal")))},
        kDemoCheckpointRadius));
}

void PlaceDemoTrack(KLevel& level)
{
    static const char* const kNames[9] = {"checkpoint", "start", "rescue point", "", "", "", "damage", "rescue", "wreck"};
    for (const KDemoTrackPoint& p : DemoTrackPoints()) {
        KCheckpointDesc desc;
        desc.group = p.group;
        desc.id = p.id;
        desc.radius = p.radius;
        // The helper's y axis runs along the lap, its z axis up.
        const float hx = p.heading[0], hy = p.heading[1];
        level.helpers.push_back({std::string(kNames[p.group]) + std::to_string(p.id),
                                 {hy, -hx, 0.0f, hx, hy, 0.0f, 0.0f, 0.0f, 1.0f, p.at[0], p.at[1],
                                  DemoValleyHeight(p.at[0], p.at[1])},
                                 -1,
                                 {BytesChunk(27, CheckpointPayload(desc))}});
    }
}

LevelDesc DemoTrackLevel()
{
    LevelDesc level;
    level.key = "demo";
    level.name = "Demo Valley";
    level.desc = "A short loop through the valley";
    level.checkDesc = DemoCheckDesc();
    // The sun is drawn with its lens flare.
    level.params = {{"TIME", 120.0f}, {"SUN", 1.0f}};
    LevelVariantDesc day;
    day.key = "day";
    day.name = "Showers";
    day.file = "demo";
    // Light rain drifting with the wind, heard as rain over a gentle wind.
    day.params = {{"WIND_0_X", 3.0f}, {"WIND_1_X", -2.0f}, {"METEO_RAIN", 0.3f}};
    for (const auto& value : DemoAmbience()) day.params.push_back(value);
    day.qualityParams[1] = {{"VIEW_DIST", 900.0f}};
    level.variants.push_back(day);
    // The same valley in a storm: its own preview and heavy rain on a strong wind.
    LevelVariantDesc storm = day;
    storm.key = "storm";
    storm.name = "Storm";
    storm.pixId = 1;
    storm.params = {{"WIND_0_X", 7.0f}, {"WIND_1_X", -5.0f}, {"METEO_RAIN", 0.9f}};
    for (const auto& value : DemoAmbience()) storm.params.push_back(value);
    level.variants.push_back(storm);
    return level;
}

std::vector<std::pair<std::string, ParamValues>> DemoCameraRows()
{
    // The ready screen's four cameras, in its order: "Inside", "Behind Close", "Behind Far",
    // "Behind Far Above". Inside rides in the cab at the truck's own camera point (its RIGID_*
    // values), looking ahead through the windscreen, or back through the rear window in the back
    // set. The chase cameras hang at their distance and elevation from a look-at point a few
    // metres ahead of the truck and over it: looked at from 15 m at 5 degrees, the truck fills
    // the lower half of the view and the valley ahead, its skyline and the sky above it, the
    // upper; each one after it farther and higher.
    return {
        {"camera 0", {{"RIGID", 1.0f}, {"ZOOM", 70.0f}}},
        {"camera 0back", {{"RIGID", 1.0f}, {"ZOOM", 70.0f}}},
        {"camera 1",
         {{"PDX", 2.0f}, {"PD", 4.0f}, {"PU", 6.0f}, {"PUX", 12.0f}, {"DMINX", 11.0f}, {"DMIN", 14.0f},
          {"DMAX", 16.0f}, {"DMAXX", 21.0f}, {"DIR", 4.0f}, {"DIRT", 1.0f}}},
        {"camera 2",
         {{"PDX", 3.0f}, {"PD", 5.0f}, {"PU", 8.0f}, {"PUX", 16.0f}, {"DMINX", 14.0f}, {"DMIN", 18.0f},
          {"DMAX", 22.0f}, {"DMAXX", 28.0f}, {"DIR", 6.0f}, {"DIRT", 2.0f}}},
        {"camera 3",
         {{"PDX", 8.0f}, {"PD", 11.0f}, {"PU", 14.0f}, {"PUX", 22.0f}, {"DMINX", 18.0f}, {"DMIN", 22.0f},
          {"DMAX", 26.0f}, {"DMAXX", 32.0f}, {"DIR", 8.0f}, {"DIRT", 2.0f}}},
    };
}

}  // namespace kdata
