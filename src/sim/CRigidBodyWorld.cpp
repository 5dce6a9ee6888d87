#include "sim/CRigidBodyWorld.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/CProfileScope.h"
#include "core/GConfig.h"
#include "core/GDevSwitches.h"
#include "core/GCommandLine.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "core/GPtrArray.h"
#include "sim/CCar.h"
#include "sim/CMeshCollision.h"
#include "sound/GSound.h"
#include "sys/SysFile.h"
#include "world/GNode.h"
#include "world/GSegment.h"
#include "world/GTriggerZone.h"
#include "world/GWorld.h"

namespace {

constexpr int kProfWorldSimulate = 0;

CRigidBody* AsBody(CControl* c) { return static_cast<CRigidBody*>(c); }

// Takes every item the predicate picks out of the list, keeping the order of the rest.
template <typename Pred>
void RemoveIf(std::vector<CControl*>& list, Pred pred)
{
    list.erase(std::remove_if(list.begin(), list.end(), pred), list.end());
}

} // namespace

CRigidBodyWorld::CRigidBodyWorld() {}

CRigidBodyWorld::~CRigidBodyWorld()
{
    ClearWorld();
    GAnimSet::Clear();
}

void CRigidBodyWorld::SetGravity(float factor)
{
    gravity = factor * GPhysicsWorld::kEarthGravityZ;
    ticksPerSecond = kTicksPerSecond;
    freeCameraUnit = 5;
}

void CRigidBodyWorld::Reserve()
{
    // Every list can hold every control, so moving controls between lists during a step never
    // allocates.
    const size_t n = all.size();
    for (auto* list : {&others, &active, &sleeping, &cars, &cameras})
        if (list->capacity() < n) list->reserve(n + 10);
}

void CRigidBodyWorld::SeedMotion(CRigidBody* body)
{
    body->smoothedLinear = body->dynamic.velocity;
    body->smoothedAngular = body->derived.omega;
    body->frozen = 0;
}

void CRigidBodyWorld::FileBody(CRigidBody* body)
{
    body->prevPosition = body->dynamic.position;
    body->prevVelocity = body->dynamic.velocity;
    if (grid.InsertBody(body)) body->inGrid = 1;
}

void CRigidBodyWorld::AddControl(CControl* control)
{
    if (!control) return;
    all.push_back(control);
    // A truck's step can start a zone's animation, which binds players here: filing them now could
    // reallocate the list the step is walking. They wait until that walk is over.
    if (stepping) {
        arrivals.push_back(control);
        return;
    }
    FileControl(control);
}

void CRigidBodyWorld::FileArrivals()
{
    // Filing one may not add another, but index the list anyway.
    for (size_t i = 0; i < arrivals.size(); ++i) FileControl(arrivals[i]);
    arrivals.clear();
}

void CRigidBodyWorld::FileControl(CControl* control)
{
    Reserve();
    if (control->IsKindOf(CControl::kCamera)) {
        cameras.push_back(control);
        NumberCameras();
        if (control->flags & CControl::kActivate) others.push_back(control);
        control->flags &= ~(CControl::kActivate | CControl::kAsleep);
    } else if (control->IsKindOf(CControl::kCar)) {
        cars.push_back(control);
        ActivateControl(control);
    } else if (control->IsKindOf(CControl::kRigidBody)) {
        CRigidBody* body = AsBody(control);
        body->flags |= CControl::kActivate | CControl::kAsleep;
        body->frozen = (body->state.flags & GRBodyState::kFrozen) ? 1 : 0;
        body->smoothedLinear = {1, 1, 1};
        body->smoothedAngular = {1, 1, 1};
        sleeping.push_back(body);
    } else {
        // Animation players pose their nodes from the moment they are bound, so zones animate
        // during the race and not only after the next restore.
        ActivateControl(control);
    }
    if (control->IsKindOf(CControl::kRigidBody)) FileBody(AsBody(control));
}

