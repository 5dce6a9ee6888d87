#include "KDemoWorld.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "KDemoAIGraph.h"
#include "KDemoMeshes.h"
#include "KDemoTruck.h"
#include "KDemoTrack.h"
#include "KEmitterWriter.h"
#include "KFlareWriter.h"
#include "KLightWriter.h"
#include "KMarkerWriter.h"
#include "KMeshWriter.h"
#include "KOccluderWriter.h"
#include "KShadowWriter.h"
#include "KSetArchiveWriter.h"
#include "core/GPortableMath.h"
#include "core/GSearchPaths.h"
#include "world/GWorldContext.h"

namespace kdata {

const char* const kDemoLevelName = "demo";
const char* const kDemoMissingObject = "crate";
const std::array<float, 3> kDemoWallAt{60.0f, 40.0f, 0.0f};
const std::array<float, 3> kDemoLampAt{12.0f, 8.0f, 6.0f};
const std::array<float, 3> kDemoFloodlightAt{60.0f, 20.0f, 14.0f};
const std::array<float, 3> kDemoYardAt{60.0f, 45.0f, 0.05f};

namespace {

// A node of a library entry's tree.
KLibraryNode EntryNode(const std::string& name, int32_t slot, int32_t parent, float radius)
{
    KLibraryNode node;
    node.name = name;
    node.slot = slot;
    node.parent = parent;
    node.radius = radius;
    return node;
}

// The shadow chunk of a demo model, with the extents of its strip.
KChunk DemoShadowChunk(const std::string& name)
{
    for (const KShadowModelDesc& d : DemoShadowModels())
        if (d.name == name) return ShadowChunk(d, DrawShadowStrip(d));
    return NoObjectChunk();
}

} // namespace

std::vector<KShadowModelDesc> DemoShadowModels()
{
    KShadowModelDesc rock;
    rock.name = "sh_rock";
    rock.level = 2;
    rock.boxes = {{{0.0f, 0.0f, 0.6f}, {2.3f, 2.3f, 0.6f}}, {{0.0f, 0.0f, 1.6f}, {1.6f, 1.6f, 0.6f}}};
    KShadowModelDesc tree;
    tree.name = "sh_tree";
    tree.level = 2;
    tree.boxes = {{{0.0f, 0.0f, 1.5f}, {0.35f, 0.35f, 1.5f}},
                  {{0.0f, 0.0f, 4.5f}, {2.4f, 2.4f, 2.0f}},
                  {{0.0f, 0.0f, 7.5f}, {1.2f, 1.2f, 1.5f}}};
    KShadowModelDesc house;
    house.name = "sh_blockhouse";
    house.level = 1;
    house.kind = 1;   // the same from the left and the right
    house.boxes = {{{0.0f, 0.0f, 4.125f}, {6.25f, 6.25f, 4.125f}}};
    return {rock, tree, house, DemoTruckShadow()};
}

bool WriteDemoShadows(const std::string& textureFolder, std::string* error)
{
    for (const KShadowModelDesc& d : DemoShadowModels())
        if (WriteShadowStrip(textureFolder, d.name, DrawShadowStrip(d)).empty()) {
            if (error) *error = "cannot write the shadow strip " + d.name + " into " + textureFolder;
            return false;
        }
    return true;
}

KObjectLibrary DemoObjectLibrary()
{
    KObjectLibrary library;
    // The ground the track lies on: a collidable body that never moves, a valley floor between
    // hills, and the wall round the valley, standing where the rim's bank begins, in sections
    // that hang below the ground (see DemoRimWallSections).
    KLibraryEntry terrain =
        SingleObjectEntry("terrain", {BodyParamsChunk(0), BytesChunk(4, MeshPayload(DemoTerrainMesh()))}, 600.0f);
    for (const KDemoRimWallSection& section : DemoRimWallSections()) {
        KLibraryNode node = EntryNode(section.name, static_cast<int32_t>(terrain.slots.size()), 0, section.radius);
        node.matrix = IdentityPlacement(section.at[0], section.at[1], section.at[2]);
        terrain.nodes.push_back(node);
        terrain.slots.push_back({BodyParamsChunk(0), BytesChunk(4, MeshPayload(section.mesh))});
    }
    library.entries.push_back(terrain);
    library.entries.push_back(
        SingleObjectEntry("rock", {DemoShadowChunk("sh_rock"), BodyParamsChunk(0, 2000.0f), BytesChunk(4, MeshPayload(DemoRockMesh()))}, 2.5f));

    // A tree seen in detail up to 60 units, as a coarse stand-in up to 250.
    KLibraryEntry tree;
    // Both levels cast the same shadow: one model serves them.
    tree.slots = {{DemoShadowChunk("sh_tree"), BytesChunk(4, MeshPayload(DemoTreeFineMesh()))},
                  {DemoShadowChunk("sh_tree"), BytesChunk(4, MeshPayload(DemoTreeCoarseMesh()))}};
    KLibraryNode root;
    root.name = "tree";
    root.radius = 4.0f;
    root.levels = {{1, 0.0f, 60.0f}, {2, 60.0f, 250.0f}};
    tree.nodes = {root, EntryNode("tree fine", 0, -1, 4.0f), EntryNode("tree coarse", 1, -1, 4.0f)};
    library.entries.push_back(tree);

    // A humming beacon and a shelter the rain does not fall into.
    KSoundMarkerDesc hum;
    hum.innerRadius = 5.0f;
    hum.outerRadius = 30.0f;
    library.entries.push_back(SingleObjectEntry(
        "beacon", {AnimChunk(1, 1.0f, 0.5f, 0.0f, 0.2f), BytesChunk(42, SoundMarkerPayload(hum))}, 30.0f));
    library.entries.push_back(
        SingleObjectEntry("shelter", {BytesChunk(32, BoxVolumePayload({{12.0f, 8.0f, 5.0f}, 1.5f}))}, 8.0f));

    // A wall 20 wide and 6 high across the x axis that hides what lies behind it, with a window
    // (a quad occluder under it) through which things stay visible, and the stones one sees.
    KLibraryEntry wall;
    wall.slots = {{BytesChunk(15, QuadOccluderPayload({{{-10.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f},
                                                        {10.0f, 0.0f, 6.0f}, {-10.0f, 0.0f, 6.0f}}}))},
                  {BytesChunk(15, QuadOccluderPayload({{{-2.0f, 0.0f, 2.0f}, {2.0f, 0.0f, 2.0f},
                                                        {2.0f, 0.0f, 4.0f}, {-2.0f, 0.0f, 4.0f}}}))},
                  {BodyParamsChunk(0), BytesChunk(4, MeshPayload(DemoWallMesh()))}};
    wall.nodes = {EntryNode("wall", 0, -1, 12.0f), EntryNode("wall window", 1, 0, 3.0f),
                  EntryNode("wall stones", 2, 0, 12.0f)};
    library.entries.push_back(wall);
    // A building with a box occluder inside its walls (the walls stand a little outside the
    // box, so the box never hides them).
    KLibraryEntry blockhouse;
    blockhouse.slots = {
        {BytesChunk(30, BoxOccluderPayload(BoxOccluderCorners({-6.0f, -6.0f, 0.0f}, {6.0f, 6.0f, 8.0f})))},
        {DemoShadowChunk("sh_blockhouse"), BodyParamsChunk(0), BytesChunk(4, MeshPayload(DemoBuildingMesh()))}};
    blockhouse.nodes = {EntryNode("blockhouse", 0, -1, 11.0f), EntryNode("blockhouse walls", 1, 0, 11.0f)};
    library.entries.push_back(blockhouse);
    // A street lamp: a warm beam widening downwards along its z axis, a corona, and a light that
    // its node gains when it is placed.
    KLampDesc lamp = LampBeam(0.3f, 0.3f, 2.5f, 2.5f, 6.0f);
    lamp.colour = {0.55f, 0.85f, 1.0f};   // blue, green, red
    lamp.coronaSize = 3.0f;
    lamp.beamIntensity = 0.8f;
    lamp.lampFlags = 0x100 | 0x200;
    library.entries.push_back(SingleObjectEntry("street lamp", {BytesChunk(12, LampPayload(lamp))}, 6.0f));
    // A yard light that casts shadows, kept off the beacon.
    KLightSourceDesc yard;
    yard.params.flags = 0x10 | 0x20;
    yard.params.near = 4.0f;
    yard.params.far = 25.0f;
    yard.params.colour = {1.0f, 0.9f, 0.7f};
    yard.params.falloff = 1;
    yard.names = {"beacon"};
    library.entries.push_back(SingleObjectEntry("yard light", {BytesChunk(37, LightSourcePayload(yard))}, 25.0f));
    // A red warning light on a mast that flares as the camera comes near and glows from afar,
    // and a pulsing blue marker light.
    KFadingLightDesc warning;
    warning.colour = {1.0f, 0.25f, 0.15f};
    warning.radius = 0.6f;
    library.entries.push_back(SingleObjectEntry(
        "warning light", {AnimChunk(1, 1.0f, 0.5f, 0.0f, 0.6f), BytesChunk(33, FadingLightPayload(warning))}, 1.0f));
    KPointLightDesc marker;
    marker.colour = {0.3f, 0.6f, 1.0f};
    marker.size = 1.2f;
    library.entries.push_back(SingleObjectEntry(
        "marker light", {AnimChunk(1, 1.0f, 1.0f, 0.0f, 0.2f), BytesChunk(50, PointLightPayload(marker))}, 1.2f));
    // A camp fire and a smoking chimney.
    AddDemoEmitterEntries(library);
    AddDemoBodyEntries(library);
    AddDemoBakedLightEntries(library);
    // The trucks the race puts on the start positions, and the menus' stage they are shown on.
    library.entries.push_back(DemoTruckEntry());
    library.entries.push_back(DemoTruckEntry(kDemoSecondTruckName, kDemoSecondTruckPaint));
    library.entries.push_back(DemoPreviewStageEntry());
    AddDemoTrackEntries(library);
    return library;
}

KLevel DemoLevel()
{
    KLevel level;
    level.terrain = "terrain";
    // Enough that the faces turned from the sun, which the player looks at, keep their colours.
    level.ambient = {0.5f, 0.5f, 0.55f};
    // Towards the sun: ahead of the start positions, a little to their right and about 20
    // degrees up, so the first view shows its flare; high enough that the ground before the
    // player is still lit from above.
    level.lightDirection = {0.25f, 1.0f, 0.36f};
    level.lightIntensity = 0.9f;
    level.objects = {
        {"rock1", IdentityPlacement(14.0f, -20.0f, 0.0f), 0},
        {"rock 2", IdentityPlacement(-35.0f, 60.0f, 0.0f), 1},
        {"tree1", IdentityPlacement(20.0f, 80.0f, 0.0f), 0},
        {"tree2", IdentityPlacement(-18.0f, 10.0f, 0.0f), 0},
        {"tree3", IdentityPlacement(40.0f, 190.0f, 0.0f), 0},
        {"beacon", IdentityPlacement(0.0f, 120.0f, 3.0f), 0},
        {"shelter", IdentityPlacement(-10.0f, -90.0f, 0.0f), 0},
        {"wall", IdentityPlacement(kDemoWallAt[0], kDemoWallAt[1], kDemoWallAt[2]), 0},
        {"blockhouse", IdentityPlacement(60.0f, 70.0f, 0.0f), 0},
        // Turned over, so that its beam falls to the ground.
        {"street lamp", {1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, -1.0f, kDemoLampAt[0], kDemoLampAt[1], kDemoLampAt[2]}, 0},
        {"yard light", IdentityPlacement(-12.0f, -80.0f, 4.0f), 0},
        {"warning light", IdentityPlacement(0.0f, 120.0f, 9.0f), 0},
        {"marker light", IdentityPlacement(-6.0f, 30.0f, 2.0f), 0},
    };
    // Trees on the slope ahead of the grid, outside the lap, so the first view of a race shows
    // more than open grass; sunk a little into the slope so no root floats.
    for (const auto& [name, x, y] : {std::tuple{"tree4", 180.0f, -48.0f}, {"tree5", 168.0f, 14.0f}, {"tree6", 205.0f, -88.0f}})
        level.objects.push_back({name, IdentityPlacement(x, y, DemoValleyHeight(x, y) - 0.3f), 0});
    // The race track: checkpoints, start positions, rescue points, items and wrecks.
    PlaceDemoTrack(level);
    // Driving through the gate's zone raises the barrier.
    KTriggerZoneDesc gateZone;
    gateZone.halfSize = {8.0f, 4.0f, 4.0f};
    KTriggerEntryDesc raise;
    raise.flags = 0;
    raise.values = {1.0f, 1.0f};   // played at its own speed
    raise.animation = "barrier";
    raise.track = "gate";
    gateZone.entries = {raise};
    level.helpers.push_back({"gate zone", IdentityPlacement(0.0f, 100.0f, 2.0f), -1,
                             {BytesChunk(36, TriggerZonePayload(gateZone))}});
    PlaceDemoEmitters(level);
    PlaceDemoBakedLights(level);
    PlaceDemoBodies(level);
    return level;
}

void AddDemoBakedLightEntries(KObjectLibrary& library)
{
    // A floodlight that casts shadows: a spot shining from before the wall onto it and over it,
    // so the wall throws its shadow on the yard behind.
    library.entries.push_back(
        SingleObjectEntry("floodlight", {BytesChunk(37, LightSourcePayload(FloodlightSource(20.0f, 60.0f, 0.45f, 0.75f)))}, 50.0f));
    // The paved yard round the wall: a flat floor of one-unit cells, fine enough for the
    // per-vertex light to show the wall's shadow with a sharp edge.
    library.entries.push_back(SingleObjectEntry(
        "yard", {BytesChunk(4, MeshPayload(PatchedTerrain(kDemoYardCells, 1.0f, 8, [](float, float) { return 0.0f; }, 1, "mud")))},
        30.0f));
}

void PlaceDemoBakedLights(KLevel& level)
{
    // The spot's axis runs from the lit yard back to the lamp: aimed down over the wall.
    const float dy = kDemoFloodlightAt[1] - (kDemoWallAt[1] + 5.0f), dz = kDemoFloodlightAt[2];
    const float length = std::sqrt(dy * dy + dz * dz);
    const float a = dy / length, b = dz / length;
    level.objects.push_back({"floodlight",
                             {1.0f, 0.0f, 0.0f, 0.0f, b, -a, 0.0f, a, b, kDemoFloodlightAt[0], kDemoFloodlightAt[1],
                              kDemoFloodlightAt[2]},
                             0});
    level.objects.push_back({"yard", IdentityPlacement(kDemoYardAt[0], kDemoYardAt[1], kDemoYardAt[2]), 0});
}

const std::array<float, 3> kDemoGateAt{0.0f, 100.0f, 0.0f};
const std::array<float, 3> kDemoVaneAt{-15.0f, -35.0f, 6.0f};

const std::vector<KDemoBody> kDemoBodies = {
    // name, centre, half sizes, mass, wake speed
    {"obj_Woodenfence1", {25.0f, -30.0f, 0.6f}, {2.0f, 0.1f, 0.6f}, 80.0f, 1.0f},
    {"box1", {-10.0f, -30.0f, 0.5f}, {0.5f, 0.5f, 0.5f}, 60.0f, 0.5f},
    {"box2", {-10.0f, -30.0f, 1.5f}, {0.5f, 0.5f, 0.5f}, 60.0f, 0.5f},
    {"box3", {-10.0f, -30.0f, 2.5f}, {0.5f, 0.5f, 0.5f}, 60.0f, 0.5f},
    {"obj_Hen1", {8.0f, -22.0f, 0.2f}, {0.15f, 0.2f, 0.2f}, 2.0f, 2.0f},
    {"obj_Hen2", {9.0f, -24.0f, 0.2f}, {0.15f, 0.2f, 0.2f}, 2.0f, 2.0f},
    {"obj_Outhouse1", {-25.0f, -55.0f, 1.2f}, {0.7f, 0.7f, 1.2f}, 300.0f, 0.5f},
};

void AddDemoBodyEntries(KObjectLibrary& library)
{
    // Every body shape once, under the name without its number; the mesh is centred on the
    // body's centre of mass.
    std::vector<std::string> added;
    for (const KDemoBody& b : kDemoBodies) {
        std::string name = b.name;
        while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
        if (std::find(added.begin(), added.end(), name) != added.end()) continue;
        added.push_back(name);
        const auto& h = b.half;
        const float radius = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        library.entries.push_back(SingleObjectEntry(
            name,
            {BodyParamsChunk(0x1, b.mass, b.wakeSpeed),
             BytesChunk(4, MeshPayload(DemoCrateMesh({-h[0], -h[1], -h[2]}, {h[0], h[1], h[2]}, "wood")))},
            radius));
    }
    // The barrier the gate zone lifts and the vane that turns from the start; neither is a body.
    library.entries.push_back(SingleObjectEntry(
        "gate", {BytesChunk(4, MeshPayload(DemoBlocksMesh({{{{-6.0f, -0.2f, 1.0f}, {6.0f, 0.2f, 1.5f}}}}, "metal")))},
        6.5f));
    library.entries.push_back(SingleObjectEntry(
        "vane", {BytesChunk(4, MeshPayload(DemoBlocksMesh({{{{-1.5f, -0.05f, -0.3f}, {1.5f, 0.05f, 0.3f}}}}, "metal")))},
        1.6f));
}

void PlaceDemoBodies(KLevel& level)
{
    for (const KDemoBody& b : kDemoBodies) level.objects.push_back({b.name, IdentityPlacement(b.at[0], b.at[1], b.at[2]), 0});
    level.objects.push_back({"gate", IdentityPlacement(kDemoGateAt[0], kDemoGateAt[1], kDemoGateAt[2]), 0});
    level.objects.push_back({"vane", IdentityPlacement(kDemoVaneAt[0], kDemoVaneAt[1], kDemoVaneAt[2]), 0});
}

KAnimFileDesc DemoMotion()
{
    // The barrier rises 4 units in a second and comes down again; the keys hold its whole pose.
    KAnimKeysDesc keys;
    keys.name = "gate";
    const float gx = kDemoGateAt[0], gy = kDemoGateAt[1], gz = kDemoGateAt[2];
    keys.position = {{0.0f, gx, gy, gz}, {1.0f, gx, gy, gz + 4.0f}, {2.0f, gx, gy, gz}};
    keys.rotation = {{0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
    KAnimTrackDesc track;
    track.name = "gate";
    track.keys = {keys};
    KAnimationDesc animation;
    animation.name = "barrier";
    animation.tracks = {track};

    // The vane turns a quarter about z every kDemoVaneQuarter seconds from the race start, for
    // ten minutes.
    KAnimKeysDesc vane;
    vane.name = "vane";
    vane.position = {{0.0f, kDemoVaneAt[0], kDemoVaneAt[1], kDemoVaneAt[2]}};
    for (int k = 0; k * kDemoVaneQuarter <= 600.0f; ++k) {
        const float half = 0.25f * std::numbers::pi_v<float> * static_cast<float>(k);
        vane.rotation.push_back({k * kDemoVaneQuarter, 0.0f, 0.0f, PortableSin(half), PortableCos(half)});
    }
    KAnimTrackDesc start;
    start.name = "start";
    start.keys = {vane};
    KAnimationDesc turning;
    turning.name = "vane";
    turning.tracks = {start};

    KAnimFileDesc file;
    file.animations = {animation, turning};
    return file;
}

bool WriteDemoWorld(const std::string& folder, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string base = (std::filesystem::path(folder) / kDemoLevelName).string();
    const bool ok = WriteBytes((std::filesystem::path(folder) / "demo.g").string(), BuildObjectLibrary(DemoObjectLibrary())) &&
                    WriteBytes(base + ".hi", BuildLevel(DemoLevel())) && WriteAnimFile(base + ".mv", DemoMotion()) &&
                    WriteDemoAIGraph(folder);
    if (!ok && error) *error = "cannot write the demo world into " + folder;
    return ok;
}

void PointWorldAt(GWorldContext& context, const std::string& objectFolder, const std::string& levelFolder)
{
    context.walkObjectFolders = [objectFolder](GSearchVisitor& visitor) {
        GSearchPaths paths(nullptr);
        paths.Begin(GSearchPaths::kObjects);
        paths.WalkDir(objectFolder, visitor, 1);
    };
    std::string levels = levelFolder;
    if (levels.empty() || levels.back() != '/') levels += '/';
    context.firstWorldFolder = [levels] { return levels; };
}

}  // namespace kdata
