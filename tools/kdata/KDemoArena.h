#pragma once
#include <array>
#include <string>
#include <vector>

#include "KAIGraphWriter.h"
#include "KDemoAIGraph.h"
#include "KDemoTrack.h"
#include "KRaceData.h"
#include "KWorldWriter.h"

// The demo's arena for the duel: a quarry, a flat gravel floor (nearly round: a rounded
// rectangle) closed on every side by cliffs far too steep and high for a truck, with the ground
// above them rising gently away. The lap is a circle about the middle, run anticlockwise seen from
// above round a barrier island capped with tyre stacks, through ten box gates (group 0) that the
// level description's checkpoint text names in order, each across the whole lane between a pair
// of posts. The computer driver's look-ahead steers through the gates' openings and has no eye
// for obstacles, so the lap bends evenly and gently, a truck that slides wide has 20 m and more
// before the cliffs, and nothing stands where a truck could be caught between it and the gate it
// heads for: the rocks lie against the cliffs in the corners. The eight start positions (group 1)
// stand abreast across the bottom of the lap between the finish and the first gate, so that no
// truck starts in another's way; a crash barrier behind them stops the trucks that roll on from
// the finish. A rescue point (group 2) lies halfway along each leg.
// Floodlights on masts and trees stand on the cliff tops. Its own library holds the ground, the
// island, the barrier, the posts, the tyres, the masts and their floodlights; the rocks and trees
// are the valley's (KDemoWorld.h), which every race loads with the trucks.
namespace kdata {

extern const char* const kDemoArenaName;   // "quarry": the level's key, quarry.g, .hi, .ai and .lt

// The flat floor: |x| <= kDemoArenaHalfX, |y| <= kDemoArenaHalfY with corners rounded by
// kDemoArenaCorner. The cliffs climb kDemoArenaCliffHeight over kDemoArenaCliffWidth beyond it
// (one cell of the ground's mesh, so a slope of five); the ground's square ends kDemoArenaHalf
// out on either axis.
constexpr float kDemoArenaHalfX = 115.0f;
constexpr float kDemoArenaHalfY = 105.0f;
constexpr float kDemoArenaCorner = 80.0f;
constexpr float kDemoArenaCliffHeight = 20.0f;
constexpr float kDemoArenaCliffWidth = 4.0f;
constexpr float kDemoArenaHalf = 140.0f;

constexpr int kDemoArenaGates = 10;
constexpr int kDemoArenaStarts = 8;
constexpr int kDemoArenaRescuePoints = kDemoArenaGates;
// A gate's box: 40 m across the lap, 6 m along it, 10 m high about the ground. A computer
// driver keeps up to 20 m from a gate's ends (less as it comes near), so the opening it aims
// for is the middle of the lane; a gate's outer end stands 15 m and more before the cliffs, its
// inner end 20 m and more from the island.
constexpr std::array<float, 3> kDemoArenaGateHalf{20.0f, 3.0f, 5.0f};

// How far (x, y) lies outside the floor's edge (negative inside), and the ground's height there.
float DemoArenaFloorDistance(float x, float y);
float DemoArenaHeight(float x, float y);

// The track's helpers: the gates first in lap order (their `radius` unused: each is a box of
// kDemoArenaGateHalf), then the start positions (slot 0 innermost: the race shuffles them) and the rescue points.
std::vector<KDemoTrackPoint> DemoArenaPoints();
// "1, 2, ..., 10": the gates' ids in driving order.
std::string DemoArenaCheckDesc();
// What a truck on the floor can hit, for the navigation graph's links.
std::vector<KDemoObstacle> DemoArenaObstacles();

KObjectLibrary DemoArenaLibrary();
KLevel DemoArenaLevel();
KAIGraphDesc DemoArenaAIGraph();

// The level description: "quarry" ("Demo Quarry"), an arena (crashDash 1), one weather "day"
// ("Dry", preview 2) on the hierarchy file "quarry".
LevelDesc DemoArenaDesc();

// Writes quarry.g, quarry.hi and quarry.ai into the folder (made when missing). Its light cache
// is baked like the valley's (KDemoLight.h).
bool WriteDemoArena(const std::string& folder, std::string* error);

}  // namespace kdata
