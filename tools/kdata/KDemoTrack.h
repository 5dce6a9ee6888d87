#pragma once
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "KRaceData.h"
#include "KWorldWriter.h"

// The demo valley's race track: a closed lap round the flat valley floor, anticlockwise seen
// from above, through eight checkpoints (group 0) that the level description's checkpoint text
// names in order; eight start positions (group 1) on an arc before the first checkpoint, facing
// it; rescue points (group 2) between the checkpoints; damage (6) and rescue (7) items; fifteen
// wrecks (8) for the wreck hunt, so each of its wreck counts (5, 10, 15) places as many; and the
// library's direction arrow and checkpoint marker.
namespace kdata {

constexpr int kDemoLapCheckpoints = 8;
constexpr int kDemoStartPositions = 8;
constexpr int kDemoRescuePoints = 8;
constexpr int kDemoDamageItems = 12;
constexpr int kDemoRescueItems = 3;
constexpr int kDemoWrecks = 15;
// The grid's arc round the first checkpoint: its radius and the angle between two neighbours
// (degrees), so neighbours stand 6.3 m apart, well clear of each other's way to the checkpoint.
constexpr float kDemoStartArcRadius = 52.0f;
constexpr float kDemoStartArcStep = 7.0f;
// The lap's checkpoints stand on a circle of this radius round the valley's centre, well inside
// the flat floor (the slopes begin at 150) and clear of the objects round the middle.
constexpr float kDemoLapRadius = 125.0f;
constexpr float kDemoCheckpointRadius = 15.0f;

// Where a track helper stands, which way it faces (a unit vector on the ground) and its group and
// id as the level places it.
struct KDemoTrackPoint {
    std::array<float, 2> at;
    std::array<float, 2> heading;
    int group;
    int id;
    float radius;
};
// Every helper of the track, checkpoints first in lap order.
std::vector<KDemoTrackPoint> DemoTrackPoints();
// How many start positions the track written from now on holds, from the arc's middle outwards
// (1 to kDemoStartPositions; the default is all). Two put two trucks abreast in the arc's
// middle, where neither stands in the other's way: a test that drives one truck alone on to the
// first checkpoint then never pushes the other through it.
void SetDemoStartPositions(int count);
// "1, 2, 3, 4, 5, 6, 7, 8": the lap's checkpoint ids in driving order.
std::string DemoCheckDesc();

// "mm_arrow" (the player's direction arrow, pointing along +y) and "kz_a_item_normal" (the
// marker over each checkpoint, floating above the trucks).
void AddDemoTrackEntries(KObjectLibrary& library);

// The level description of the demo track: "demo" ("Demo Valley"), two weathers on the same
// hierarchy file "demo": "day" ("Showers", light rain, preview 0) and "storm" ("Storm", heavy rain
// on a strong wind, preview 1).
LevelDesc DemoTrackLevel();

// The follow cameras' rows the demo race is seen through, by configuration subsection of section
// "cam" ("camera 0" .. "camera 3", the ready screen's four): the view from the cab (rigid, at the
// truck's own camera point), a chase view low behind the truck that shows the valley ahead, a
// farther, higher one, and one farther and higher still. Rows not named keep the game's defaults.
std::vector<std::pair<std::string, ParamValues>> DemoCameraRows();
void PlaceDemoTrack(KLevel& level);

}  // namespace kdata