void CRigidBodyWorld::ActivateControl(CControl* control)
{
    if (!control) return;
    if (control->flags & CControl::kActivate) {
        if (control->IsKindOf(CControl::kRigidBody)) {
            SeedMotion(AsBody(control));
            active.push_back(control);
        } else {
            others.push_back(control);
        }
    }
    control->flags &= ~(CControl::kActivate | CControl::kAsleep);
}

void CRigidBodyWorld::Wake(CRigidBody& body)
{
    if (stepping || !body.node) return;
    const auto found = std::find(sleeping.begin(), sleeping.end(), static_cast<CControl*>(&body));
    if (found == sleeping.end()) return;
    sleeping.erase(found);
    body.MakeIndependent();
    body.record.contactCount = 0;
    // Touched now, as far as the sleep test goes: a body untouched for long sleeps at once.
    body.lastContactTime = simClock;
    ActivateControl(&body);
}

void CRigidBodyWorld::CollideBodyMeshes(GColRigidBody& a, GColRigidBody& b)
{
    if (!a.owner || !b.owner) return;
    const CMeshBodyValues va = static_cast<CRigidBody*>(a.owner)->MeshValues();
    const CMeshBodyValues vb = static_cast<CRigidBody*>(b.owner)->MeshValues();
    ::CollideBodyMeshes(a, va, b, vb);
}

void CRigidBodyWorld::CollideObjectMeshes(GColRigidBody& a, GColRigidBody& b)
{
    if (!a.owner) return;
    ::CollideObjectMeshes(a, static_cast<CRigidBody*>(a.owner)->MeshValues(), b);
}

void CRigidBodyWorld::Simulate(int tick, int first, int last, int unused)
{
    CProfileScope scope(kProfWorldSimulate);
    currentTick = tick;
    simClock = static_cast<float>(tick) / static_cast<float>(ticksPerSecond);
    // Controls added while a list is walked are filed between the walks (AddControl).
    stepping = true;

    // 1. The current camera's free-camera keys (a race always has a camera; without one there is
    // nothing to read).
    if (!cameras.empty()) {
        currentCamera = std::clamp(currentCamera, 0, static_cast<int>(cameras.size()) - 1);
        if (auto* camera = dynamic_cast<CCameraBase*>(cameras[static_cast<size_t>(currentCamera)]))
            camera->ProcessFreeCamera();
    }

    // 2. Every truck's driver, before any body collides, so drivers see the previous tick.
    for (CControl* c : cars)
        if (auto* car = dynamic_cast<CCar*>(c)) car->UpdateDriver(tick);
    FileArrivals();

    // 3. Due animations, last to first; due strictly before this tick.
    for (int i = static_cast<int>(timed.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(timed.size()) || timed[static_cast<size_t>(i)].due >= currentTick) continue;
        GTriggerEntry* instance = timed[static_cast<size_t>(i)].instance;
        timed.erase(timed.begin() + i);
        StartAnimation(instance);
    }
    FileArrivals();

    // 4, 5. Active bodies: every pre-step before any step. Players a truck's zone binds here are
    // filed before the other controls' walk, which so takes them this tick.
    for (CControl* c : active) AsBody(c)->PreSimulate(tick, first, last, unused);
    for (CControl* c : active) c->Simulate(tick, first, last, unused);
    FileArrivals();

    // 6. Sleeping bodies that something touched.
    WakeSleepers(tick, first, last);
    FileArrivals();

    // 7. Other controls.
    for (CControl* c : others) c->Simulate(tick, first, last, unused);
    FileArrivals();

    // Every truck has stepped: the race settles what their steps of this tick decided together.
    if (race) race->AfterTrucksStepped();

    // 8. List upkeep.
    UpdateLists();

    // 9. The trucks' velocity changes shake the cameras that follow them.
    if (race)
        for (CControl* c : cars)
            if (auto* car = dynamic_cast<CCar*>(c)) race->FeedCameraShake(*car);
    FileArrivals();
    stepping = false;

    // 10. The optimiser judges the drive of the link under way.
    if (aiGraph.IsOptimizing()) aiGraph.CheckOptimizeStep();
}

