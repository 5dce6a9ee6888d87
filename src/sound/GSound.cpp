/*
 * Runs the sound device and the voices that play on it. Init opens the device and the archives,
 * RegisterSoundSet then builds one slot per sound id, and Play, the volume calls and the handle
 * lookups all reach their voice through FindSlot. While the system is not enabled FindSlot finds
 * nothing, which turns those calls into no-ops or default answers. For 3D sound SetListener takes
 * the new position and CommitListener applies it, while Update clears away finished copies.
 */
#include "sound/GSound.h"

#include <algorithm>
#include <cmath>

#include "gfx2d/GApp.h"
#include "core/GLog.h"
#include "sound/GMusicStream.h"
#include "sys/SysSound.h"

namespace {

const char* ErrorName(sys::SoundError e)
{
    switch (e) {
    case sys::kSoundNoAggregation: return "DSERR_NOAGGREGATION";
    case sys::kSoundOutOfMemory: return "DSERR_OUTOFMEMORY";
    case sys::kSoundInvalidParam: return "DSERR_INVALIDPARAM";
    case sys::kSoundAllocated: return "DSERR_ALLOCATED";
    case sys::kSoundNoDriver: return "DSERR_NODRIVER";
    case sys::kSoundUnsupported: return "DSERR_UNSUPPORTED";
    case sys::kSoundUninitialized: return "DSERR_UNINITIALIZED";
    case sys::kSoundControlUnavail: return "DSERR_CONTROLUNAVAIL";
    case sys::kSoundBadFormat: return "DSERR_BADFORMAT";
    case sys::kSoundBufferLost: return "DSERR_BUFFERLOST";
    case sys::kSoundInvalidCall: return "DSERR_INVALIDCALL";
    // Callers supply their own text for a code without a name here.
    default: return nullptr;
    }
}

bool Moved(const Matrix34& a, const Matrix34& b)
{
    // Each of the nine rotation entries and three position coordinates is tested alone, so several
    // changes below 0.001 do not add up to a move.
    for (int i = 0; i < 9; ++i)
        if (std::fabs(a.R.m[i] - b.R.m[i]) > 0.001f) return true;
    return std::fabs(a.t.x - b.t.x) > 0.001f || std::fabs(a.t.y - b.t.y) > 0.001f || std::fabs(a.t.z - b.t.z) > 0.001f;
}

Matrix34 Identity()
{
    Matrix34 m{};
    m.R.SetIdentity();
    m.t = {0.0f, 0.0f, 0.0f};
    return m;
}

} // namespace

GSound::GSound(GApp* application) : owner(application)
{
    inverseListener = Identity();
    listenerTransform = Identity();
    library = sys::LoadSoundLibrary();
    if (owner) owner->graphics.CloseSoundFiles();
}

GSound::~GSound()
{
    // The device goes before the library it was created from. Shutdown itself keeps the library,
    // so Init can be called again.
    Shutdown();
    sys::FreeSoundLibrary(library);
}

void GSound::Shutdown()
{
    // The music worker reads the archives and plays on the device: it ends before either goes.
    if (music) music->Close();
    // Destroys the voices and their copies while the device still exists.
    slots.clear();
    ranges.clear();
    if (listener) sys::ReleaseSoundListener(listener);
    listener = nullptr;
    if (primary) {
        sys::StopSoundBuffer(primary);
        sys::ReleaseSoundBuffer(primary);
    }
    primary = nullptr;
    if (device) sys::ReleaseSoundDevice(device);
    device = nullptr;
    enabled = 0;
    if (owner) owner->graphics.CloseSoundFiles();
}

int GSound::Init(int newMode, int rate)
{
    Shutdown();
    mode = newMode;
    minRepeatInterval = 0.1f;
    // Every failure from here on goes through Shutdown, so a half-started system never stays
    // enabled, even when the device works but one archive does not open.
    if (!owner || !CreateDevice(rate)) {
        Shutdown();
        return 0;
    }
    const auto& archives = owner->dataFiles.soundArchives;
    for (int i = 0; i < archives.Count(); ++i) {
        if (!owner->graphics.OpenSoundFile(archives[i]->path)) {
            LogWarning("Cannot open sound archive %s", archives[i]->path);
            Shutdown();
            return 0;
        }
    }
    return 1;
}

