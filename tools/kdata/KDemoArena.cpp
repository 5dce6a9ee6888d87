#include "KDemoArena.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <system_error>

#include "KDemoMeshes.h"
#include "KGameSounds.h"
#include "KLightWriter.h"
#include "KMarkerWriter.h"
#include "KMeshWriter.h"
#include "KSetArchiveWriter.h"
#include "core/GPortableMath.h"

namespace kdata {

const char* const kDemoArenaName = "quarry";

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// The lap: most of a circle of radius kLapRadius about the quarry's middle, run anticlockwise
// seen from above, from the first gate kFirstGate round from the bottom (-y) to the finish
// kLastGate round, the gates evenly between. The grid stands abreast across the bottom of the
// circle, facing +x, between the finish and the first gate. A finished truck brakes to a stand
// past the finish; a crash barrier across the lane from the island into the cliff, kBarrier
// round (between the finish and the grid, behind the grid), stops whatever rolls on from the
// finish before it reaches the grid, inside the lap as well as out. The lap never comes near it.
constexpr float kLapRadius = 70.0f;
constexpr float kFirstGate = 25.0f * kPi / 180.0f;
constexpr float kLastGate = 300.0f * kPi / 180.0f;
constexpr float kGateStep = (kLastGate - kFirstGate) / static_cast<float>(kDemoArenaGates - 1);
constexpr float kBarrier = 335.0f * kPi / 180.0f;
// From the island (nothing passes between them) into the cliff.
constexpr float kBarrierFrom = 0.5f, kBarrierTo = 120.0f;
// Trucks abreast on the grid, this far apart: a truck is 2.2 wide.
constexpr float kGridSpacing = 3.6f;
// The ground above the cliffs rises this much per metre away from them.
constexpr float kPlateauRise = 0.04f;
// Ground material of the quarry's floor and cliffs (the game's material table: gravel).
constexpr uint8_t kGravel = 2;
// A gate's posts stand just outside its box.
constexpr float kPostsHalf = kDemoArenaGateHalf[0] + 0.6f;
constexpr float kPostHeight = 6.0f;
constexpr float kTyreRadius = 1.0f;
// The floodlight masts stand on the cliff tops north and south of the middle, their lights
// aimed at the lap below.
constexpr float kMastY = kDemoArenaHalfY + kDemoArenaCliffWidth + 2.0f;
constexpr float kMastHeight = 12.0f;
constexpr float kFloodlitY = kLapRadius;

// A point `r` from the middle, `angle` round from the bottom (anticlockwise), and the unit vector
// anticlockwise round the middle there.
std::array<float, 2> Round(float angle, float r)
{
    const float a = -0.5f * kPi + angle;
    return {r * PortableCos(a), r * PortableSin(a)};
}
std::array<float, 2> Anticlockwise(float angle) { return Round(angle + 0.5f * kPi, 1.0f); }

// The point of the lap at `angle` round from the bottom, and the way the lap runs there.
KDemoTrackPoint OnLap(float angle, int group, int id)
{
    return {Round(angle, kLapRadius), Anticlockwise(angle), group, id, 0.0f};
}

// The placement of a helper or object facing `heading` (its y axis), z up, standing at z.
std::array<float, 12> Facing(const std::array<float, 2>& at, const std::array<float, 2>& heading, float z = 0.0f)
{
    const float hx = heading[0], hy = heading[1];
    return {hy, -hx, 0.0f, hx, hy, 0.0f, 0.0f, 0.0f, 1.0f, at[0], at[1], z};
}

// The tyre stacks capping the island's ends and the rocks at the cliffs' foot in the corners (a
// truck that slides wide meets the cliff behind them, never a gap to be caught in), and the
// trees on the cliff tops.
const std::array<std::array<float, 2>, 6> kTyres = {
    {{27.0f, 0.0f}, {-27.0f, 0.0f}, {25.5f, 3.5f}, {25.5f, -3.5f}, {-25.5f, 3.5f}, {-25.5f, -3.5f}}};
const std::array<std::array<float, 2>, 4> kRocks = {{{90.5f, -80.5f}, {-90.5f, 80.5f}, {-90.5f, -80.5f}, {90.5f, 80.5f}}};
const std::array<std::array<float, 2>, 6> kTrees = {
    {{-50.0f, 118.0f}, {30.0f, 122.0f}, {130.0f, 20.0f}, {128.0f, -45.0f}, {-130.0f, -10.0f}, {10.0f, -120.0f}}};
// The island's barriers along the x axis: from, to.
const std::array<std::array<float, 2>, 3> kIsland = {{{-24.0f, -10.0f}, {-7.0f, 7.0f}, {10.0f, 24.0f}}};
constexpr float kIslandHalfWidth = 0.8f;
constexpr float kIslandHeight = 1.2f;

KMeshDesc TyreStackMesh()
{
    KMeshDesc d;
    d.materialsPerSet = 1;
    d.materials = {MeshMaterial("tyre", 3)};
    AddFrustum(d, 10, kTyreRadius, kTyreRadius, 1.5f, 0.0f, 0, true);
    d.collision.flags.assign(d.collision.triangles.size(), kGravel);
    d.withCollision = true;
    return d;
}

} // namespace