void CRigidBodyWorld::RefreshCars()
{
    noAI = config ? config->GetInt("misc", "noAI", 0) : 0;
    for (CControl* c : cars)
        if (auto* car = dynamic_cast<CCar*>(c)) car->LoadRescueSettings();
}

void CRigidBodyWorld::WakeSleepers(int tick, int first, int last)
{
    size_t kept = 0;
    for (size_t i = 0; i < sleeping.size(); ++i) {
        CRigidBody* body = AsBody(sleeping[i]);
        bool wake = false;
        if (body->record.contactCount != 0) {
            if (body->frozen & 1) {
                body->ShowDamage();
                if (body->state.flags & GRBodyState::kWakeOnHardHit) {
                    const float k = 1.0f / (static_cast<float>(body->record.contactCount) * step);
                    const GVector f{body->record.impulseSum.x * k, body->record.impulseSum.y * k,
                                    body->record.impulseSum.z * k};
                    const float T = body->state.wakeThreshold;
                    wake = 5e-8f * f.LengthSq() > T * T && body->node != nullptr;
                }
            } else {
                wake = body->node != nullptr;
            }
        }
        if (!wake) {
            body->record.contacts = 0;
            sleeping[kept++] = body;
            continue;
        }
        body->MakeIndependent();
        body->dynamic.velocity = {0.0f, 0.0f, body->state.wakeSpeed};
        body->impulse.force.z += gravity * body->statics.mass;
        if (!(body->state.flags & GRBodyState::kNoTerrain)) body->CollideWithTerrain();
        // The hits that woke it are not applied.
        body->record.contactCount = 0;
        body->Simulate(tick, first, last, 0);
        if (body->flags & CControl::kActivate) {
            SeedMotion(body);
            active.push_back(body);
        }
        body->flags &= ~(CControl::kActivate | CControl::kAsleep);
    }
    sleeping.resize(kept);
}

void CRigidBodyWorld::UpdateLists()
{
    bool camerasLeft = false;
    RemoveIf(others, [&](CControl* c) {
        if (!(c->flags & CControl::kAsleep)) return false;
        c->flags |= CControl::kActivate;
        c->UpdateVisual();
        if (c->IsKindOf(CControl::kCar)) RemoveIf(cars, [c](CControl* x) { return x == c; });
        if (c->IsKindOf(CControl::kCamera)) {
            RemoveIf(cameras, [c](CControl* x) { return x == c; });
            camerasLeft = true;
        }
        return true;
    });
    if (camerasLeft) NumberCameras();
    RemoveIf(active, [&](CControl* c) {
        if (!(c->flags & CControl::kAsleep)) return false;
        c->flags |= CControl::kActivate;
        c->UpdateVisual();
        CRigidBody* body = AsBody(c);
        if (body->state.flags & GRBodyState::kNoCarPush) body->state.flags &= ~GRBodyState::kPushesNoCars;
        sleeping.push_back(c);
        return true;
    });
}

void CRigidBodyWorld::UpdateVisuals()
{
    for (CControl* c : others) c->UpdateVisual();
    for (CControl* c : active) c->UpdateVisual();
}

namespace {

// Where a camera's sound is heard from: its pose, moved toward its truck by SOUND_POS (0 the
// camera, 1 the truck), turned as the camera looks.
Matrix34 CameraListener(const CRigidBodyWorld& world, CControl* camera, int index)
{
    Matrix34 listener;
    camera->GetMatrix(listener);
    if (const GNode* car = world.CameraFollowedNode(index)) {
        const float k = world.Params()[GP_SOUND_POS];
        listener.t = {listener.t.x + k * (car->world.t.x - listener.t.x),
                      listener.t.y + k * (car->world.t.y - listener.t.y),
                      listener.t.z + k * (car->world.t.z - listener.t.z)};
    }
    return listener;
}

} // namespace

