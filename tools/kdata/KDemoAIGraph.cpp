#include "KDemoAIGraph.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "KDemoMeshes.h"
#include "KDemoTrack.h"
#include "KDemoWorld.h"
#include "KSetArchiveWriter.h"
#include "core/GPortableMath.h"

namespace kdata {

namespace {

using Point = std::array<float, 2>;

// The distance between two segments on the plane (points when their ends are equal).
float PointSegment(const Point& p, const Point& a, const Point& b)
{
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float len = dx * dx + dy * dy;
    float t = len > 0.0f ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(p[0] - (a[0] + dx * t), p[1] - (a[1] + dy * t));
}

float SegmentSegment(const Point& p, const Point& q, const Point& a, const Point& b)
{
    auto cross = [](const Point& o, const Point& u, const Point& v) {
        return (u[0] - o[0]) * (v[1] - o[1]) - (u[1] - o[1]) * (v[0] - o[0]);
    };
    const float d1 = cross(p, q, a), d2 = cross(p, q, b), d3 = cross(a, b, p), d4 = cross(a, b, q);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0.0f;
    return std::min({PointSegment(p, a, b), PointSegment(q, a, b), PointSegment(a, p, q), PointSegment(b, p, q)});
}

} // namespace

std::vector<KDemoObstacle> DemoObstacles()
{
    // Every object the demo level places on the floor, by its footprint, generously rounded; the
    // lights and emitters count as posts. The yard's flat floor and the weather shelter's volume
    // are driven over and through.
    std::vector<KDemoObstacle> obstacles = {
        {{14, -20}, {14, -20}, 2.5f},     // rock1
        {{-35, 60}, {-35, 60}, 2.5f},     // rock 2
        {{20, 80}, {20, 80}, 2.4f},       // trees
        {{-18, 10}, {-18, 10}, 2.4f},
        {{40, 190}, {40, 190}, 2.4f},
        {{0, 120}, {0, 120}, 2.0f},       // beacon and warning light
        {{kDemoWallAt[0] - 10.0f, kDemoWallAt[1]}, {kDemoWallAt[0] + 10.0f, kDemoWallAt[1]}, 0.5f},
        {{60, 70}, {60, 70}, 9.0f},       // blockhouse
        {{kDemoLampAt[0], kDemoLampAt[1]}, {kDemoLampAt[0], kDemoLampAt[1]}, 0.5f},
        {{-12, -80}, {-12, -80}, 1.0f},   // yard light
        {{-6, 30}, {-6, 30}, 1.0f},       // marker light
        {{5, 5}, {5, 5}, 1.0f},           // the placeholder of the missing object
        {{kDemoFloodlightAt[0], kDemoFloodlightAt[1]}, {kDemoFloodlightAt[0], kDemoFloodlightAt[1]}, 1.0f},
        {{5, -25}, {5, -25}, 1.0f},       // campfire
        {{-12, -18}, {-12, -18}, 1.0f},   // chimney
        {{kDemoGateAt[0] - 6.0f, kDemoGateAt[1]}, {kDemoGateAt[0] + 6.0f, kDemoGateAt[1]}, 0.5f},
        {{kDemoVaneAt[0], kDemoVaneAt[1]}, {kDemoVaneAt[0], kDemoVaneAt[1]}, 1.6f},
    };
    for (const KDemoBody& body : kDemoBodies) {
        const float hx = body.half[0], hy = body.half[1];
        if (hx >= hy)
            obstacles.push_back({{body.at[0] - hx + hy, body.at[1]}, {body.at[0] + hx - hy, body.at[1]}, hy + 0.5f});
        else
            obstacles.push_back({{body.at[0], body.at[1] - hy + hx}, {body.at[0], body.at[1] + hy - hx}, hx + 0.5f});
    }
    return obstacles;
}

float WayClearance(const Point& p, const Point& q, const std::vector<KDemoObstacle>& obstacles)
{
    float clearance = 1e9f;
    for (const KDemoObstacle& o : obstacles) clearance = std::min(clearance, SegmentSegment(p, q, o.a, o.b) - o.radius);
    return clearance;
}

float DemoWayClearance(const Point& p, const Point& q) { return WayClearance(p, q, DemoObstacles()); }

KAIGraphDesc MarkerAIGraph(const std::vector<KDemoTrackPoint>& points, const std::vector<KDemoObstacle>& obstacles,
                           const std::function<float(float, float)>& height)
{
    // The markers in the order the graph's generation walks their groups, and the node flags
    // it gives each group.
    static const int kGroups[4] = {2, 0, 8, 1};
    KAIGraphDesc desc;
    desc.format = 100;
    for (int place = 0; place < 4; ++place)
        for (const KDemoTrackPoint& p : points) {
            if (p.group != kGroups[place]) continue;
            KAINodeDesc node;
            node.flags = place;
            const float hx = p.heading[0], hy = p.heading[1];
            node.rotation = {hy, -hx, 0.0f, hx, hy, 0.0f, 0.0f, 0.0f, 1.0f};
            node.position = {p.at[0], p.at[1], height(p.at[0], p.at[1]) + kDemoAIGraphLift};
            desc.nodes.push_back(node);
        }

    const float cosAngle = PortableCos(kDemoAIGraphAngle * 3.14159265f / 180.0f);
    const int n = static_cast<int>(desc.nodes.size());
    // Trucks stand on the start positions when the race starts: no way leads to one or past one
    // but its own, so no computer driver's path runs through a truck still on the grid. A start
    // position's node only leads away.
    auto isStart = [&desc](int node) { return desc.nodes[node].flags == 3; };
    auto clearOfGrid = [&](int i, const Point& pi, const Point& pj) {
        for (int k = 0; k < n; ++k)
            if (k != i && isStart(k) &&
                PointSegment({desc.nodes[k].position[0], desc.nodes[k].position[1]}, pi, pj) <
                    kDemoAIGraphClearance + kDemoGridTruckRadius)
                return false;
        return true;
    };
    for (int i = 0; i < n; ++i) {
        const Point pi{desc.nodes[i].position[0], desc.nodes[i].position[1]};
        struct Near {
            float dist;
            int node;
        };
        std::vector<Near> near;
        for (int j = 0; j < n; ++j) {
            if (j == i || isStart(j)) continue;
            const Point pj{desc.nodes[j].position[0], desc.nodes[j].position[1]};
            const float d = std::hypot(pj[0] - pi[0], pj[1] - pi[1]);
            if (d <= kDemoAIGraphReach && WayClearance(pi, pj, obstacles) >= kDemoAIGraphClearance && clearOfGrid(i, pi, pj))
                near.push_back({d, j});
        }
        std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.dist < b.dist; });
        std::vector<Point> kept;
        for (const Near& c : near) {
            const Point pj{desc.nodes[c.node].position[0], desc.nodes[c.node].position[1]};
            const Point d{(pj[0] - pi[0]) / c.dist, (pj[1] - pi[1]) / c.dist};
            bool close = false;
            for (const Point& e : kept) close = close || d[0] * e[0] + d[1] * e[1] > cosAngle;
            if (close) continue;
            kept.push_back(d);
            KAILinkDesc link;
            link.target = c.node;
            link.length = c.dist;
            link.timeSum = c.dist / kDemoAIGraphSpeed;
            link.damageSum = 0.0f;
            link.successes = 1;
            link.attempts = 1;
            desc.nodes[i].links.push_back(link);
        }
    }
    return desc;
}

KAIGraphDesc DemoAIGraph() { return MarkerAIGraph(DemoTrackPoints(), DemoObstacles(), DemoValleyHeight); }

bool WriteDemoAIGraph(const std::string& folder)
{
    return WriteBytes((std::filesystem::path(folder) / (std::string(kDemoLevelName) + ".ai")).string(),
                      AIGraphFile(DemoAIGraph()));
}

}  // namespace kdata