float DemoArenaFloorDistance(float x, float y)
{
    const float qx = std::fabs(x) - (kDemoArenaHalfX - kDemoArenaCorner);
    const float qy = std::fabs(y) - (kDemoArenaHalfY - kDemoArenaCorner);
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - kDemoArenaCorner;
}

float DemoArenaHeight(float x, float y)
{
    const float d = DemoArenaFloorDistance(x, y);
    if (d <= 0.0f) return 0.0f;
    if (d <= kDemoArenaCliffWidth) return kDemoArenaCliffHeight * d / kDemoArenaCliffWidth;
    return kDemoArenaCliffHeight + kPlateauRise * (d - kDemoArenaCliffWidth);
}

std::vector<KDemoTrackPoint> DemoArenaPoints()
{
    std::vector<KDemoTrackPoint> points;
    for (int k = 0; k < kDemoArenaGates; ++k) points.push_back(OnLap(kFirstGate + kGateStep * static_cast<float>(k), 0, k + 1));
    // The grid: one row abreast across the bottom of the lap, slot 0 on the inside, farthest from
    // where finished trucks roll (the race draws which truck stands where).
    for (int i = 0; i < kDemoArenaStarts; ++i) {
        const float y = -kLapRadius + 0.5f * kGridSpacing * (kDemoArenaStarts - 1) - kGridSpacing * static_cast<float>(i);
        points.push_back({{0.0f, y}, {1.0f, 0.0f}, 1, i, 3.0f});
    }
    // Rescue points halfway along each leg, facing along it: from the grid's middle to the first
    // gate, then from each gate to the next.
    for (int i = 0; i < kDemoArenaRescuePoints; ++i) {
        const std::array<float, 2> a = i == 0 ? std::array<float, 2>{0.0f, -kLapRadius} : points[i - 1].at;
        const auto& b = points[i].at;
        const float dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
        points.push_back({{0.5f * (a[0] + b[0]), 0.5f * (a[1] + b[1])}, {dx / len, dy / len}, 2, i, 3.0f});
    }
    return points;
}

std::string DemoArenaCheckDesc()
{
    std::string text;
    for (int i = 1; i <= kDemoArenaGates; ++i) text += (i > 1 ? ", " : "") + std::to_string(i);
    return text;
}

std::vector<KDemoObstacle> DemoArenaObstacles()
{
    std::vector<KDemoObstacle> obstacles;
    for (const auto& [from, to] : kIsland) obstacles.push_back({{from, 0.0f}, {to, 0.0f}, kIslandHalfWidth});
    obstacles.push_back({Round(kBarrier, kBarrierFrom), Round(kBarrier, kBarrierTo), kIslandHalfWidth});
    for (const auto& t : kTyres) obstacles.push_back({t, t, kTyreRadius});
    for (const auto& r : kRocks) obstacles.push_back({r, r, 2.5f});
    return obstacles;
}