int GSound::CreateDevice(int rate)
{
    if (!library) {
        LogWarning("DirectSoundCreate failed: no sound library");
        return 0;
    }
    sys::SoundError e = sys::CreateSoundDevice(library, &device);
    if (e != sys::kSoundOk) {
        const char* name = ErrorName(e);
        LogWarning("DirectSoundCreate failed: %s", name ? name : "unknown error");
        return 0;
    }
    // Two tries with different levels; e is assigned only by the second, so the log names that
    // one's error.
    if (sys::SetSoundCooperativeLevel(device, owner->window, true) != sys::kSoundOk &&
        (e = sys::SetSoundCooperativeLevel(device, owner->window, false)) != sys::kSoundOk) {
        const char* name = ErrorName(e);
        LogWarning("%s", name ? name : "SetCooperativeLevel failed");
        return 0;
    }
    sys::SoundCaps caps;
    if (sys::GetSoundCaps(device, &caps) == sys::kSoundOk) {
        highRate = caps.maxSecondaryRate >= 44100 ? 1 : 0;
        // A device that cannot reach 44100 Hz gets 22050 whatever rate was asked for. If the query
        // fails, the requested rate stands and start-up goes on.
        if (caps.maxSecondaryRate < 44100) rate = 22050;
        noHardwareMemory = caps.totalHardwareBytes == 0 ? 1 : 0;
    }
    unsigned controls = sys::kSoundCtrlVolume;
    if (mode == 1) controls |= sys::kSoundCtrlPan;
    if (mode == 2) controls |= sys::kSoundCtrl3D;
    e = sys::CreatePrimaryBuffer(device, controls, &primary);
    if (e != sys::kSoundOk) {
        const char* name = ErrorName(e);
        LogWarning("CreateSoundBuffer failed:%s", name ? name : "unknown error");
        return 0;
    }
    sys::SetPrimaryFormat(primary, sys::SoundFormat{static_cast<uint32_t>(rate), 16, 2});
    // A missing listener does not stop the start-up; it stays null and later uses test for it.
    if (mode == 2 && sys::GetSoundListener(primary, &listener) == sys::kSoundOk) {
        sys::SetListenerDopplerFactor(listener, 10.0f);
        sys::SetListenerRolloffFactor(listener, params.distScale);
    }
    // The entry after the four groups is the master volume, so a value set before Init takes
    // effect here.
    sys::SetSoundVolume(primary, PrimaryAttenuation(groupVolumes[kGroupCount], params.power));
    // The primary buffer loops until Shutdown, which in DirectSound keeps the mixer running
    // between sounds.
    sys::PlaySoundBuffer(primary, true);
    enabled = 1;
    return 1;
}

void GSound::SetMasterVolume(float volume)
{
    if (volume == groupVolumes[kGroupCount]) return;
    // Stored even while the system is off, unlike a group volume, which SetGroupVolume then
    // ignores.
    groupVolumes[kGroupCount] = volume;
    if (enabled) sys::SetSoundVolume(primary, PrimaryAttenuation(volume, params.power));
}

// ---- sound sets ----