void CRigidBodyWorld::UpdateSounds(float fade)
{
    Matrix34 identity = IdentityMatrix34();
    if (cameras.size() == 1) {
        for (CControl* c : others) c->UpdateSound(identity, fade);
        for (CControl* c : active) c->UpdateSound(identity, fade);
        if (sound) {
            sound->SetListener(CameraListener(*this, cameras[0], 0));
            sound->CommitListener();
        }
        return;
    }
    // Split screen: one listener cannot stand behind two trucks, so the sound system's listener
    // stays at the origin and each camera's truck places its voices relative to that camera's
    // own listener.
    for (size_t i = 0; i < cameras.size(); ++i) {
        CControl* followed = nullptr;
        for (CControl* c : cars)
            if (static_cast<CCar*>(c)->camera == cameras[i]) followed = c;
        if (!followed) continue;
        Matrix34 inverse;
        inverse.Invert(CameraListener(*this, cameras[i], static_cast<int>(i)));
        followed->UpdateSound(inverse, fade);
    }
    if (sound) {
        sound->SetListener(identity);
        sound->CommitListener();
    }
}

void CRigidBodyWorld::NumberCameras()
{
    for (size_t i = 0; i < cameras.size(); ++i)
        if (auto* camera = dynamic_cast<CCameraBase*>(cameras[i])) camera->SetListIndex(static_cast<int>(i));
}

GView* CRigidBodyWorld::CameraView(int camera) const
{
    if (camera < 0 || camera >= static_cast<int>(cameras.size())) return nullptr;
    const auto* c = dynamic_cast<const CCameraBase*>(cameras[static_cast<size_t>(camera)]);
    return c ? c->View() : nullptr;
}

GNode* CRigidBodyWorld::CameraFollowedNode(int camera) const
{
    if (camera < 0 || camera >= static_cast<int>(cameras.size())) return nullptr;
    const auto* c = dynamic_cast<const CCameraBase*>(cameras[static_cast<size_t>(camera)]);
    return c ? c->FollowedNode() : nullptr;
}

CControl* CRigidBodyWorld::GetCurrentCamera()
{
    if (cameras.empty()) return nullptr;
    currentCamera = std::clamp(currentCamera, 0, static_cast<int>(cameras.size()) - 1);
    return cameras[static_cast<size_t>(currentCamera)];
}

void CRigidBodyWorld::SetCurrentCamera(int index)
{
    if (index >= 0 && index < static_cast<int>(cameras.size())) currentCamera = index;
}

void CRigidBodyWorld::DropToGround(GNode* ignored, GVector& point)
{
    if (!scene) return;
    GCollisionQuery query;
    query.kind = GCollisionQuery::kSegment;
    query.segment.Set({point.x, point.y, point.z + 1000.0f}, point);
    query.segment.skip = ignored;
    query.bestNumerator = 1e11f;
    query.bestDenominator = 1.0f;
    scene->CollideQuery(query);
    if (!query.hit || query.bestDenominator == 0.0f) return;
    const float q = query.bestNumerator / query.bestDenominator;
    point.z = (point.z + 1000.0f) - 1000.0f * q;
}

void CRigidBodyWorld::ClearWorld()
{
    timed.clear();
    timed.shrink_to_fit();
    packedTimed.clear();
    cars.clear();
    cameras.clear();
    others.clear();
    active.clear();
    sleeping.clear();
    // The bodies leave the grid as they go; the grid's links are freed after.
    for (CControl* c : all) delete c;
    all.clear();
    all.shrink_to_fit();
    packed.clear();
    packedControls = 0;
    grid.Clear();
    currentCamera = 0;
    // The drivers that held path slots are gone.
    aiGraph.ResetPaths();
}