KObjectLibrary DemoArenaLibrary()
{
    KObjectLibrary library;
    // The quarry's ground in cells of 4 m, so each cliff climbs within one cell.
    const int cells = static_cast<int>(2.0f * kDemoArenaHalf / kDemoArenaCliffWidth);
    library.entries.push_back(SingleObjectEntry(
        "quarry ground",
        {BodyParamsChunk(0), BytesChunk(4, MeshPayload(PatchedTerrain(cells, kDemoArenaCliffWidth, cells / 4, DemoArenaHeight, kGravel, "gravel")))},
        1.5f * kDemoArenaHalf));
    // The island's crash barriers, a whole as one static body.
    std::vector<std::array<std::array<float, 3>, 2>> barriers;
    for (const auto& [from, to] : kIsland)
        barriers.push_back({{{from, -kIslandHalfWidth, 0.0f}, {to, kIslandHalfWidth, kIslandHeight}}});
    library.entries.push_back(
        SingleObjectEntry("quarry island", {BodyParamsChunk(0), BytesChunk(4, MeshPayload(DemoBlocksMesh(barriers, "metal")))}, 28.0f));
    // The barrier behind the grid, along its own y axis.
    const float half = 0.5f * (kBarrierTo - kBarrierFrom);
    library.entries.push_back(SingleObjectEntry(
        "quarry barrier",
        {BodyParamsChunk(0),
         BytesChunk(4, MeshPayload(DemoBlocksMesh({{{{-kIslandHalfWidth, -half, 0.0f}, {kIslandHalfWidth, half, kIslandHeight}}}}, "metal")))},
        half + 1.0f));
    // A gate's posts at either end of its box, each with a flag turned inwards at the top. They
    // mark the gate and bend under a truck: nothing to be caught on at the lane's edge.
    constexpr float p = 0.3f, flag = 1.6f;
    library.entries.push_back(SingleObjectEntry(
        "quarry posts",
        {BytesChunk(4, MeshPayload(DemoBlocksMesh({{{{-kPostsHalf - p, -p, 0.0f}, {-kPostsHalf + p, p, kPostHeight}}},
                                                   {{{-kPostsHalf + p, -0.05f, kPostHeight - 1.2f}, {-kPostsHalf + p + flag, 0.05f, kPostHeight}}},
                                                   {{{kPostsHalf - p, -p, 0.0f}, {kPostsHalf + p, p, kPostHeight}}},
                                                   {{{kPostsHalf - p - flag, -0.05f, kPostHeight - 1.2f}, {kPostsHalf - p, 0.05f, kPostHeight}}}},
                                                  "paint", false)))},
        kPostsHalf + 1.0f));
    library.entries.push_back(
        SingleObjectEntry("quarry tyres", {BodyParamsChunk(0), BytesChunk(4, MeshPayload(TyreStackMesh()))}, 1.8f));
    // A floodlight that casts shadows, reaching from a mast on the cliff top down to the lap.
    library.entries.push_back(SingleObjectEntry(
        "quarry floodlight", {BytesChunk(37, LightSourcePayload(FloodlightSource(30.0f, 100.0f, 0.35f, 0.6f)))}, 100.0f));
    // A floodlight's mast, its lamp head facing down into the quarry (-y of the mast).
    library.entries.push_back(SingleObjectEntry(
        "quarry mast",
        {BytesChunk(4, MeshPayload(DemoBlocksMesh({{{{-0.25f, -0.25f, 0.0f}, {0.25f, 0.25f, kMastHeight}}},
                                                   {{{-0.8f, -0.8f, kMastHeight}, {0.8f, 0.0f, kMastHeight + 0.8f}}}},
                                                  "metal", false)))},
        kMastHeight));
    return library;
}

