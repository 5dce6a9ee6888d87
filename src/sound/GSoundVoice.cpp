/*
 * Plays one sound id through a device buffer and a chain of duplicates, so that the id can overlap
 * itself. Load fills the first buffer, and Play walks the chain to an idle voice or adds one at
 * its end. The owner's mode decides who places the sound: in mode 2 the device gets the position,
 * in mode 1 pan and volume are worked out here from the listener, and otherwise only the volume
 * law applies. Each voice owns the next copy, and reads group volumes, parameters and the listener
 * from the shared owner.
 */
#include "sound/GSoundVoice.h"

#include <cstdint>
#include <vector>

#include "gfx2d/GApp.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "sound/GSound.h"
#include "sys/SysSound.h"

GSoundVoice::GSoundVoice(GSound* soundSystem, uint16_t id, uint16_t instanceKey)
    : soundId(id), key(instanceKey), owner(soundSystem)
{
}

GSoundVoice::~GSoundVoice()
{
    // The chain goes first, back to front, so no copy outlives the voice it names as parent and
    // a long chain does not recurse deeply.
    while (copy) {
        // Taking the rest of the chain out first leaves the old head without a copy, so its own
        // destructor has nothing to walk.
        std::unique_ptr<GSoundVoice> next = std::move(copy->copy);
        copy = std::move(next);
    }
    if (buffer) {
        sys::StopSoundBuffer(buffer);
        sys::ReleaseSoundBuffer(buffer);
    }
}

int GSoundVoice::Load()
{
    GraphicServer& graphics = owner->Owner()->graphics;
    GSampleFormat format;
    int size = 0;
    if (!graphics.GetSampleInfo(soundId, &format, &size) || size <= 0) return 0;
    // Counted wide: a damaged archive's rate, channels and bits may multiply past any int.
    const int64_t wideBytesPerSecond = static_cast<int64_t>(format.rate) * format.channels * format.bits / 8;
    // The rate is the divisor for the length below, so zero must not pass. 22050 Hz, 2 channels
    // and 16 bits give 88200.
    if (wideBytesPerSecond <= 0 || wideBytesPerSecond > INT32_MAX) return 0;
    const int bytesPerSecond = static_cast<int>(wideBytesPerSecond);
    const sys::SoundFormat deviceFormat{format.rate, format.bits, format.channels};
    unsigned controls = sys::kSoundCtrlVolume | sys::kSoundCtrlFrequency;
    controls |= owner->Mode() == 2 ? sys::kSoundCtrl3D : sys::kSoundCtrlPan;
    sys::SoundDevice* device = owner->Device();
    // The second try differs only in asking for software memory; loading goes on if either
    // succeeds.
    if (sys::CreateSoundBuffer(device, controls, deviceFormat, static_cast<uint32_t>(size), &buffer) != sys::kSoundOk &&
        sys::CreateSoundBuffer(device, controls | sys::kSoundSoftwareMemory, deviceFormat, static_cast<uint32_t>(size),
                               &buffer) != sys::kSoundOk)
        return 0;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (graphics.ReadSample(soundId, data.data(), size) != size ||
        sys::WriteSoundBuffer(buffer, 0, data.data(), static_cast<uint32_t>(size)) != sys::kSoundOk) {
        sys::ReleaseSoundBuffer(buffer);
        // Cleared so that the destructor does not release it again and Play sees a voice without a
        // buffer.
        buffer = nullptr;
        return 0;
    }
    if (owner->Mode() == 2) sys::EnableSound3D(buffer, false);
    if (owner->Mode() == 1) sys::SetSoundPan(buffer, 0);
    // Widened before the multiplication, since a size above 2147483 bytes times 1000 passes an
    // int. 44100 bytes at 88200 per second last 500 ms.
    length = static_cast<int>(static_cast<int64_t>(size) * 1000 / bytesPerSecond);
    return 1;
}

