// What the device really mixes, rendered through a loopback device at 22050 Hz stereo: the
// 1 kHz sine of the fixture at peak 0.5, checked sample by sample against the laws.
#include <cmath>

#include <gtest/gtest.h>

#include "core/GMathUtil.h"

#include "sound/SoundFixture.h"

using namespace soundtest;

namespace {

const GVector kHere{0.0f, 0.0f, 0.0f};
constexpr double kPeak = 16384.0 / 32768.0;
// Gain ramps settle within the first frames; 4410 frames are 200 whole periods of 1 kHz.
constexpr int kSettle = 2048;
constexpr int kWindow = 4410;

class SoundMix : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        AddArchive(Effects(), "effects.wmw");
    }
    // Amplitudes of the left and right channels once the mix settled.
    std::pair<double, double> Measure()
    {
        const Mix m = Render(kSettle + kWindow);
        return {m.Amplitude(0, kSettle, kSettle + kWindow), m.Amplitude(1, kSettle, kSettle + kWindow)};
    }
    static void ExpectGain(double measured, double expected, const char* what)
    {
        EXPECT_NEAR(measured, expected, expected * 0.01 + 1e-6) << what;
    }
};

TEST_F(SoundMix, AmplitudeFollowsTheVolumeLawOfGroupFactorAndMaster)
{
    LOOPBACK_OR_SKIP();
    START_SOUND_OR_SKIP(0);
    ASSERT_EQ(sound->RegisterSoundSet(1), 3);
    const SoundHandle h = sound->Play(1, kHere, 1.0f, 1, 0);
    ASSERT_NE(h, kNoSound);
    struct Row {
        float group, factor, master;
    } rows[] = {
        {1.0f, 1.0f, 1.0f}, {1.0f, 0.0625f, 1.0f}, {0.5f, 1.0f, 1.0f}, {1.0f, 0.5f, 0.5f},
        {0.8f, 0.9f, 0.3f}, {1.0f, 1.0f, 0.0f}, {0.4f, 0.2f, 1.0f},
    };
    for (const Row& r : rows) {
        sound->SetGroupVolume(1, r.group);
        sound->SetVolume(h, r.factor);
        sound->SetMasterVolume(r.master);
        const int mB = VoiceAttenuation(r.group, r.factor, 0.25f) + PrimaryAttenuation(r.master, 0.25f);
        const double expected = kPeak * std::pow(10.0, mB / 2000.0);
        const auto [left, right] = Measure();
        SCOPED_TRACE(testing::Message() << "group " << r.group << " factor " << r.factor << " master " << r.master);
        ExpectGain(left, expected, "left");
        ExpectGain(right, expected, "right");
    }
}

TEST_F(SoundMix, LeftAndRightFollowThePanLaw)
{
    LOOPBACK_OR_SKIP();
    START_SOUND_OR_SKIP(0);
    const kdata::KSample sine = Sine(1000.0, 1.0);
    sys::SoundBuffer* buffer = nullptr;
    ASSERT_EQ(sys::CreateSoundBuffer(sound->Device(), sys::kSoundCtrlVolume | sys::kSoundCtrlPan,
                                     sys::SoundFormat{kRate, 16, 1}, static_cast<uint32_t>(sine.data.size()), &buffer),
              sys::kSoundOk);
    ASSERT_EQ(sys::WriteSoundBuffer(buffer, 0, sine.data.data(), static_cast<uint32_t>(sine.data.size())), sys::kSoundOk);
    ASSERT_EQ(sys::PlaySoundBuffer(buffer, true), sys::kSoundOk);
    for (int pan : {-10000, -4000, -600, 0, 600, 4000, 10000}) {
        ASSERT_EQ(sys::SetSoundPan(buffer, pan), sys::kSoundOk);
        // The side the pan leans away from is attenuated by |pan| hundredths of a decibel.
        const double left = kPeak * AttenuationGain(std::min(0, -pan));
        const double right = kPeak * AttenuationGain(std::min(0, pan));
        const auto [l, r] = Measure();
        SCOPED_TRACE(testing::Message() << "pan " << pan);
        ExpectGain(l, left, "left");
        ExpectGain(r, right, "right");
    }
    EXPECT_EQ(sys::SetSoundPan(buffer, 10001), sys::kSoundInvalidParam);
    sys::ReleaseSoundBuffer(buffer);
}

