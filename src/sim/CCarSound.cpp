// ---------------------------------------------------------------------------------------------
// The truck's voices: engine, gear change, suspension rattle, rolling and braking, placed on the
// truck once per drawn frame, and the weighted choice of collision sounds its impacts draw from.
#include <algorithm>
#include <cmath>

#include "core/GMathUtil.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GameParams.h"
#include "sim/GroundMaterials.h"
#include "sound/GSound.h"

namespace {

constexpr int kSampleRate = 22050;   // the rate the engine loops are made for: frequency factor 1

// A type number selects sound id base + type when it names one of the enumeration's sounds
// (1 .. names - 1). "NONE" (0), and the number of names itself, which a material is allowed to
// hold, select nothing: taking it as an index would reach the next table's first sound.
int SoundIdOf(float type, int names, int base)
{
    if (!(type >= 1.0f) || !(type < static_cast<float>(names))) return -1;
    return base + static_cast<int>(type);
}

SoundHandle HandleOf(const int32_t voice[2])
{
    if (voice[0] < 0) return MakeSoundHandle(0xFFFF, static_cast<uint16_t>(voice[1]));
    return MakeSoundHandle(static_cast<uint16_t>(voice[0]), static_cast<uint16_t>(voice[1]));
}

void Keep(int32_t voice[2], SoundHandle h)
{
    if (h == kNoSound) {
        voice[0] = voice[1] = -1;
        return;
    }
    voice[0] = static_cast<int32_t>(h & 0xFFFF);
    voice[1] = static_cast<int32_t>(h >> 16);
}

// Row-vector transforms, as the scene's matrices are kept: rows are the axes.
GVector PointIn(const Matrix34& m, const GVector& p)
{
    const float* r = m.R.m;
    return {p.x * r[0] + p.y * r[3] + p.z * r[6] + m.t.x, p.x * r[1] + p.y * r[4] + p.z * r[7] + m.t.y,
            p.x * r[2] + p.y * r[5] + p.z * r[8] + m.t.z};
}
GVector DirectionIn(const Matrix34& m, const GVector& v)
{
    const float* r = m.R.m;
    return {v.x * r[0] + v.y * r[3] + v.z * r[6], v.x * r[1] + v.y * r[4] + v.z * r[7],
            v.x * r[2] + v.y * r[5] + v.z * r[8]};
}

float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

} // namespace

// ---- what the parameters choose ----

int CCar::EngineSoundId(float type) { return SoundIdOf(type, 57, 188); }
int CCar::GearChangeSoundId(float type) { return SoundIdOf(type, 4, 244); }
int CCar::RattleSoundId(float type) { return SoundIdOf(type, 3, 170); }
int CCar::CollisionSoundId(float type) { return SoundIdOf(type, 48, 117); }
int CCar::RollingSoundId(float type) { return SoundIdOf(type, 7, 164); }
int CCar::BrakingSoundId(float type) { return SoundIdOf(type, 15, 174); }

int CCar::EngineSlot(int gear, int forward)
{
    if (gear <= 0) return CP_SOUND_GEAR_0_TYPE;
    if (forward) return CP_SOUND_GEAR_FRONT_1_TYPE + 5 * (std::min(gear, 7) - 1);
    return CP_SOUND_GEAR_BACK_1_TYPE + 5 * (std::min(gear, 3) - 1);
}

float CCar::EngineFraction(const CarParams& p, float engineSpeed)
{
    const float low = p[CP_ENGINE_MIN_RPH];
    return Clamp01((engineSpeed - low) / (p[CP_ENGINE_MAX_RPH] - low + 0.001f));
}

int CCar::EngineFrequency(const CarParams& p, int slot, float engineSpeed)
{
    const float e = EngineFraction(p, engineSpeed);
    const float low = p[slot + 3], high = p[slot + 4];
    return SaturateInt((low + (high - low) * e) * static_cast<float>(kSampleRate), 0);
}

float CCar::EngineVolume(const CarParams& p, int slot, float engineSpeed)
{
    const float e = EngineFraction(p, engineSpeed);
    const float low = p[slot + 1], high = p[slot + 2];
    return (low + (high - low) * e) * p[CP_SOUND_GEAR_VOLUME];
}

int CCar::BuildCollisionChoice(const CarParams& p, CollisionSound out[4])
{
    bool takes[4] = {};
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const int row = CP_SOUND_COLLISION_A_TYPE + 3 * k;
        takes[k] = CollisionSoundId(p[row]) >= 0 && p[row + 1] > 0.01f && p[row + 2] != 0.0f;
        if (takes[k]) sum += p[row + 2];
    }
    int count = 0, running = 0;
    for (int k = 0; k < 4; ++k) {
        if (!takes[k]) continue;
        const int row = CP_SOUND_COLLISION_A_TYPE + 3 * k;
        running += SaturateInt(p[row + 2] * 8192.0f / sum);
        out[count++] = CollisionSound{CollisionSoundId(p[row]), p[row + 1], running, 0.0f};
    }
    return count;
}

