#include <string>

#include <gtest/gtest.h>

#include "core/GMessageQueue.h"
#include "sound/GSoundStart.h"
#include "core/GConfig.h"
#include "sound/SoundFixture.h"

using namespace soundtest;

namespace {

const GVector kHere{0.0f, 0.0f, 0.0f};

class SoundSystem : public SoundTest {};

TEST_F(SoundSystem, WithoutADeviceEveryCallIsSilentAndTheGameGoesOn)
{
    // Linux takes the driver away; elsewhere the machine may have no device of its own (Wine
    // without a sound card), which must fail the same clean way.
    const bool forced = sys::SetSoundTestDevice(sys::kSoundTestNoDriver, kRate);
    AddArchive(Effects(), "effects.wmw");
    if (sound->Init(0, kRate)) {
        ASSERT_FALSE(forced);
        GTEST_SKIP() << "this machine has a sound device";
    }
    if (forced) {
        EXPECT_NE(Warnings().find("DirectSoundCreate failed: DSERR_NODRIVER"), std::string::npos) << Warnings();
    } else {
        // Wine without a sound card: "DirectSoundCreate failed: DSERR_INVALIDPARAM".
        EXPECT_EQ(Warnings().rfind("DirectSoundCreate failed: DSERR_", 0), 0u) << Warnings();
    }
    EXPECT_EQ(sound->Enabled(), 0);
    EXPECT_EQ(sound->RegisterSoundSet(1), 0);
    EXPECT_EQ(sound->Play(1, kHere, 1.0f, 0, 0), kNoSound);
    SoundHandle handle = 0;
    EXPECT_EQ(sound->Play(&handle, 1, kHere, 1.0f, 0, 1), 0);
    EXPECT_EQ(handle, kNoSound);
    EXPECT_EQ(sound->FindVoice(MakeSoundHandle(1, 0)), nullptr);
    EXPECT_EQ(sound->GetGroupVolume(3), 1.0f);
    EXPECT_EQ(sound->GetVolume(MakeSoundHandle(1, 0)), 1.0f);
    EXPECT_EQ(sound->SetListener(Matrix34{}), 0);
    sound->SetGroupVolume(1, 0.5f);
    sound->SetMasterVolume(0.0f);
    sound->CommitListener();
    sound->Update();
    EXPECT_EQ(music->Open(1, kRate, 2), 0);
    EXPECT_EQ(music->Play(1000, 0), 0);
    EXPECT_EQ(music->Stop(), 0);
    EXPECT_FALSE(music->WorkerRunning());
    // The archives were never opened.
    EXPECT_EQ(app->graphics.SoundFileCount(), 0);
}

TEST_F(SoundSystem, InitStopsAtTheFirstArchiveThatDoesNotOpen)
{
    AddArchive(Effects(), "effects.wmw");
    auto* missing = new GDataFile(app.get(), "dir", "missing.wmw", 0, 0, 0);
    std::snprintf(missing->path, sizeof missing->path, "%s", (logDir / "missing.wmw").string().c_str());
    app->dataFiles.AddSoundArchive(missing);
    EXPECT_EQ(sound->Init(0, kRate), 0);
    EXPECT_EQ(sound->Enabled(), 0);
    EXPECT_EQ(app->graphics.SoundFileCount(), 0);   // what opened was closed again
    if (Warnings().find("DirectSoundCreate failed") == std::string::npos) {
        EXPECT_NE(Warnings().find("Cannot open sound archive"), std::string::npos) << Warnings();
    }
}

TEST_F(SoundSystem, SetsRegisterOnceAndASetNoArchiveHoldsLeavesNoRow)
{
    AddArchive(Effects(), "effects.wmw");
    START_SOUND_OR_SKIP(0);
    EXPECT_EQ(sound->RegisterSoundSet(1), 3);   // the end id
    EXPECT_EQ(sound->RegisterSoundSet(2), 4);
    EXPECT_EQ(sound->RegisterSoundSet(1), 0);   // registered already: its row
    EXPECT_EQ(sound->RegisterSoundSet(2), 1);
    EXPECT_EQ(sound->RegisterSoundSet(77), 0);
    EXPECT_NE(Warnings().find("Sound set 77 is in no sound archive"), std::string::npos);
    EXPECT_EQ(sound->RegisterSoundSet(3), 0);   // no row was left behind for 77
    EXPECT_NE(sound->FindVoice(MakeSoundHandle(1, 0)), nullptr);
    EXPECT_NE(sound->FindVoice(MakeSoundHandle(3, 0)), nullptr);
    EXPECT_EQ(sound->FindVoice(MakeSoundHandle(4, 0)), nullptr);
    // The voice knows its sample's length.
    EXPECT_EQ(sound->FindVoice(MakeSoundHandle(2, 0))->length, 2000);

    sound->Shutdown();
    EXPECT_EQ(sound->Enabled(), 0);
    EXPECT_EQ(app->graphics.SoundFileCount(), 0);
    EXPECT_EQ(sound->FindVoice(MakeSoundHandle(1, 0)), nullptr);
}

// A damaged archive's set may name ids past 16 bits; a first id read as a negative int once made a
// loop over billions of slots at start-up.
TEST_F(SoundSystem, SetsNamingIdsPast16BitsKeepOnlyTheIdsTheyNameWithinThem)
{
    kdata::KSoundArchiveWriter w = Effects();
    w.sets.push_back({0xFFFFFFF0u, 0xFFFFFFF8u});   // set 3: nothing within 16 bits
    w.sets.push_back({0xFFF0u, 0x10008u});          // set 4: 0xFFF0..0xFFFF
    AddArchive(w, "effects.wmw");
    START_SOUND_OR_SKIP(0);
    sound->RegisterSoundSet(3);
    EXPECT_NE(Warnings().find("Sound set 3 names ids 4294967280..4294967288 outside 0..65535"), std::string::npos)
        << Warnings();
    for (int id : {0, 1, 2, 3, 0xFFF0, 0xFFFF})
        EXPECT_EQ(sound->FindVoice(MakeSoundHandle(static_cast<uint16_t>(id), 0)), nullptr) << id;
    ClearWarnings();
    EXPECT_EQ(sound->RegisterSoundSet(4), 0x10000);
    EXPECT_NE(Warnings().find("Sound set 4 names ids 65520..65544"), std::string::npos) << Warnings();
    EXPECT_EQ(sound->FindVoice(MakeSoundHandle(1, 0)), nullptr);
    // The ids of set 4 have no samples in the archive, so their slots hold no voice; the set's
    // own ids still register normally afterwards.
    EXPECT_EQ(sound->RegisterSoundSet(1), 3);
    EXPECT_NE(sound->FindVoice(MakeSoundHandle(1, 0)), nullptr);
}

TEST_F(SoundSystem, OverlappingPlaysAreCopiesAndUpdateFreesTheStoppedOnes)
{
    AddArchive(Effects(), "effects.wmw");
    START_SOUND_OR_SKIP(0);
    sound->RegisterSoundSet(1);
    app->frameClock = 5.0f;
    const SoundHandle h0 = sound->Play(2, kHere, 1.0f, 1, 0);
    const SoundHandle h1 = sound->Play(2, kHere, 1.0f, 1, 0);
    const SoundHandle h2 = sound->Play(2, kHere, 1.0f, 1, 0);
    EXPECT_EQ(h0, MakeSoundHandle(2, 0));
    EXPECT_EQ(h1, MakeSoundHandle(2, 1));
    EXPECT_EQ(h2, MakeSoundHandle(2, 2));
    GSoundVoice* second = sound->FindVoice(h2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->key, 2);
    EXPECT_EQ(second->parent, sound->FindVoice(h1));
    EXPECT_EQ(sound->FindVoice(MakeSoundHandle(2, 3)), nullptr);
    EXPECT_EQ(sound->IsPlaying(MakeSoundHandle(2, 7)), 1);   // the key is not looked at

    // A stopped copy is played again before a new one is made.
    sound->FindVoice(h1)->Stop();
    EXPECT_EQ(sound->Play(2, kHere, 1.0f, 1, 0), h1);

    sound->FindVoice(h1)->Stop();
    sound->FindVoice(h2)->Stop();
    sound->Update();
    EXPECT_EQ(sound->FindVoice(h1), nullptr);
    EXPECT_EQ(sound->FindVoice(h2), nullptr);
    EXPECT_NE(sound->FindVoice(h0), nullptr);
    EXPECT_EQ(sound->FindVoice(h0)->copy, nullptr);
    // The counter goes on.
    EXPECT_EQ(sound->Play(2, kHere, 1.0f, 1, 0), MakeSoundHandle(2, 3));
}

TEST_F(SoundSystem, RepeatLimitRefusesAQuickSecondOneShotUnlessLooping)
{
    AddArchive(Effects(), "effects.wmw");
    START_SOUND_OR_SKIP(0);
    sound->RegisterSoundSet(1);
    struct Step {
        float clock;
        int loop, limit;
        bool plays;
    } steps[] = {
        {1.0f, 0, 1, true},
        {1.05f, 0, 1, false},   // 0.05 s after the last play
        {1.05f, 1, 1, true},    // looping is never limited
        {1.1f, 0, 0, true},     // nor a play without the limit
        {1.15f, 0, 1, false},
        {1.3f, 0, 1, true},
    };
    for (const Step& s : steps) {
        app->frameClock = s.clock;
        EXPECT_EQ(sound->Play(1, kHere, 1.0f, s.loop, s.limit) != kNoSound, s.plays) << "at " << s.clock;
    }
}

TEST_F(SoundSystem, InstanceKeysWrapToOneAndNeverMakeTheEmptyKey)
{
    AddArchive(Effects(), "effects.wmw");
    START_SOUND_OR_SKIP(0);
    sound->RegisterSoundSet(1);
    uint16_t key = 0;
    for (int i = 1; i < 0xFFFE; ++i) key = sound->TakeKey(1);
    EXPECT_EQ(key, 0xFFFD);
    EXPECT_EQ(sound->TakeKey(1), 0xFFFE);
    EXPECT_EQ(sound->TakeKey(1), 1);
    EXPECT_EQ(sound->TakeKey(2), 1);   // a counter per id
}

TEST_F(SoundSystem, VolumesAndGroupsOfHandles)
{
    AddArchive(Effects(), "effects.wmw");
    START_SOUND_OR_SKIP(0);
    sound->RegisterSoundSet(1);
    const SoundHandle h = sound->Play(1, kHere, 0.5f, 1, 0);
    EXPECT_EQ(sound->GetVolume(h), 0.5f);
    sound->SetVolume(h, 0.25f);
    EXPECT_EQ(sound->GetVolume(h), 0.25f);
    EXPECT_EQ(sound->GetVolume(MakeSoundHandle(1, 9)), 1.0f);
    EXPECT_EQ(sound->GetVolume(kNoSound), 1.0f);
    sound->SetSoundGroup(1, 2);
    EXPECT_EQ(sound->GroupOf(1), 2);
    sound->SetSoundGroup(99, 3);   // not registered: nothing
    EXPECT_EQ(sound->GroupOf(99), 1);
    sound->SetGroupVolume(2, 0.3f);
    EXPECT_EQ(sound->GetGroupVolume(2), 0.3f);
    EXPECT_EQ(sound->GetGroupVolume(7), 1.0f);
}

TEST_F(SoundSystem, HardwareOneShotsPostTheirEndAfterTheirLength)
{
    AddArchive(Effects(), "effects.wmw");
    START_SOUND_OR_SKIP(2);
    sound->RegisterSoundSet(1);
    uint64_t now = 1000;
    app->queue.SetClock([&] { return now; });
    const SoundHandle first = sound->Play(1, GVector{1.0f, 2.0f, 3.0f}, 1.0f, 0, 0);
    const SoundHandle copy = sound->Play(1, GVector{1.0f, 2.0f, 3.0f}, 1.0f, 0, 0);
    ASSERT_EQ(copy, MakeSoundHandle(1, 1));
    sound->Play(1, kHere, 1.0f, 1, 0);   // looping: no end message
    GMessage m;
    EXPECT_EQ(app->queue.Get(m), 0);
    now += 1000;   // the sample's 1000 ms
    EXPECT_EQ(app->queue.Get(m), 0);
    now += 1;
    ASSERT_EQ(app->queue.Get(m), 1);
    EXPECT_EQ(m.id, GSound::kMsgCopyEnded);
    EXPECT_EQ(m.arg1, 1);
    EXPECT_EQ(m.arg2, 0);
    ASSERT_EQ(app->queue.Get(m), 1);
    EXPECT_EQ(static_cast<SoundHandle>(m.arg1 | m.arg2 << 16), copy);
    EXPECT_EQ(app->queue.Get(m), 0);
    EXPECT_EQ(first, MakeSoundHandle(1, 0));
}

TEST_F(SoundSystem, SoftwareListenerReportsWhetherItMoved)
{
    START_SOUND_OR_SKIP(1);
    Matrix34 t{};
    t.R.SetIdentity();
    t.t = {10.0f, 0.0f, 5.0f};
    EXPECT_EQ(sound->SetListener(t), 1);
    EXPECT_EQ(sound->SetListener(t), 0);
    t.t.x += 0.0005f;   // within 0.001
    EXPECT_EQ(sound->SetListener(t), 0);
    t.R.m[1] = 0.01f;
    EXPECT_EQ(sound->SetListener(t), 1);
}

TEST_F(SoundSystem, StartGameSoundReadsItsSettingsAndOpensTheMusic)
{
    AddArchive(Effects(), "effects.wmw");
    GConfig& config = gc->config;
    config.SetFloat("sound", "volumeMusic", 0.7f);
    config.SetInt("sound", "swap", 1);
    if (!StartGameSound(*sound, *music, config, 1)) {
#ifdef _WIN32
        GTEST_SKIP() << "no sound device here";
#else
        FAIL() << Warnings();
#endif
    }
    EXPECT_EQ(sound->Mode(), 0);
    EXPECT_EQ(sound->GetGroupVolume(1), 1.0f);
    EXPECT_EQ(sound->GetGroupVolume(3), 0.7f);
    EXPECT_EQ(sound->swap, 1);
    EXPECT_TRUE(music->WorkerRunning());
    // Every key asked for was written back with its default.
    EXPECT_EQ(config.GetFloat("sound", "volumeVoices", -1.0f), 1.0f);

    StopGameSound(*sound, *music);
    EXPECT_FALSE(music->WorkerRunning());
    EXPECT_EQ(sound->Enabled(), 0);

    config.SetInt("sound", "hardware3D", 1);
    ASSERT_EQ(StartGameSound(*sound, *music, config, 0), 1);
    EXPECT_EQ(sound->Mode(), 2);
    config.SetInt("sound", "hardware3D", 0);
    ASSERT_EQ(StartGameSound(*sound, *music, config, 0), 1);
    EXPECT_EQ(sound->Mode(), 1);
}

// A damaged archive whose sample format multiplies past any int (rate x channels x bits) is a
// sound that does not play: Play refuses it and the game goes on.
TEST_F(SoundSystem, ASampleWhoseFormatOverflowsDoesNotPlay)
{
    kdata::KSoundArchiveWriter w;
    w.sampleBase = 1;
    w.setBase = 1;
    kdata::KSample huge = Sine(1000.0, 0.1);
    huge.rate = 1428156450;   // x 16 bits overflows 32 bits
    w.samples = {huge, Sine(1000.0, 0.1)};
    w.sets = {{1, 3}};
    AddArchive(w, "damaged.wmw");
    START_SOUND_OR_SKIP(0);
    sound->RegisterSoundSet(1);
    EXPECT_EQ(sound->Play(1, kHere, 1.0f, 1, 0), kNoSound);
    EXPECT_EQ(sound->FindVoice(MakeSoundHandle(1, 0)), nullptr);
    EXPECT_NE(sound->Play(2, kHere, 1.0f, 1, 0), kNoSound);
}

} // namespace