bool GSoundVoice::BufferPlaying() const
{
    return buffer && sys::SoundBufferPlaying(buffer);
}

// Play calls this only on the last voice of the chain, so storing the new copy replaces none. The
// sample is not read again: the buffer is duplicated from this one.
GSoundVoice* GSoundVoice::MakeCopy()
{
    auto c = std::make_unique<GSoundVoice>(owner, soundId, 0);
    c->parent = this;
    c->length = length;
    const sys::SoundError error = sys::DuplicateSoundBuffer(owner->Device(), buffer, &c->buffer);
    if (error != sys::kSoundOk) {
        // With no buffer, the destructor of the abandoned copy makes no device calls.
        c->buffer = nullptr;
        if (error == sys::kSoundOutOfMemory || error == sys::kSoundInvalidParam || error == sys::kSoundAllocated ||
            error == sys::kSoundInvalidCall)
            LogWarning("%s", "");
        return nullptr;
    }
    if (owner->Mode() == 2) sys::EnableSound3D(c->buffer, false);
    // The key is taken only once the duplicate exists, so a failed copy uses none up.
    c->key = owner->TakeKey(soundId);
    copy = std::move(c);
    return copy.get();
}

// The device took the buffers' memory: every buffer of the chain gets it back and its sample again.
void GSoundVoice::RestoreChain()
{
    GraphicServer& graphics = owner->Owner()->graphics;
    int size = 0;
    if (!graphics.GetSampleInfo(soundId, nullptr, &size) || size <= 0) return;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (graphics.ReadSample(soundId, data.data(), size) != size) return;
    for (GSoundVoice* v = this; v; v = v->copy.get()) {
        if (!v->buffer) continue;
        sys::RestoreSoundBuffer(v->buffer);
        sys::WriteSoundBuffer(v->buffer, 0, data.data(), static_cast<uint32_t>(size));
    }
}

// A busy voice hands the call down the chain. With the first voice and its copy both sounding, a
// second copy plays, and the handle returned carries that copy's key.
SoundHandle GSoundVoice::Play(const GVector& at, float volume, int loop)
{
    if (!buffer) return Handle();
    playFlags = loop ? 1 : 0;
    if (BufferPlaying()) {
        if (copy) return copy->Play(at, volume, loop);
        if (GSoundVoice* c = MakeCopy()) return c->Play(at, volume, loop);
        // No copy to be had: this voice starts over.
        sys::StopSoundBuffer(buffer);
        sys::RewindSoundBuffer(buffer);
    }
    const int mode = owner->Mode();
    position = at;
    if (mode == 2) {
        sys::EnableSound3D(buffer, true);
        sys::SetSound3DPosition(buffer, at.x, at.y, at.z);
    }
    factor = volume;
    ApplyVolume();
    ApplyCopyVolumes();
    playing = 1;
    // For a voice that was not marked playing, ApplyVolume above returned early in the 3D update.
    // Now that the mark is set, pan and volume are in place before the buffer sounds.
    if (mode == 1 && spatial) UpdateSoftware3DSelf();
    // A lost buffer holds no sample, so the chain is refilled before the one further attempt.
    if (sys::PlaySoundBuffer(buffer, playFlags != 0) == sys::kSoundBufferLost) {
        RestoreChain();
        sys::PlaySoundBuffer(buffer, playFlags != 0);
    }
    // A looping sound has no end to announce. The message names this voice by id and key, and
    // falls due 1 ms after the sample's length.
    if (mode == 2 && !loop)
        owner->Owner()->queue.PostDelayed(GSound::kMsgCopyEnded, static_cast<uint32_t>(length + 1), soundId, key);
    return Handle();
}

void GSoundVoice::ApplyVolume()
{
    if (!buffer) return;
    if (owner->Mode() == 1 && spatial) {
        UpdateSoftware3DSelf();
        return;
    }
    sys::SetSoundVolume(buffer, VoiceAttenuation(owner->GetGroupVolume(owner->GroupOf(soundId)), factor,
                                                 owner->params.power));
}