int CCar::ChooseCollisionRecord(const CollisionSound* records, int count, int draw)
{
    for (int i = 0; i < count; ++i)
        if (records[i].weight > draw) return i;
    return -1;
}

// ---- the voices ----

void CCar::SetParamsSounds()
{
    GSound* sound = World() ? World()->sound : nullptr;
    int32_t* rattleVoice = voices[kVoiceRattle];
    const int rattleId = RattleSoundId(P(CP_SOUND_RATTLE_TYPE));
    if (rattleId < 0) {
        if (sound)
            if (GSoundVoice* v = sound->FindVoice(HandleOf(rattleVoice))) v->Stop();
        rattleVoice[0] = -1;
    } else {
        if (rattleVoice[0] != rattleId) {
            if (sound)
                if (GSoundVoice* v = sound->FindVoice(HandleOf(rattleVoice))) v->Stop();
            Keep(rattleVoice, sound ? sound->Play(rattleId, dynamic.position, 0.0f, 1, 1) : kNoSound);
            // Without sound the voice still names its id, so the frames start it once sound runs.
            if (rattleVoice[0] < 0) rattleVoice[0] = rattleId;
        }
        if (sound) sound->SetVolume(HandleOf(rattleVoice), 0.0f);
    }

    collisionVolume = P(CP_SOUND_COLLISION_VOLUME);
    collisionSoundCount = BuildCollisionChoice(params, collisionSounds);
}

void CCar::PlayTruckCollisionSound(float volume)
{
    CRigidBodyWorld* w = World();
    GSound* sound = w ? w->sound : nullptr;
    if (!sound) return;
    volume *= collisionVolume;
    if (damage.sound != CDamage::kNoSound && sound->IsPlaying(damage.sound)) {
        if (sound->GetVolume(damage.sound) < volume) sound->SetVolume(damage.sound, volume);
        return;
    }
    if (!(volume > 0.0f)) return;
    const float now = w->FrameClock();
    const float delay = w->Params()[GP_SOUND_REPEAT_DELAY];
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int i = ChooseCollisionRecord(collisionSounds, collisionSoundCount, NextRandom(w->SoundRandom()) & 0x1FFF);
        if (i < 0) continue;
        CollisionSound& record = collisionSounds[i];
        if (now - record.lastPlay <= delay) continue;
        damage.sound = sound->Play(record.id, dynamic.position, volume * record.volume, 0, 1);
        record.lastPlay = now;
        break;
    }
}

