#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "KAIGraphWriter.h"
#include "KDemoTrack.h"

// The demo level's navigation graph, so that computer drivers find their way from the first race.
// Its nodes stand over the markers the graph's generation takes them from: the track's rescue points,
// checkpoints, wrecks and start positions (in that order of groups). Nodes are linked to their
// nearest neighbours in each direction where the straight way keeps clear of every placed object
// and of the trucks standing on the grid (no link leads to a start position), and each link
// carries the statistics of one successful drive at kDemoAIGraphSpeed.
namespace kdata {

constexpr float kDemoAIGraphSpeed = 8.0f;       // m/s, a careful pace over the valley floor
constexpr float kDemoAIGraphReach = 150.0f;     // the longest link, m
constexpr float kDemoAIGraphAngle = 20.0f;      // of neighbours within this many degrees only the nearest
constexpr float kDemoAIGraphClearance = 2.0f;   // m of room between a link and an object's edge
constexpr float kDemoGridTruckRadius = 2.5f;    // m round a start position that its truck takes
// Nodes stand this far above the valley floor: a drive of the graph's optimiser puts its truck
// down 1.5 m below a node, which must still be above the ground.
constexpr float kDemoAIGraphLift = 2.5f;

// A placed object a truck cannot drive through: the segment a-b (a point when equal) widened by
// the radius, on the ground plane.
struct KDemoObstacle {
    std::array<float, 2> a;
    std::array<float, 2> b;
    float radius;
};
std::vector<KDemoObstacle> DemoObstacles();
// The room between the straight way p-q and the nearest obstacle's edge (negative inside one).
float WayClearance(const std::array<float, 2>& p, const std::array<float, 2>& q,
                   const std::vector<KDemoObstacle>& obstacles);
float DemoWayClearance(const std::array<float, 2>& p, const std::array<float, 2>& q);

// The graph over a track's markers (rescue points, checkpoints, wrecks, start positions), its
// nodes kDemoAIGraphLift over the ground's `height`, linked as described above round `obstacles`.
KAIGraphDesc MarkerAIGraph(const std::vector<KDemoTrackPoint>& points, const std::vector<KDemoObstacle>& obstacles,
                           const std::function<float(float, float)>& height);
KAIGraphDesc DemoAIGraph();
// Writes "<folder>/demo.ai".
bool WriteDemoAIGraph(const std::string& folder);

}  // namespace kdata