void GSoundVoice::ApplyCopyVolumes()
{
    for (GSoundVoice* c = copy.get(); c; c = c->copy.get()) c->ApplyVolume();
}

void GSoundVoice::SetVolume(float f)
{
    factor = f;
    ApplyVolume();
}

void GSoundVoice::SetFrequency(int hz)
{
    // A negative rate goes as 0; converted directly it would wrap to a huge unsigned value.
    if (buffer) sys::SetSoundFrequency(buffer, hz > 0 ? static_cast<uint32_t>(hz) : 0u);
}

void GSoundVoice::SetPosition(const GVector& p)
{
    if (p.x == position.x && p.y == position.y && p.z == position.z) return;
    // Stored in every mode: mode 1 makes no device call here, and the next software 3D update
    // reads it.
    position = p;
    if (buffer && owner->Mode() == 2) sys::SetSound3DPosition(buffer, p.x, p.y, p.z);
}

void GSoundVoice::SetVelocity(const GVector& v)
{
    if (v.x == velocity.x && v.y == velocity.y && v.z == velocity.z) return;
    velocity = v;
    if (buffer && owner->Mode() == 2) sys::SetSound3DVelocity(buffer, v.x, v.y, v.z);
}

void GSoundVoice::StartBuffer()
{
    if (!buffer || BufferPlaying()) return;
    playing = 1;
    sys::PlaySoundBuffer(buffer, playFlags != 0);
}

void GSoundVoice::Stop()
{
    if (!buffer) return;
    sys::StopSoundBuffer(buffer);
    // Software 3D skips the voice from now on. Copies behind it are not stopped.
    playing = 0;
    if (owner->Mode() == 2) sys::EnableSound3D(buffer, false);
}

void GSoundVoice::SetSpatial(int on)
{
    const int was = spatial;
    spatial = on ? 1 : 0;
    if (buffer && owner->Mode() == 2) sys::EnableSound3D(buffer, spatial != 0);
    // Software 3D no longer drives this voice: the pan and distance it left behind would stay
    // (a level's ambience heard from one side only), so it is centred and gets its own volume.
    if (buffer && owner->Mode() == 1 && was && !spatial) {
        sys::SetSoundPan(buffer, 0);
        // This needs spatial to be 0 already; otherwise ApplyVolume would turn back to the
        // software 3D path.
        ApplyVolume();
    }
}

void GSoundVoice::UpdateSoftware3D()
{
    if (copy) copy->UpdateSoftware3D();
    UpdateSoftware3DSelf();
}

void GSoundVoice::UpdateSoftware3DSelf()
{
    if (!buffer || !spatial || !playing) return;
    const Matrix34& inv = owner->InverseListener();
    const float* m = inv.R.m;
    const GVector& p = position;
    // Takes the world position into listener space, each coordinate using every third matrix
    // element. Only x steers the pan; y and z count only in the distance. With the listener at the
    // origin and unturned, (3, 0, 4) gives x 3 and d 5.
    const float x = p.x * m[0] + p.y * m[3] + p.z * m[6] + inv.t.x;
    const float y = p.x * m[1] + p.y * m[4] + p.z * m[7] + inv.t.y;
    const float z = p.x * m[2] + p.y * m[5] + p.z * m[8] + inv.t.z;
    const float d = FastSqrt(x * x + y * y + z * z);
    const GSoundParams& params = owner->params;
    sys::SetSoundPan(buffer, SoftwarePan(x, d, params.panScale, owner->swap != 0));
    const int attenuation = DistanceAttenuation(d, params.distScale);
    // Distance and volume losses add up before the clamp. At d 5 and scale 1 the distance takes
    // 617, so a voice at full volume gets -617.
    sys::SetSoundVolume(buffer, SoftwareVolume(owner->GetGroupVolume(owner->GroupOf(soundId)), factor, params.power,
                                               attenuation));
}