KLevel DemoArenaLevel()
{
    KLevel level;
    level.terrain = "quarry ground";
    // The valley's light: the sun low ahead of the grid and a little to its right.
    level.ambient = {0.5f, 0.5f, 0.55f};
    level.lightDirection = {1.0f, -0.35f, 0.6f};
    level.lightIntensity = 0.9f;
    level.objects.push_back({"quarry island", IdentityPlacement(), 0});
    // The barrier's y axis points out from the middle.
    level.objects.push_back({"quarry barrier", Facing(Round(kBarrier, 0.5f * (kBarrierFrom + kBarrierTo)), Round(kBarrier, 1.0f)), 0});
    int n = 0;
    for (const auto& t : kTyres) level.objects.push_back({"quarry tyres" + std::to_string(++n), IdentityPlacement(t[0], t[1], 0.0f), 0});
    n = 0;
    for (const auto& r : kRocks) level.objects.push_back({"rock" + std::to_string(++n), IdentityPlacement(r[0], r[1], 0.0f), 0});
    n = 0;
    // Sunk a little into the slope so no root floats.
    for (const auto& t : kTrees)
        level.objects.push_back({"tree" + std::to_string(++n), IdentityPlacement(t[0], t[1], DemoArenaHeight(t[0], t[1]) - 0.3f), 0});
    // A floodlight on each mast, its cone (along -z) aimed down at the straight below.
    for (const float side : {-1.0f, 1.0f}) {
        const float y = side * kMastY, ground = DemoArenaHeight(0.0f, y);
        const float lampZ = ground + kMastHeight, dy = y - side * kFloodlitY;
        const float length = std::hypot(dy, lampZ), a = dy / length, b = lampZ / length;
        const std::string id = side < 0.0f ? "1" : "2";
        // The mast's -y faces the quarry.
        level.objects.push_back({"quarry mast" + id, side < 0.0f ? Facing({0.0f, y}, {0.0f, -1.0f}, ground) : IdentityPlacement(0.0f, y, ground), 0});
        level.objects.push_back({"quarry floodlight" + id, {1.0f, 0.0f, 0.0f, 0.0f, b, -a, 0.0f, a, b, 0.0f, y, lampZ}, 0});
    }

    static const char* const kNames[3] = {"gate", "start", "rescue point"};
    n = 0;
    for (const KDemoTrackPoint& p : DemoArenaPoints()) {
        KCheckpointDesc desc;
        desc.group = p.group;
        desc.id = p.id;
        desc.radius = p.radius;
        if (p.group == 0) {
            desc.box = 1;
            desc.half = kDemoArenaGateHalf;
            level.objects.push_back({"quarry posts" + std::to_string(++n), Facing(p.at, p.heading), 0});
        }
        level.helpers.push_back({std::string(kNames[p.group]) + std::to_string(p.id), Facing(p.at, p.heading), -1,
                                 {BytesChunk(27, CheckpointPayload(desc))}});
    }
    return level;
}

KAIGraphDesc DemoArenaAIGraph() { return MarkerAIGraph(DemoArenaPoints(), DemoArenaObstacles(), DemoArenaHeight); }

LevelDesc DemoArenaDesc()
{
    LevelDesc level;
    level.key = kDemoArenaName;
    level.name = "Demo Quarry";
    level.desc = "A gravel pit walled in by its cliffs: one lap through the gates";
    level.checkDesc = DemoArenaCheckDesc();
    level.crashDash = 1;
    level.params = {{"TIME", 120.0f}, {"SUN", 1.0f}};
    LevelVariantDesc day;
    day.key = "day";
    day.name = "Dry";
    day.file = kDemoArenaName;
    day.pixId = 2;
    // Dry, with a breeze over the pit.
    day.params = {{"WIND_0_X", 2.0f}, {"WIND_1_X", -1.0f}, {"METEO_RAIN", 0.0f}};
    for (const auto& value : DemoAmbience()) day.params.push_back(value);
    day.qualityParams[1] = {{"VIEW_DIST", 900.0f}};
    level.variants.push_back(day);
    return level;
}

bool WriteDemoArena(const std::string& folder, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string base = (std::filesystem::path(folder) / kDemoArenaName).string();
    const bool ok = WriteBytes(base + ".g", BuildObjectLibrary(DemoArenaLibrary())) &&
                    WriteBytes(base + ".hi", BuildLevel(DemoArenaLevel())) && WriteBytes(base + ".ai", AIGraphFile(DemoArenaAIGraph()));
    if (!ok && error) *error = "cannot write the demo arena into " + folder;
    return ok;
}

}  // namespace kdata