void CRigidBodyWorld::Reset()
{
    ClearWorld();
    // A world emptied for a level starts its clock again: what reads the clock before the first
    // step (the countdown's race fields, the HUD's fade) must not see where the last race ended.
    currentTick = 0;
    simClock = 0.0f;
    grid.Init({{-1000.0f, -1000.0f, -500.0f}, {1000.0f, 1000.0f, 500.0f}}, 30.0f, 30.0f, 1000.0f);
}

void CRigidBodyWorld::SaveStates()
{
    size_t size = 0;
    for (CControl* c : all) size += static_cast<size_t>(c->GetStateSize());
    packed.assign(size + 1, 0);
    uint8_t* cursor = packed.data();
    for (CControl* c : all) c->SaveState(&cursor);
    packedControls = all.size();
    packedTimed = timed;
}

void CRigidBodyWorld::LoadStates()
{
    others.clear();
    cameras.clear();
    cars.clear();
    active.clear();
    sleeping.clear();

    // Controls added after the snapshot have no bytes in it: the players a zone bound during the
    // race put their nodes back at their first pose and go, their instances armed again, so a
    // restart gives the state the level was loaded with.
    while (all.size() > packedControls) {
        CControl* c = all.back();
        all.pop_back();
        if (c->IsKindOf(CControl::kAnimPlayer)) {
            auto* player = static_cast<CAnimControl*>(c);
            player->PoseAt(0.0f);
            if (player->instance) player->instance->triggerFlags |= GTriggerEntry::kArmed;
        }
        delete c;
    }
    timed = packedTimed;

    const uint8_t* cursor = packed.empty() ? nullptr : packed.data();
    for (CControl* c : all) {
        CRigidBody* body = c->IsKindOf(CControl::kRigidBody) ? AsBody(c) : nullptr;
        if (body && body->inGrid) {
            // The entry lies in the cell of the position last filed, which a move below the
            // node's threshold has not changed.
            grid.Remove(static_cast<CRigidBodyBase*>(body), grid.CellIndex(grid.CellOf(body->prevPosition)));
            body->inGrid = 0;
        }
        if (cursor) c->LoadState(&cursor);
        if (c->IsKindOf(CControl::kCar)) cars.push_back(c);
        else if (c->IsKindOf(CControl::kCamera)) cameras.push_back(c);
        if (body) {
            FileBody(body);
            if (body->state.flags & GRBodyState::kFrozen) {
                body->frozen = 1;
                body->flags |= CControl::kAsleep;
            }
            if (body->flags & CControl::kAsleep) sleeping.push_back(body);
            else active.push_back(body);
            body->ShowDamage();
        } else if (!(c->flags & CControl::kAsleep)) {
            others.push_back(c);
        }
    }
    for (CControl* c : sleeping) c->UpdateVisual();
    NumberCameras();
    LogRaport("RigidBody World contAll %d", static_cast<int>(all.size()));
    // Every driver starts afresh with the graph's slots all free, so no two trucks can come to
    // share a slot after a restart.
    for (CControl* c : cars) static_cast<CCar*>(c)->ResetDriver();
    aiGraph.ResetPaths();
}

// ---- animations ----

int CRigidBodyWorld::AnimationByte() { return (NextRandom(&animationRandom) >> 0) & 0xFF; }

bool CRigidBodyWorld::LoadFile(const char* path)
{
    Clear();
    // Most levels have no motion file; that is no fault worth a warning.
    FILE* probe = path ? sys::OpenFile(path, "rb") : nullptr;
    if (!probe) return false;
    std::fclose(probe);
    return GAnimSet::LoadFile(path);
}

