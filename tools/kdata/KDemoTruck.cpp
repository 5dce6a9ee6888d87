#include "KDemoTruck.h"

#include "KDemoMeshes.h"
#include "KEmitterWriter.h"
#include "KMeshWriter.h"

namespace kdata {

const char* const kDemoTruckName = "demo";
const char* const kDemoTruckPaint = "paint";
const char* const kDemoTruckTyre = "tyre";
const char* const kDemoSecondTruckName = "dune";
const char* const kDemoSecondTruckPaint = "paint_blue";
const char* const kDemoPreviewStage = "mm_preview";

namespace {

// Where the centre of mass sits in the model: ahead of the middle and above the ground.
constexpr std::array<float, 2> kMassCentre{0.1f, 0.8f};
// Body collision triangles are of ground material 2 (metal on what they hit).
constexpr uint8_t kBodyMaterial = 2;

// The chassis with its floor (so it rests on what it lands on) and the cab over its front half.
KMeshDesc TruckBodyMesh(const char* paint)
{
    const auto& lo = kDemoTruckBodyLow;
    const auto& hi = kDemoTruckBodyHigh;
    KMeshDesc mesh = DemoCrateMesh(lo, {hi[0], hi[1], kDemoTruckCabLow[2]}, paint);
    AddBlock(mesh, kDemoTruckCabLow, kDemoTruckCabHigh, 0, true);
    mesh.collision.flags.assign(mesh.collision.triangles.size(), kBodyMaterial);
    mesh.withCollision = true;
    return mesh;
}

// A tyre: a twelve-sided drum about the x axis, its outer face towards -x (left wheels) or +x
// (right wheels). Its box is 2 x radius high and the width wide.
KMeshDesc TyreMesh(bool left)
{
    KMeshDesc mesh;
    mesh.materialsPerSet = 1;
    mesh.materials = {MeshMaterial(kDemoTruckTyre, 3)};
    const float r = kDemoTruckWheelRadius, w = kDemoTruckWheelWidth;
    AddFrustum(mesh, 12, r, r, w, -0.5f * w, 0, false);
    // Turned a quarter about y: the drum's axis (z) becomes x, its cap the outer face.
    const float s = left ? -1.0f : 1.0f;
    for (auto* list : {&mesh.positions, &mesh.normals})
        for (auto& p : *list) p = {s * p[2], p[1], -s * p[0]};
    return mesh;
}

KLibraryNode Node(const std::string& name, int32_t slot, const std::array<float, 3>& at, float radius)
{
    KLibraryNode node;
    node.name = name;
    node.slot = slot;
    node.parent = 0;
    node.matrix = IdentityPlacement(at[0], at[1], at[2]);
    node.radius = radius;
    return node;
}

} // namespace

KShadowModelDesc DemoTruckShadow()
{
    KShadowModelDesc shadow;
    shadow.name = "sh_truck";
    shadow.level = 2;
    shadow.kind = 1;   // the same from the left and the right
    shadow.boxes = {{{0.0f, 0.0f, 0.9f}, {1.1f, 2.2f, 0.45f}}, {{0.0f, 0.95f, 1.6f}, {0.9f, 0.8f, 0.4f}}};
    return shadow;
}

KLibraryEntry DemoTruckEntry(const char* name, const char* paint)
{
    KLibraryEntry entry;
    // Slot 0: the truck's shadow; 1-4: the tyres; 5, 6: the axles; 7: the exhaust smoke; 8: the
    // body. The body hangs under the root like every other part, so that it moves with them
    // when the root becomes the centre of mass.
    const KShadowModelDesc shadow = DemoTruckShadow();
    entry.slots.push_back({ShadowChunk(shadow, DrawShadowStrip(shadow)), NoObjectChunk()});
    for (bool left : {true, false, true, false}) entry.slots.push_back({BytesChunk(4, MeshPayload(TyreMesh(left)))});
    const float a = 0.5f * kDemoTruckAxleWidth;
    for (int i = 0; i < 2; ++i)
        entry.slots.push_back({BytesChunk(4, MeshPayload(DemoBlocksMesh({{{{-a, -0.06f, -0.06f}, {a, 0.06f, 0.06f}}}}, "metal")))});
    KEmitterDesc smoke;
    smoke.kind = 0;
    smoke.halfWidth = 0.05f;
    smoke.halfLength = 0.05f;
    smoke.spread = 0.3f;
    smoke.startSize = 0.3f;
    smoke.baseVelocity = {0.0f, 0.0f, 0.6f};
    KParticleBlockDesc puffs;
    puffs.values = {0.3f, 0.3f, 0.3f, 1.0f, 0.2f, 0.2f, 0.2f, 1.0f, 0.05f, 4.0f, -0.1f, 0.5f, 0.1f, 0.4f, 0.4f, 3.0f, 0.5f};
    entry.slots.push_back({BytesChunk(48, PlacedEmitterPayload(smoke, puffs))});
    // The body parameters make the body's collision triangles count: against the ground and
    // the other bodies.
    entry.slots.push_back({BodyParamsChunk(0), BytesChunk(4, MeshPayload(TruckBodyMesh(paint)))});

    KLibraryNode root;
    root.name = name;
    root.slot = 0;
    root.radius = 3.2f;
    entry.nodes.push_back(root);
    const auto& f = kDemoTruckFrontWheel;
    const auto& b = kDemoTruckBackWheel;
    const char* const names[4] = {"LF", "RF", "LB", "RB"};
    const std::array<float, 3> at[4] = {f, {-f[0], f[1], f[2]}, b, {-b[0], b[1], b[2]}};
    for (int i = 0; i < 4; ++i) entry.nodes.push_back(Node(names[i], 1 + i, at[i], kDemoTruckWheelRadius + 0.2f));
    entry.nodes.push_back(Node("F", 5, {0.0f, f[1], f[2]}, a));
    entry.nodes.push_back(Node("B", 6, {0.0f, b[1], b[2]}, a));
    // The exhaust pipe's end, behind the cab on the left.
    entry.nodes.push_back(Node("engine", 7, {-0.7f, 0.1f, 2.1f}, 1.0f));
    entry.nodes.push_back(Node("body", 8, {0.0f, 0.0f, 0.0f}, 3.2f));
    return entry;
}

TruckDesc DemoTruckDesc()
{
    TruckDesc truck;
    truck.key = kDemoTruckName;
    truck.name = "Demo Truck";
    truck.desc = "A light truck with four-wheel drive";
    truck.file = kDemoTruckName;
    truck.params = {
        {"PARAMS_M", 1400.0f},
        {"TOR_DIST", 0.5f},
        {"GEAR_FRONT", 5.0f},
        // The centre of mass sits low between the axles, a little ahead of the middle.
        {"MASS_CENTRE_DISP_LONG", kMassCentre[0]},
        {"MASS_CENTRE_DISP_VERT", kMassCentre[1]},
        // Suspension travel round the rest position, where the tyres touch the ground.
        {"DISP_WHEEL_DOWN_FRONT", -0.25f},
        {"DISP_WHEEL_DOWN_BACK", -0.25f},
        {"DISP_WHEEL_UP_FRONT", 0.2f},
        {"DISP_WHEEL_UP_BACK", 0.2f},
        // Close gears, and a shift down well below where the next gear up lands, so the
        // automatic box never hunts between two gears under full throttle.
        {"GEAR_FRONT_1_RATIO", 4.0f},
        {"GEAR_FRONT_2_RATIO", 2.8f},
        {"GEAR_FRONT_3_RATIO", 2.0f},
        {"GEAR_FRONT_4_RATIO", 1.45f},
        {"GEAR_FRONT_5_RATIO", 1.1f},
        {"GEAR_AUTO_DOWN", 2500.0f},
        // First gear holds while the clutch takes up the drive from standstill.
        {"GEAR_AUTO_FIRST_DOWN", 400.0f},
        // Torque the tyres can put down on grass without spinning.
        {"ENGINE_TORQUE_MAX", 1500.0f},
        {"ENGINE_TORQUE_START", 800.0f},
        {"ENGINE_TORQUE_END", 1100.0f},
        // The cab camera: the driver's eye in the middle of the cab, a little behind its
        // windscreen, measured from the centre of mass (MASS_CENTRE_DISP_* above the model's
        // origin); the view looks level ahead, held steady against the body's roll and pitch.
        {"RIGID_LONG", kDemoTruckCabEye[1] - kMassCentre[0]},
        {"RIGID_HEIGHT", kDemoTruckCabEye[2] - kMassCentre[1]},
        {"RIGID_ANGLE", -3.0f},
    };
    // What it sounds like: an idling engine in neutral, one engine loop per forward gear rising
    // with the gear and three harsher ones backwards, each pitched up from 0.8 to 1.8 times its
    // own tone as the engine speeds up; a clunk at every shift, a suspension rattle, and four
    // collision sounds, the light knocks three times as likely as the heavy crashes. Volumes go
    // through the sound system's fourth-root law: 0.7 of the full level at the lowest engine
    // speed is 8 dB under full throttle (half of it was 15 dB under, an idling truck barely heard).
    const struct {
        const char* gear;
        float type;
    } engines[] = {{"0", 31.0f},       {"FRONT_1", 24.0f}, {"FRONT_2", 25.0f}, {"FRONT_3", 26.0f}, {"FRONT_4", 27.0f},
                   {"FRONT_5", 28.0f}, {"BACK_1", 32.0f},  {"BACK_2", 33.0f},  {"BACK_3", 34.0f}};
    for (const auto& e : engines) {
        const std::string slot = std::string("SOUND_GEAR_") + e.gear;
        truck.params.push_back({slot + "_TYPE", e.type});
        truck.params.push_back({slot + "_VOLUME_MIN_RPH", 0.7f});
        truck.params.push_back({slot + "_VOLUME_MAX_RPH", 1.0f});
        truck.params.push_back({slot + "_FREQ_MIN_RPH", 0.8f});
        truck.params.push_back({slot + "_FREQ_MAX_RPH", 1.8f});
    }
    const ParamValues sounds = {
        {"SOUND_GEAR_VOLUME", 0.8f},         {"SOUND_GEAR_CHANGE_TYPE", 1.0f},      {"SOUND_GEAR_CHANGE_VOLUME", 1.0f},
        {"SOUND_RATTLE_TYPE", 2.0f},         {"SOUND_RATTLE_VOLUME", 0.6f},         {"SOUND_COLLISION_VOLUME", 1.0f},
        {"SOUND_COLLISION_A_TYPE", 3.0f},    {"SOUND_COLLISION_A_WEIGHT", 3.0f},    {"SOUND_COLLISION_B_TYPE", 11.0f},
        {"SOUND_COLLISION_B_WEIGHT", 1.0f},  {"SOUND_COLLISION_C_TYPE", 20.0f},     {"SOUND_COLLISION_C_WEIGHT", 3.0f},
        {"SOUND_COLLISION_D_TYPE", 45.0f},   {"SOUND_COLLISION_D_WEIGHT", 1.0f},
    };
    truck.params.insert(truck.params.end(), sounds.begin(), sounds.end());
    truck.variants = {{"red", "Red", 0}};
    return truck;
}

TruckDesc DemoSecondTruckDesc()
{
    TruckDesc truck = DemoTruckDesc();
    truck.key = kDemoSecondTruckName;
    truck.name = "Dune Runner";
    truck.desc = "The same light truck in blue, for a second driver";
    truck.file = kDemoSecondTruckName;
    truck.variants = {{"blue", "Blue", 0}};
    return truck;
}

KLibraryEntry DemoPreviewStageEntry()
{
    const float h = kDemoPreviewStageHalf;
    return SingleObjectEntry(kDemoPreviewStage,
                             {BytesChunk(4, MeshPayload(DemoBlocksMesh({{{{-h, -h, -0.2f}, {h, h, 0.0f}}}}, "metal")))},
                             1.5f * h);
}

std::vector<GroundMaterialDesc> DemoGroundMaterials()
{
    // Sand is the valley floor, gravel and grass the blocks and rocks, wood the tree trunks.
    const struct {
        const char* name;
        float rolling, braking;
    } grounds[] = {{"Sand", 1.0f, 6.0f}, {"Gravel", 2.0f, 1.0f}, {"Grass", 3.0f, 7.0f}, {"Wood", 6.0f, 2.0f}};
    std::vector<GroundMaterialDesc> out;
    for (const auto& g : grounds) {
        GroundMaterialDesc m;
        m.name = g.name;
        // The rolling level adds up over the four wheels twenty times over: a quiet ground
        // keeps the engine heard above it at speed. The braking level counts a wheel's skid five
        // times over (up to 5.5 with both brakes on a spinning wheel): at the material's default
        // volume of 1 a skidding start sounded at full level, well over the engine and whatever
        // the distance; 0.15 brings a full skid to about the engine at full throttle.
        m.wheel = {{"SOUND_ROLLING_TYPE", g.rolling}, {"SOUND_ROLLING_VOLUME", 0.01f}, {"SOUND_BRAKING_TYPE", g.braking},
                   {"SOUND_BRAKING_VOLUME", 0.15f}};
        out.push_back(m);
    }
    return out;
}

}  // namespace kdata