TEST_F(SoundMix, FrequencySetsThePlaybackRate)
{
    LOOPBACK_OR_SKIP();
    START_SOUND_OR_SKIP(0);
    sound->RegisterSoundSet(1);
    const SoundHandle h = sound->Play(2, kHere, 1.0f, 1, 0);
    GSoundVoice* voice = sound->FindVoice(h);
    ASSERT_NE(voice, nullptr);
    for (int hz : {11025, 22050, 30000}) {
        voice->SetFrequency(hz);
        const Mix m = Render(kSettle + kRate / 2);
        int rising = 0;
        for (int i = kSettle + 1; i < m.Count(); ++i)
            if (m.At(i - 1, 0) < 0.0f && m.At(i, 0) >= 0.0f) ++rising;
        const double measured = rising * 2.0;   // over half a second
        const double expected = 1000.0 * hz / kRate;
        EXPECT_NEAR(measured, expected, expected * 0.01) << hz << " Hz";
    }
}

TEST_F(SoundMix, HardwareThreeDPlacesASourceAtTheListenersRightOnTheRight)
{
    LOOPBACK_OR_SKIP();
    START_SOUND_OR_SKIP(2);
    sound->RegisterSoundSet(1);
    Matrix34 listener{};
    listener.R.SetIdentity();   // front +z, top +y, right +x
    listener.t = {5.0f, 0.0f, 5.0f};
    ASSERT_EQ(sound->SetListener(listener), 1);
    sound->CommitListener();

    const SoundHandle right = sound->Play(1, GVector{7.0f, 0.0f, 5.0f}, 1.0f, 1, 0);
    sound->CommitListener();
    auto [l, r] = Measure();
    EXPECT_GT(r, 2.0 * l) << l << " " << r;

    sound->FindVoice(right)->Stop();
    sound->Play(2, GVector{3.0f, 0.0f, 5.0f}, 1.0f, 1, 0);   // at its left
    sound->CommitListener();
    std::tie(l, r) = Measure();
    EXPECT_GT(l, 2.0 * r) << l << " " << r;
}

TEST_F(SoundMix, SoftwareThreeDPansToTheSideAndAttenuatesWithDistance)
{
    LOOPBACK_OR_SKIP();
    START_SOUND_OR_SKIP(1);
    sound->RegisterSoundSet(1);
    Matrix34 listener{};
    listener.R.SetIdentity();
    listener.t = {0.0f, 0.0f, 1.0f};
    ASSERT_EQ(sound->SetListener(listener), 1);

    // 2 m to the right: pan 1000, no distance attenuation yet.
    const SoundHandle h = sound->Play(1, GVector{2.0f, 0.0f, 1.0f}, 1.0f, 1, 0);
    auto [l, r] = Measure();
    ExpectGain(r, kPeak, "right");
    ExpectGain(l, kPeak * std::pow(10.0, -1000 / 2000.0), "left");

    // Swapped channels mirror it at the next listener update.
    sound->swap = 1;
    sound->CommitListener();
    std::tie(l, r) = Measure();
    ExpectGain(l, kPeak, "left, swapped");
    ExpectGain(r, kPeak * std::pow(10.0, -1000 / 2000.0), "right, swapped");
    sound->swap = 0;

    // 10 m ahead (as the fast square root measures it): centred, 3332 - 2454 ln d down.
    sound->FindVoice(h)->SetPosition(GVector{0.0f, 0.0f, 11.0f});
    sound->CommitListener();
    std::tie(l, r) = Measure();
    const double far = kPeak * AttenuationGain(DistanceAttenuation(FastSqrt(100.0f), 1.0f));
    EXPECT_LT(far, kPeak * 0.08);
    ExpectGain(l, far, "left, far");
    ExpectGain(r, far, "right, far");
}

TEST_F(SoundMix, AVoiceTakenOutOfSoftwareThreeDIsCentredAtItsOwnVolume)
{
    LOOPBACK_OR_SKIP();
    START_SOUND_OR_SKIP(1);
    sound->RegisterSoundSet(1);
    Matrix34 listener{};
    listener.R.SetIdentity();
    sound->SetListener(listener);
    // Far off to the right: panned (10 dB down on the left) and attenuated by the listener.
    const SoundHandle h = sound->Play(1, GVector{30.0f, 0.0f, 0.0f}, 1.0f, 1, 0);
    auto [l, r] = Measure();
    EXPECT_LT(l, 0.5 * r);
    EXPECT_LT(r, 0.1 * kPeak);

    // Without a place (as a level's ambience plays), it sounds in the middle at its factor alone.
    GSoundVoice* voice = sound->FindVoice(h);
    ASSERT_NE(voice, nullptr);
    voice->SetSpatial(0);
    voice->SetVolume(0.5f);
    sound->CommitListener();
    std::tie(l, r) = Measure();
    const double expected = kPeak * AttenuationGain(VoiceAttenuation(1.0f, 0.5f, 0.25f));
    ExpectGain(l, expected, "left");
    ExpectGain(r, expected, "right");
}

} // namespace