void CRigidBodyWorld::Clear()
{
    RemoveIf(others, [](CControl* c) { return c->IsKindOf(CControl::kAnimPlayer) != 0; });
    for (CControl* c : all)
        if (c->IsKindOf(CControl::kAnimPlayer)) static_cast<CAnimControl*>(c)->Unbind();
    GAnimSet::Clear();
}

void CRigidBodyWorld::StartDefaultAnimation()
{
    GTriggerEntry start;
    start.values[0] = 1.0f;
    std::strncpy(start.animation, "*", sizeof start.animation);
    std::strncpy(start.track, "start", sizeof start.track);
    AddAnimation(&start);
    // The instance lives for this call only: no player may keep it as a key.
    for (CControl* c : all)
        if (c->IsKindOf(CControl::kAnimPlayer) && static_cast<CAnimControl*>(c)->instance == &start)
            static_cast<CAnimControl*>(c)->instance = nullptr;
}

int CRigidBodyWorld::AddAnimation(GTriggerEntry* entry)
{
    if (!entry) return 0;
    if (entry->delay > 0.0f) {
        const int r = AnimationByte();
        const float factor = (0.5f - static_cast<float>(r) / 255.0f) * entry->jitter + 1.0f;
        const int due = static_cast<int>(factor * entry->delay * static_cast<float>(ticksPerSecond)) + currentTick;
        timed.push_back({entry, due});
        return 1;
    }
    StartAnimation(entry);
    return 1;
}

void CRigidBodyWorld::RemoveAnimation(GTriggerEntry* entry)
{
    timed.erase(std::remove_if(timed.begin(), timed.end(), [entry](const Timed& t) { return t.instance == entry; }),
                timed.end());
    packedTimed.erase(std::remove_if(packedTimed.begin(), packedTimed.end(),
                                     [entry](const Timed& t) { return t.instance == entry; }),
                      packedTimed.end());
    for (CControl* c : all)
        if (c->IsKindOf(CControl::kAnimPlayer) && static_cast<CAnimControl*>(c)->instance == entry)
            static_cast<CAnimControl*>(c)->instance = nullptr;
}

int CRigidBodyWorld::StartAnimation(GTriggerEntry* entry)
{
    if (!entry || !scene) return 1;
    const std::string animationPattern = entry->AnimationPattern();
    const std::string partPattern = entry->TrackPattern();
    for (int a = 0; a < animations.Count(); ++a) {
        GAnimation* animation = *animations.At(a);
        if (!animation || !MatchWildcard(animation->name, animationPattern.c_str())) continue;
        for (int t = 0; t < animation->tracks.Count(); ++t) {
            GAnimTrack* part = *animation->tracks.At(t);
            if (!part || !part->root || !MatchWildcard(part->name, partPattern.c_str())) continue;
            GPtrArray<GNode> nodes(10, false);
            GWorld::ForEach(scene->Roots(), [&](GNode* root) { root->CollectByName(part->root->name, nodes); });
            for (int n = 0; n < nodes.Count(); ++n) BindAnimation(entry, *nodes.At(n), part);
        }
    }
    return 1;
}

int CRigidBodyWorld::BindAnimation(GTriggerEntry* entry, GNode* target, const GAnimTrack* part)
{
    auto* player = new CAnimControl(this);
    player->instance = entry;
    player->part = part;
    player->startTime = static_cast<float>(currentTick);
    const float speed = entry ? entry->values[0] : 1.0f;
    const float spread = entry ? entry->jitter : 0.0f;
    const int r = AnimationByte();
    player->rate = speed / static_cast<float>(ticksPerSecond) * (1.0f + (0.5f - static_cast<float>(r) / 255.0f) * spread);
    if (entry) entry->triggerFlags &= ~GTriggerEntry::kArmed;
    player->Attach(target);
    player->BindTracks();
    AddControl(player);
    return 1;
}

int CRigidBodyWorld::Switch(int which) const
{
    return switches && which >= 0 && which < kSwitchCount && static_cast<int>(switches[which]) != 0 ? 1 : 0;
}
