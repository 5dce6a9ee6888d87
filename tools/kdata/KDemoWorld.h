#pragma once
#include <array>
#include <string>
#include <vector>

#include "KAnimWriter.h"
#include "KShadowWriter.h"
#include "KWorldWriter.h"

struct GWorldContext;

// The demo's 3D world: one object library, the level that places its objects (one of them
// missing from the library, so the placeholder shows), the race track's helpers (KDemoTrack.h),
// and the level's motion file.
namespace kdata {

KObjectLibrary DemoObjectLibrary();
KLevel DemoLevel();
KAnimFileDesc DemoMotion();
// The shadow models of the placed rocks, trees and the blockhouse; their strips go into the
// texture folder.
std::vector<KShadowModelDesc> DemoShadowModels();
bool WriteDemoShadows(const std::string& textureFolder, std::string* error);

// Names of what the demo level places.
extern const char* const kDemoLevelName;     // "demo": demo.hi, demo.mv
extern const char* const kDemoMissingObject; // a name no library holds, for levels that place it
// Where the demo level places the wall (20 wide across x, a window in the middle), the street
// lamp's head (its beam falls to the ground), the floodlight shining over the wall and the
// centre of the yard round the wall (kDemoYardCells one-unit cells a side).
extern const std::array<float, 3> kDemoWallAt, kDemoLampAt, kDemoFloodlightAt, kDemoYardAt;
constexpr int kDemoYardCells = 40;

// The floodlight casting the wall's shadow and the yard that receives it.
void AddDemoBakedLightEntries(KObjectLibrary& library);
void PlaceDemoBakedLights(KLevel& level);

// Bodies a truck can knock about, resting on the ground: a wooden fence, a stack of boxes, hens
// and an outhouse (name, centre, half sizes, mass, the vertical speed a hit wakes it with).
struct KDemoBody {
    std::string name;
    std::array<float, 3> at;
    std::array<float, 3> half;
    float mass;
    float wakeSpeed;
};
extern const std::vector<KDemoBody> kDemoBodies;
// The barrier the gate zone lifts, and the vane the "start" part turns a quarter every
// kDemoVaneQuarter seconds.
extern const std::array<float, 3> kDemoGateAt, kDemoVaneAt;
constexpr float kDemoVaneQuarter = 2.0f;
void AddDemoBodyEntries(KObjectLibrary& library);
void PlaceDemoBodies(KLevel& level);

// Writes demo.g, demo.hi and demo.mv into the folder (made when missing).
bool WriteDemoWorld(const std::string& folder, std::string* error);

// Points a world without the game's search lists at one folder of object libraries (searched
// with its subfolders) and one folder of level files.
void PointWorldAt(GWorldContext& context, const std::string& objectFolder, const std::string& levelFolder);

}  // namespace kdata