int GSound::RegisterSoundSet(int soundSetId)
{
    if (!enabled) return 0;
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].soundSetId == soundSetId) return static_cast<int>(i);
    uint32_t first = 0, end = 0;
    if (soundSetId < 0 || !owner->graphics.GetSoundSetInfo(static_cast<uint32_t>(soundSetId), &first, &end)) {
        LogWarning("Sound set %d is in no sound archive", soundSetId);
        return 0;
    }
    // Sound ids are 16-bit: a set naming ids past 65535 (a damaged archive) keeps only those it
    // names within that range, and a set that ends before it starts names none.
    if (end > 0x10000u || first > 0x10000u) {
        LogWarning("Sound set %d names ids %u..%u outside 0..65535; those are left out", soundSetId,
                   static_cast<unsigned>(first), static_cast<unsigned>(end));
        // The end is exclusive, so 65536 still allows id 65535. A set lying wholly above the limit
        // shrinks to an empty range.
        first = std::min(first, 0x10000u);
        end = std::min(end, 0x10000u);
    }
    if (end < first) end = first;
    // The range remembers where its slots begin, so this must be taken before any voice is added.
    // Ids 100 to 104 registered with 20 slots present use slots 20 to 24, and id 103 is found at
    // 20 + 103 - 100 = 23.
    Range range{static_cast<int>(first), static_cast<int>(end), soundSetId, static_cast<int>(slots.size())};
    ranges.push_back(range);
    for (int id = range.first; id < range.end; ++id) CreateVoice(id);
    return range.end;
}

void GSound::CreateVoice(int soundId)
{
    Slot slot;
    slot.voice = std::make_unique<GSoundVoice>(this, static_cast<uint16_t>(soundId), 0);
    if (!slot.voice->Load()) slot.voice.reset();
    // The slot is added even when loading failed, with a null voice; skipping it would shift every
    // later id of the set to the wrong slot. Adding slots can also move the vector, so a Slot
    // pointer must not be kept across a registration.
    slots.push_back(std::move(slot));
}

GSound::Slot* GSound::FindSlot(int soundId)
{
    return const_cast<Slot*>(static_cast<const GSound*>(this)->FindSlot(soundId));
}

const GSound::Slot* GSound::FindSlot(int soundId) const
{
    if (!enabled) return nullptr;
    // When sets share an id, the one registered first answers for it.
    for (const Range& r : ranges)
        if (soundId >= r.first && soundId < r.end) return &slots[static_cast<size_t>(r.firstSlot + soundId - r.first)];
    return nullptr;
}

int GSound::GroupOf(int soundId) const
{
    const Slot* slot = FindSlot(soundId);
    return slot ? slot->group : 1;
}

uint16_t GSound::TakeKey(int soundId)
{
    Slot* slot = FindSlot(soundId);
    if (!slot) return 0;
    const int key = slot->nextKey;
    // Keys run from 1 to 0xFFFE: after 0xFFFE is handed out the counter restarts at 1. An id
    // without a slot gets 0, which this counter never yields.
    slot->nextKey = key >= 0xFFFE ? 1 : key + 1;
    return static_cast<uint16_t>(key);
}

// ---- playing ----

SoundHandle GSound::Play(int soundId, const GVector& position, float volume, int loop, int limit)
{
    Slot* slot = FindSlot(soundId);
    if (!slot || !slot->voice) return kNoSound;
    const float now = owner->frameClock;
    // Only limited one-shot plays are refused, but every accepted play restarts the interval.
    // After a play at 2.00 s one at 2.05 s is refused and leaves lastPlay alone, so one at 2.11 s
    // goes through.
    if (limit && !loop && now - slot->lastPlay < minRepeatInterval) return kNoSound;
    slot->lastPlay = now;
    return slot->voice->Play(position, volume, loop);
}

int GSound::Play(SoundHandle* handle, int soundId, const GVector& position, float volume, int loop, int limit)
{
    const SoundHandle h = Play(soundId, position, volume, loop, limit);
    // A refused play overwrites the caller's earlier handle with kNoSound.
    if (handle) *handle = h;
    return h != kNoSound;
}

GSoundVoice* GSound::FindVoice(SoundHandle handle)
{
    Slot* slot = FindSlot(static_cast<int>(handle & 0xFFFF));
    if (!slot) return nullptr;
    // The low half of a handle is the sound id and the high half the instance key: 0x0005012C
    // means id 300, key 5. The search covers the slot's first voice and its chain of copies, and
    // gives null once no voice carries that key.
    const uint16_t key = static_cast<uint16_t>(handle >> 16);
    for (GSoundVoice* v = slot->voice.get(); v; v = v->copy.get())
        if (v->key == key) return v;
    return nullptr;
}