void CCar::UpdateSound(const Matrix34& listener, float fade)
{
    CRigidBodyWorld* w = World();
    GSound* sound = w ? w->sound : nullptr;
    const GVector p = PointIn(listener, dynamic.position);
    const GVector u = DirectionIn(listener, dynamic.velocity);
    // Without a running sound system nothing can sound; the truck drives on silently.
    if (!sound || !sound->Enabled()) {
        soundGear = gear;
        return;
    }

    // 1. The body's collision voice follows the truck.
    if (damage.sound != CDamage::kNoSound)
        if (GSoundVoice* v = sound->FindVoice(damage.sound)) v->SetPosition(p);

    // 2. A rescue, and the states before the race is under way, silence the truck.
    const int gameState = w->race ? w->race->GameState() : GNetSession::kStateRacing;
    const bool silent = rescueInProgress != 0 || gameState < GNetSession::kStateLoaded;

    // 3. The engine slot of the gear.
    const int slot = EngineSlot(gear, forward);

    // 4. A gear change since the last frame clunks, unless a clunk still sounds.
    if (gear != soundGear && !silent) {
        const int id = GearChangeSoundId(P(CP_SOUND_GEAR_CHANGE_TYPE));
        GSoundVoice* clunk = sound->FindVoice(HandleOf(voices[kVoiceGearChange]));
        if (id >= 0 && P(CP_SOUND_GEAR_CHANGE_VOLUME) != 0.0f && !(clunk && clunk->BufferPlaying()))
            Keep(voices[kVoiceGearChange],
                 sound->Play(id, p, Clamp01(P(CP_SOUND_GEAR_VOLUME) * P(CP_SOUND_GEAR_CHANGE_VOLUME)), 0, 1));
    }
    soundGear = gear;

    // 5. The engine.
    int32_t* engine = voices[kVoiceEngine];
    const int engineId = EngineSoundId(P(slot));
    if (engineId < 0 || silent) {
        if (GSoundVoice* v = sound->FindVoice(HandleOf(engine))) v->Stop();
        engine[0] = -1;
    } else {
        const float volume = EngineVolume(params, slot, engineSpeed);
        if (engine[0] != engineId) {
            if (GSoundVoice* v = sound->FindVoice(HandleOf(engine))) v->Stop();
            Keep(engine, sound->Play(engineId, p, volume, 1, 1));
        }
        if (GSoundVoice* v = sound->FindVoice(HandleOf(engine))) {
            v->SetFrequency(EngineFrequency(params, slot, engineSpeed));
            v->SetVolume(volume * fade);
            v->SetPosition(p);
            v->SetVelocity(u);
        }
    }

    const float speed = FastSqrt(dynamic.velocity.LengthSq());

    // 6. The rattle: loose parts of a damaged truck at speed, and hard suspension hits.
    int32_t* rattleVoice = voices[kVoiceRattle];
    if (rattleVoice[0] >= 0) {
        int onGround = 0;
        for (const CarWheel& wheel : wheels) onGround += wheel.contact ? 1 : 0;
        const float c = 0.25f * static_cast<float>(onGround);
        const float atSpeed = P(CP_SOUND_RATTLE_VOLUME_AT_SPEED);
        const float k = atSpeed != 0.0f ? damage.GetDamage() * Clamp01(speed / atSpeed - 0.01f) * c : c;
        const float level = Clamp01(k * P(CP_SOUND_RATTLE_VOLUME) + P(CP_SOUND_RATTLE_VOLUME_COLLISION) * rattle);
        GSoundVoice* v = sound->FindVoice(HandleOf(rattleVoice));
        if (level + rattle > 1e-10f && !silent) {
            // A stopped copy is let go by the sound system: the rattle then starts afresh.
            if (!v) {
                Keep(rattleVoice, sound->Play(rattleVoice[0], p, level * fade, 1, 1));
                v = sound->FindVoice(HandleOf(rattleVoice));
            }
            if (v) {
                v->SetVolume(level * fade);
                v->StartBuffer();
                v->SetPosition(p);
                v->SetVelocity(u);
            }
        } else if (v) {
            v->Stop();
        }
    }

    // 7. The ground under the wheels: rolling on the sum of the wheels, braking on the last.
    GVector groundSum{0.0f, 0.0f, 0.0f};
    float rollingVolume = 0.0f, brakingVolume = 0.0f;
    int rollingId = -1, brakingId = -1;
    for (int i = 0; i < kWheelCount; ++i) {
        const CarWheel& wheel = wheels[i];
        const CarWheelGeometry& g = geometry[i];
        const MaterialParams& m = g_groundMaterials[wheel.material];
        const float along = wheel.displacement - g.radius;
        const float* axis = &g.transform.R.m[6];   // the suspension axis
        const GVector local{g.restPosition.x + axis[0] * along, g.restPosition.y + axis[1] * along,
                            g.restPosition.z + axis[2] * along};
        const float* r = dynamic.R.m;   // body to world, column vectors
        groundSum.x += r[0] * local.x + r[1] * local.y + r[2] * local.z + dynamic.position.x;
        groundSum.y += r[3] * local.x + r[4] * local.y + r[5] * local.z + dynamic.position.y;
        groundSum.z += r[6] * local.x + r[7] * local.y + r[8] * local.z + dynamic.position.z;

        rollingId = RollingSoundId(m.wheel[MT_SOUND_ROLLING_TYPE]);
        if (wheel.contact && rollingId >= 0 && !silent) {
            const float q = Clamp01(speed / m.wheel[MT_SOUND_ROLLING_VOLUME_AT_SPEED] - 0.005f);
            rollingVolume += q * m.wheel[MT_SOUND_ROLLING_VOLUME] * wheel.soundLoad * 2.0f * fade * 20.0f;
        }
        brakingId = BrakingSoundId(m.wheel[MT_SOUND_BRAKING_TYPE]);
        float braking = 0.0f;
        if (wheel.contact && brakingId >= 0 && !silent)
            braking = std::min(std::fabs(wheel.spinRate), 1.0f) * (frontBrake + handBrake) * 0.25f + 5.0f * wheel.skid;
        brakingVolume = braking * fade * m.wheel[MT_SOUND_BRAKING_VOLUME];
    }

    // 8. Where they sound.
    const GVector ground{groundSum.x * 0.25f, groundSum.y * 0.25f, groundSum.z * 0.25f};
    const GVector g = PointIn(listener, ground);
    const GVector mid{(g.x + p.x) * 0.5f, (g.y + p.y) * 0.5f, (g.z + p.z) * 0.5f};

    // 9., 10. The rolling and braking voices.
    auto groundVoice = [&](int32_t* voice, int id, float volume, const GVector& at) {
        GSoundVoice* v = sound->FindVoice(HandleOf(voice));
        if (id < 0) {
            if (v) {
                v->SetVolume(0.0f);
                v->Stop();
            }
            return;
        }
        if (voice[0] != id) {
            if (v) {
                v->SetVolume(0.0f);
                v->Stop();
            }
            Keep(voice, sound->Play(id, at, volume, 1, 1));
            v = sound->FindVoice(HandleOf(voice));
        } else if (!v) {
            // The copy it played on stopped and was let go: the sound starts again.
            Keep(voice, sound->Play(id, at, volume, 1, 1));
            v = sound->FindVoice(HandleOf(voice));
        } else {
            v->SetVolume(volume);
            v->SetPosition(at);
            // A voice stopped while its ground had no sound plays again on that ground.
            v->StartBuffer();
        }
        if (v && v->BufferPlaying()) v->SetVelocity(u);
    };
    groundVoice(voices[kVoiceRolling], rollingId, rollingVolume, g);
    groundVoice(voices[kVoiceBraking], brakingId, brakingVolume, mid);
}
