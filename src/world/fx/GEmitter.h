#pragma once
#include <cstdint>

#include "core/GMath.h"
#include "world/GAnimObject.h"
#include "world/GPlaceable.h"
#include "world/fx/GParticle.h"

class GNode;
class GView;
class GStream;
struct GOccluderVolume;

// The base of every particle emitter: a scene object that owns a list of particles from the
// application's pool, creates new ones each update at a rate, moves them by the physics of their
// kind and hands them to the renderer's particle queue. Placed emitters are linked into the
// context's liveEmitters list, which the world updates once per frame and draws once per view.
// Destroying an emitter takes it out of that list and gives its particles back to the pool.
class GEmitter : public GAnimObject, public GPlaceable {
public:
    static constexpr uint32_t kInitialSeed = 9431459u;
    // At most this much time is simulated per update, however long the pause before it.
    static constexpr float kMaxStep = 0.25f;
    // Particles made per emitter and update, whatever the rate and the step.
    static constexpr int kMaxNewSmoke = 25;
    static constexpr int kMaxNewStones = 5;
    static constexpr int kMaxNewSparks = 50;

    explicit GEmitter(GWorldContext* application);
    ~GEmitter() override;

    int GetType() const override { return kObjEmitter; }
    int IsKindOf(int type) const override { return type == kObjEmitter || GAnimObject::IsKindOf(type); }
    GObject* Clone() const override;
    // The 48-byte emitter record.
    int Load(GStream& stream) override;
    // The object's cross, the emission area and start velocity in the node's space, and the
    // particles' box in world space. Remembers the node as the emitter's owner.
    void DrawHelper(GView* view, GNode* node) override;
    void Place(const Matrix34&) override { Place(); }

    // One frame: moves the particles, emits new ones and updates the box and the owner's radius.
    virtual void Update();

    // Common set-up of every construction.
    void Init();
    // A new world transform; the previous one is kept, so particles are spread along the path.
    void SetMatrix(const Matrix34& m);
    // Links the emitter at the head of liveEmitters (leaving its old place first).
    void Place();
    bool IsLive() const;
    void ReleaseParticles();
    // Takes over the other's transforms, box, record and clock; own particles go back to the pool
    // and the random state is re-seeded.
    void CopyFrom(const GEmitter& other);
    // Queues the particles seen by the view.
    void DrawParticles(GView* view);
    int ParticleCount() const;

    // ---- emission and motion ----
    void UpdateRate();
    void EmitSmoke(float now, const GParticleParams* block);
    void EmitStones(float now, const GParticleParams* block);
    void EmitSparks(float now, const GParticleParams* block);
    void MoveParticles(float now);
    // Each answers 0 when the particle expires.
    int StepSmoke(float dt, float now, GParticle& p);
    int StepStone(float dt, float now, GParticle& p);
    int StepSpark(float dt, float now, GParticle& p);

    Matrix34 world;
    Matrix34 rotation;        // world with unit axis vectors
    Matrix34 previousWorld;
    GEmitterParams params;
    GEmitter* nextLive = nullptr;
    GParticle* firstParticle = nullptr;   // newest first
    float smoothColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Box3 particleBox;
    float lastTime = 0.0f;
    uint32_t seed = kInitialSeed;
    GNode* owner = nullptr;
    const GParticleParams* particleParams = nullptr;
    GWheelContact contact;
    float rate = 0.0f;

protected:
    // Whether the renderer draws particles at all and the kind's developer switch lets it.
    bool Silenced() const;
    bool KindOff() const;
    // Random draws of the emitter's own generator.
    int NextByte();
    float NextFraction() { return static_cast<float>(NextByte()) * (1.0f / 255.0f); }
    float NextSigned();
    // How many particles to make for the time since the last update, randomly rounded.
    int NewParticleCount(float elapsed, int cap);
    // Particle i of n: its moment within the last step, 0 now and 1 at the previous update.
    float TimeFraction(int i, int n);
    // An emission offset in the ring 0.2 <= u^2 + v^2 <= 1, so that none leaves straight along z.
    void RingOffset(float& u, float& v);
    // In contact with the ground, a random push of up to upTo m/s along the contact normal.
    void KickOffGround(GVector& velocity, float upTo);
    // A pooled record at the head of the list, or null without a pool.
    GParticle* NewParticle(const GParticleParams* block);
    // The start position of emission offset (u, v) at time fraction t of the last step.
    GVector StartPosition(float u, float v, float t) const;
    // Out of liveEmitters.
    void Unlink();
};