int GSound::IsPlaying(SoundHandle handle)
{
    Slot* slot = FindSlot(static_cast<int>(handle & 0xFFFF));
    // The key is ignored, so a copy's handle reports on the first voice of its id.
    return slot && slot->voice && slot->voice->BufferPlaying() ? 1 : 0;
}

// ---- volumes ----

void GSound::SetVolume(SoundHandle handle, float factor)
{
    GSoundVoice* voice = FindVoice(handle);
    if (!voice) return;
    voice->SetVolume(factor);
    voice->ApplyCopyVolumes();
}

float GSound::GetVolume(SoundHandle handle)
{
    GSoundVoice* voice = FindVoice(handle);
    return voice ? voice->factor : 1.0f;
}

void GSound::SetSoundGroup(int soundId, int group)
{
    // Changes only the slot's group number; no voice volume is reapplied here.
    if (Slot* slot = FindSlot(soundId)) slot->group = group;
}

void GSound::SetGroupVolume(int group, float volume)
{
    // Rejecting kGroupCount keeps the master volume out of reach of this call.
    if (!enabled || group < 0 || group >= kGroupCount) return;
    groupVolumes[group] = volume;
    // Only voices in slots are updated. The music stream reads group 3 itself, so its own
    // SetVolume must run before a playing track follows the change.
    for (Slot& slot : slots) {
        if (slot.group != group || !slot.voice) continue;
        slot.voice->ApplyVolume();
        slot.voice->ApplyCopyVolumes();
    }
}

float GSound::GetGroupVolume(int group)
{
    if (!enabled || group < 0 || group >= kGroupCount) return 1.0f;
    return groupVolumes[group];
}

// ---- 3D ----

int GSound::SetListener(const Matrix34& t)
{
    if (!enabled) return 0;
    if (mode == 2 && listener) {
        // Set before the movement test, so a changed distScale reaches the device even when the
        // listener stands still.
        sys::SetListenerDistanceFactor(listener, params.distScale);
        sys::SetListenerRolloffFactor(listener, params.distScale);
    }
    if (!Moved(t, listenerTransform)) return 0;
    if (mode == 2 && listener) {
        sys::SetListenerPosition(listener, t.t.x, t.t.y, t.t.z);
        const float front[3] = {t.R.m[6], t.R.m[7], t.R.m[8]};
        const float top[3] = {t.R.m[3], t.R.m[4], t.R.m[5]};
        sys::SetListenerOrientation(listener, front, top);
    } else if (mode == 1) {
        // The stored transform changes only after a move counts, so slow drift accumulates: steps
        // of 0.0004 pass the 0.001 threshold on the third call.
        listenerTransform = t;
        inverseListener.Invert(t);
    }
    return 1;
}

void GSound::CommitListener()
{
    if (!enabled) return;
    if (mode == 2) {
        if (listener) sys::CommitSound3D(listener);
    } else if (mode == 1) {
        // Voices work from the inverse listener stored by SetListener, so that call has to come
        // first.
        for (Slot& slot : slots)
            if (slot.voice) slot.voice->UpdateSoftware3D();
    }
}

void GSound::Update()
{
    if (!enabled) return;
    for (Slot& slot : slots) {
        if (!slot.voice || !slot.voice->buffer) continue;
        // The first voice of a slot is never freed, even when silent; only the copies behind it
        // are.
        GSoundVoice* keeper = slot.voice.get();
        while (keeper->copy) {
            if (keeper->copy->BufferPlaying()) {
                keeper = keeper->copy.get();
                continue;
            }
            // The rest of the chain is detached before the stopped copy is destroyed, or it would
            // be destroyed too. In a chain A, B, C with B stopped, C gets A as its parent and
            // becomes A's copy, and the loop then tests C.
            std::unique_ptr<GSoundVoice> next = std::move(keeper->copy->copy);
            if (next) next->parent = keeper;
            keeper->copy = std::move(next);
        }
    }
    sys::CompactSoundMemory(device);
}
