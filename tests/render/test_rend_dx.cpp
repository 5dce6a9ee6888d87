// The Direct3D 8 back end on the real Direct3D (Wine's under the win64 tests): the device start
// and its fall-backs, textures, and scenes drawn and read back from the back buffer.
#ifdef _WIN32

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DXTestCard.h"
#include "app/CGameApp.h"
#include "core/CProfileScope.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "core/GStream.h"
#include "kdata/KMeshWriter.h"
#include "kdata/KSetArchiveWriter.h"
#include "render/d3d8/GRendDX.h"
#include "render/d3d8/GRendDXFormats.h"
#include "render/image/GTextureRecord.h"
#include "render/ManagedTextureScene.h"
#include "render/image/MipChain.h"
#include "support/TestSupport.h"
#include "sys/SysMessageBox.h"
#include "sys/SysWindow.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GWorldContext.h"
#include "world/mesh/GMesh.h"

namespace {

// Runs the Direct3D 8 back end on a test card that passes calls on to the real Direct3D but can be
// told to refuse things. Limits are set before the device starts; the card records the depth
// formats and devices asked for and counts the objects still alive, which must be none after the
// teardown. Drawing tests start a device, begin a frame, draw or queue, and read the back buffer
// before EndScene. The fixtures build on each other, from device start through queued world
// patches to managed textures and device meshes. Without Direct3D a single test checks the
// refusal.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Matches by the start of the recorded text, so "hardware 3" counts windowed and full-screen
// attempts alike, while "hardware 3 23" picks out one back buffer format.
int Count(const std::vector<std::string>& calls, const std::string& prefix)
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
        return c.compare(0, prefix.size(), prefix) == 0;
    }));
}

// A colour as the back buffer holds it, 0xAARRGGBB with alpha 255.
constexpr uint32_t Rgb(int r, int g, int b)
{
    return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
           static_cast<uint32_t>(b);
}

::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance)
{
    // The shifts 0, 8 and 16 visit blue, green and red; the loop ends before alpha, which is not
    // compared.
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = (got >> shift) & 0xFF, b = (want >> shift) & 0xFF;
        if (std::abs(a - b) > tolerance)
            return ::testing::AssertionFailure()
                   << std::hex << "got 0x" << got << ", want 0x" << want << " (within "
                   << std::dec << tolerance << ")";
    }
    return ::testing::AssertionSuccess();
}

// Every test gets its own engine, report log and card; the card is the real Direct3D unless a
// test limits it.
class DXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogCloseFiles();
        // The engine comes first because gc has to point at it before the paths and switches below
        // can be written.
        engine = new GClass;
        dir = testsupport::FreshDir("dx");
        raport = (dir / "raport.txt").string();
        warning = (dir / "warning.txt").string();
        std::snprintf(gc->raportPath, sizeof gc->raportPath, "%s", raport.c_str());
        std::snprintf(gc->warningPath, sizeof gc->warningPath, "%s", warning.c_str());
        gc->raportEnabled = 1;
        gc->warningEnabled = 1;
        // The limits and the call record are static and outlive a test, so whatever the previous
        // test set is wiped here.
        DXTestCard::Limits() = DXCardLimits{};
        DXTestCard::Calls().clear();
        // The factory has to be in place before Init, where the Direct3D object is made.
        GRendDX::SetFactory(&DXTestCard::Factory);
        app = std::make_unique<CGameApp>();
        ASSERT_TRUE(sys::RegisterWindowClass(nullptr, "Kestrundo", 108, &CGameApp::StaticWindowProc));
        rend = std::make_unique<GRendDX>(app.get());
    }
    void TearDown() override
    {
        // The renderer goes before the application it was built with. The application owns a
        // Direct3D back end of its own, so the count of live objects is taken after both are gone.
        rend.reset();
        app.reset();
        EXPECT_EQ(DXTestCard::Live(), 0) << "a Direct3D object was not released";
        GRendDX::SetFactory(nullptr);
        LogCloseFiles();
        // gc is cleared before the engine is deleted, so it does not dangle between tests.
        gc = nullptr;
        delete engine;
    }
    std::string Raport() { return testsupport::ReadFile(raport); }
    std::string Warnings() { return testsupport::ReadFile(warning); }

    int StartMode(int width, int height, int bits, int windowed)
    {
        // Reading the configuration right before Select makes settings written by a test count for
        // this start. The refresh rate is passed as 0, which accepts any.
        rend->ReadConfig(0);
        return rend->Select(nullptr, 0, 0, width, height, bits, 0, windowed);
    }
    int StartWindowed() { return StartMode(320, 240, 32, 1); }

    // Also stores the frame's size, which Pixel needs to find a row. Call it before EndScene,
    // while the drawn frame is still in the back buffer.
    std::vector<uint32_t> ReadBack()
    {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        EXPECT_TRUE(rend->ReadBackBuffer(pixels, &w, &h));
        width = w;
        height = h;
        return pixels;
    }
    // Valid after a ReadBack, since the row length comes from the width stored there; x and y are
    // not checked.
    uint32_t Pixel(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return pixels[static_cast<size_t>(y) * width + x];
    }

    GClass* engine = nullptr;
    std::filesystem::path dir;
    std::string raport, warning;
    std::unique_ptr<CGameApp> app;
    std::unique_ptr<GRendDX> rend;
    int width = 0, height = 0;
};

// ---- device start ----

TEST_F(DXTest, StartShowsDarkBlueAndReportsTheCard)
{
    ASSERT_EQ(StartWindowed(), 1) << Raport();
    EXPECT_EQ(rend->IsStarted(), 1);
    ASSERT_TRUE(rend->BeginScene());
    // The argument 1 clears the frame: no Clear is called here, yet both corners come out dark
    // blue. Later tests rely on this for a known background.
    rend->Begin2D(1);
    const auto pixels = ReadBack();
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(Pixel(pixels, 0, 0), Rgb(0, 0, 0x4F));
    EXPECT_EQ(Pixel(pixels, 319, 239), Rgb(0, 0, 0x4F));
    rend->EndScene();

    const std::string log = Raport();
    for (const char* line :
         {"CAPS RAPORT BEGIN", "CAPS RAPORT END", "--TextureOpCaps", "DevCaps \r\n",
          "-- VertexProcessingCaps", "YES: Device can support transformation and lighting in hardware.",
          "MaxSimultaneousTextures  8", "MaxPixelShaderValue ", "*********CheckTextureFormats BEGIN",
          "YES: D3DFMT_A8R8G8B8", "NO : D3DFMT_R8G8B8", "*********CheckTextureFormats END",
          "Shader 0 - declVT - OK", "Shader 2 - declVCT - OK", "Shader 11 - declVNTT - OK"})
        EXPECT_TRUE(Contains(log, line)) << line;
    EXPECT_FALSE(Contains(log, "FAILED"));
    EXPECT_FALSE(Contains(log, "Cannot"));
    // A card whose hardware creation works is asked once, with three back buffers.
    EXPECT_EQ(DXTestCard::Calls().size() - Count(DXTestCard::Calls(), "depth"), 1u);
    EXPECT_EQ(rend->BackBufferCount(), 3);
    EXPECT_EQ(rend->GetMaxTextureSize(), 16384);
}

TEST_F(DXTest, ListsHoldTheCardsAdapterItsDriverAndTheModesItCanShow)
{
    rend->ReadConfig(0);
    ASSERT_EQ(rend->Init(), 1);
    ASSERT_EQ(rend->EnumAdapters(), 1);
    ASSERT_EQ(rend->AdapterCount(), 1);
    EXPECT_NE(rend->GetCurrentAdapter()->name.find(" - "), std::string::npos);
    ASSERT_EQ(rend->EnumDrivers(), 1);
    ASSERT_EQ(rend->DriverCount(), 1);
    ASSERT_EQ(rend->EnumDisplayModes(1, 0), 1);
    // A 1024 x 768 desktop in 32 bits: the six window sizes below it, then the card's modes.
    const int sizes[6][2] = {{320, 200}, {320, 240}, {512, 384}, {640, 400}, {640, 480}, {800, 600}};
    // Six window sizes plus at least one mode of the card, so the second loop below has something
    // to check.
    ASSERT_GE(rend->DisplayModeCount(), 7);
    for (int i = 0; i < 6; ++i) {
        const GRendDisplayMode* m = rend->DisplayMode(i);
        EXPECT_EQ(m->width, sizes[i][0]);
        EXPECT_EQ(m->height, sizes[i][1]);
        EXPECT_EQ(m->bitsPerPixel, 32);
        EXPECT_EQ(m->windowed, 1);
    }
    for (int i = 6; i < rend->DisplayModeCount(); ++i) {
        EXPECT_EQ(rend->DisplayMode(i)->windowed, 0);
        EXPECT_TRUE(rend->DisplayMode(i)->bitsPerPixel == 16 || rend->DisplayMode(i)->bitsPerPixel == 32);
    }
    // One texture stage unless rendDX/multitexture asks for more.
    EXPECT_EQ(rend->Settings().textureStages, 1);
}

TEST_F(DXTest, CardWithoutHardwareTransformStartsInSoftwareSilently)
{
    // Hides one capability bit and leaves creation itself working, so a hardware attempt would
    // succeed if it were made. The zero count below therefore shows that the capability is looked
    // at first.
    DXTestCard::Limits().hiddenDevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    ASSERT_EQ(StartWindowed(), 1);
    const std::string log = Raport();
    EXPECT_TRUE(Contains(log, "NO: Device can support transformation and lighting in hardware.\r\n"));
    EXPECT_FALSE(Contains(log, "Cannot create hardware vertex processsing"));
    EXPECT_EQ(Count(DXTestCard::Calls(), "hardware"), 0);
    EXPECT_EQ(Count(DXTestCard::Calls(), "software 3"), 1);
}

TEST_F(DXTest, DeviceFallsBackToSoftwareAndFewerBackBuffers)
{
    DXTestCard::Limits().failHardwareDevices = true;
    DXTestCard::Limits().maxBackBuffers = 1;
    ASSERT_EQ(StartWindowed(), 1) << Raport();
    EXPECT_EQ(Count(DXTestCard::Calls(), "hardware 3"), 2);   // tried twice
    // Software is tried with 3, 2 and 1 back buffers; the card accepts one, so the third attempt
    // ends the search.
    EXPECT_EQ(Count(DXTestCard::Calls(), "software"), 3);
    EXPECT_EQ(rend->BackBufferCount(), 1);
    const std::string log = Raport();
    // The error name is padded to 33 columns. D3DERR_NOTAVAILABLE has 19 letters, which leaves 14
    // spaces before the line end.
    const std::string failed = "###### Error D3DERR_NOTAVAILABLE" + std::string(33 - 19, ' ') + "\r\n";
    EXPECT_TRUE(Contains(log, "Cannot create hardware vertex processsing\r\n" + failed +
                                  "Cannot start DirectX with 3 back buffers\r\n" + failed +
                                  "Cannot start DirectX with 2 back buffers\r\n*********"))
        << log;
    // A line is written for a count that failed. One back buffer worked, so it must not be
    // mentioned.
    EXPECT_FALSE(Contains(log, "with 1 back buffers"));
}

TEST_F(DXTest, FailedStartReleasesEverythingItMade)
{
    // With no back buffer allowed every attempt fails, hardware and software, which drives the
    // start through its whole chain of fall-backs into the clean-up.
    DXTestCard::Limits().maxBackBuffers = 0;
    EXPECT_EQ(StartWindowed(), 0);
    EXPECT_EQ(rend->IsStarted(), 0);
    EXPECT_TRUE(Contains(Raport(), "Cannot start DirectX with 1 back buffers\r\nCANNOT CREATE DEVICE\r\n"
                                   "###### Error D3DERR_NOTAVAILABLE"));
    // The card (the Direct3D object) is gone already, not only at the stop.
    EXPECT_EQ(DXTestCard::Live(), 0);
    EXPECT_EQ(rend->BeginScene(), 0);
    EXPECT_EQ(rend->Start(nullptr), 0);   // without a new Init there is nothing to start
}

TEST_F(DXTest, DepthFormatIsTheFirstTheCardOffers)
{
    // D16 stands first in the card's list but must not win, as the renderer's own order decides.
    // It asks for 71 (D32) and 77 (D24X8), is refused twice, and stops at 75 (D24S8).
    DXTestCard::Limits().depthFormats = {D3DFMT_D16, D3DFMT_D24S8};
    ASSERT_EQ(StartWindowed(), 1);
    // A 32-bit back buffer asks for 32 bits first; the first offered one has a stencil.
    const std::vector<std::string> expected = {"depth 71", "depth 77", "depth 75"};
    std::vector<std::string> asked;
    for (const auto& c : DXTestCard::Calls())
        if (c.compare(0, 5, "depth") == 0) asked.push_back(c);
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(rend->Settings().depthHasStencil, 1);
}

TEST_F(DXTest, SixteenBitFullScreenPrefersLockableSixteenBitDepth)
{
    ASSERT_EQ(StartMode(1024, 768, 16, 0), 1) << Raport();
    ASSERT_FALSE(DXTestCard::Calls().empty());
    EXPECT_EQ(DXTestCard::Calls()[0], "depth 70");   // D3DFMT_D16_LOCKABLE
    // Three back buffers in format 23, D3DFMT_R5G6B5. No "windowed" in the record means full
    // screen.
    EXPECT_EQ(Count(DXTestCard::Calls(), "hardware 3 23"), 1);
    EXPECT_EQ(rend->Settings().depthHasStencil, 0);
}

TEST_F(DXTest, CardWithoutDepthFormatCannotStart)
{
    // No depth format asked for equals D3DFMT_UNKNOWN, so each request is refused. The start must
    // end there, before any device is attempted.
    DXTestCard::Limits().depthFormats = {D3DFMT_UNKNOWN};
    EXPECT_EQ(StartWindowed(), 0);
    EXPECT_TRUE(Contains(Raport(), "CANNOT SET ZBUF FORMAT"));
    EXPECT_EQ(Count(DXTestCard::Calls(), "hardware"), 0);
    EXPECT_EQ(DXTestCard::Live(), 0);
}

TEST_F(DXTest, NoDirect3DObjectIsAFailedStart)
{
    DXTestCard::Limits().nullObject = true;
    rend->ReadConfig(0);
    EXPECT_EQ(rend->Init(), 0);
    EXPECT_TRUE(Contains(Raport(), "Direct3DCreate8 failed"));
    EXPECT_EQ(rend->Start(nullptr), 0);
    EXPECT_EQ(rend->IsStarted(), 0);
}

TEST_F(DXTest, EachInitWorksOnAFreshDirect3DObject)
{
    ASSERT_EQ(rend->Init(), 1);
    // The second Init has to release the object of the first. If it merely overwrote the pointer,
    // the count below would be 2.
    ASSERT_EQ(rend->Init(), 1);
    EXPECT_EQ(DXTestCard::Live(), 1);
    ASSERT_EQ(StartWindowed(), 1);
    EXPECT_EQ(DXTestCard::Live(), 1);
    rend->Stop(0);
    EXPECT_EQ(DXTestCard::Live(), 0);
    EXPECT_EQ(rend->IsStarted(), 0);
}


// ---- the game shell's display start with display/type 1 ----

const char* const kAskFullScreen =
    "You have tried to start in windowed mode. Do you want to try to start in fullscreen mode";
// Compared letter for letter with the text of the box, so a change of wording in the game shell
// has to be made here too.
const char* const kAsk32 =
    "You have tried to start in 32 bit mode. Do you want to try to start in 16 bit mode";
const char* const kGiveUp =
    "Neither cannot start DirectX nor OpenGL in any mode. Please undate your video card drivers!";

// Works on the application's own rendDX, started by StartDisplay, not on the fixture's rend, which
// stays unstarted here.
class DXDisplayStartTest : public DXTest {
protected:
    void SetUp() override
    {
        DXTest::SetUp();
        // The game is initialised before the display starts, because StartDisplay leaves the
        // depth, the window flag and the screen rectangle in it. Display type 1 selects Direct3D.
        app->game.Init();
        gc->config.SetInt("display", "type", 1);
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture, so it is removed first. Input and display stop
        // while the game and the engine still exist, and the base teardown comes last because it
        // deletes the application.
        sys::SetMessageBoxSink({});
        app->input.Stop();
        app->StopDisplay();
        app->game.Destroy();
        DXTest::TearDown();
    }
    // Answers Yes / No questions in turn (No when none is left) and records every box.
    void Answer(std::vector<int> answers)
    {
        // The lambda is mutable and keeps its own copy of the answers, which it uses up from the
        // front. A later call of Answer starts with a fresh list, while boxes goes on growing
        // until a test clears it.
        sys::SetMessageBoxSink([this, answers](const sys::MessageBoxRequest& r) mutable {
            boxes.push_back(r.text);
            // A box with just an OK button takes no answer from the list, so notices between two
            // questions do not shift the replies.
            if ((r.type & sys::kMbButtonMask) == sys::kMbOk) return sys::kIdOk;
            const int answer = answers.empty() ? sys::kIdNo : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            return answer;
        });
    }
    std::vector<std::string> boxes;
};

TEST_F(DXDisplayStartTest, TypeOneStartsTheDisplayThroughDirect3D)
{
    gc->config.SetInt("display", "width", 320);
    gc->config.SetInt("display", "height", 240);
    gc->config.SetInt("display", "BPP", 32);
    gc->config.SetInt("display", "inWindow", 1);
    // With no answers prepared a question would be answered No and recorded, and the check for
    // empty boxes below would then fail.
    Answer({});
    ASSERT_EQ(app->StartDisplay(0), 1) << Raport();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(app->activeRend, &app->rendDX);
    EXPECT_EQ(app->rendDX.IsStarted(), 1);
    EXPECT_EQ(app->rendGL.IsStarted(), 0);
    EXPECT_EQ(app->game.bitsPerPixel, 32);
    EXPECT_EQ(app->game.screenRect.x1, 320);
    EXPECT_EQ(app->game.screenRect.y1, 240);
    EXPECT_NE(app->window, nullptr);

    ASSERT_TRUE(app->rendDX.BeginScene());
    app->rendDX.Begin2D(1);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(app->rendDX.ReadBackBuffer(pixels, &w, &h));
    EXPECT_EQ(w, 320);
    // Row 100, column 100 of a 320 pixel wide frame, well inside the window.
    EXPECT_EQ(pixels[100 * 320 + 100], Rgb(0, 0, 0x4F));
    app->rendDX.EndScene();

    app->StopDisplay();
    EXPECT_EQ(app->rendDX.IsStarted(), 0);
    EXPECT_EQ(DXTestCard::Live(), 0);
}

TEST_F(DXDisplayStartTest, ImpossibleModeAsksTheQuestionsAndFallsBackToWhatTheCardCan)
{
    // This card shows neither windows nor 32 bits.
    DXTestCard::Limits().refuseWindowed = true;
    // Refusing both 32-bit formats leaves 16-bit full screen as the one combination this card can
    // show.
    DXTestCard::Limits().refusedBackBuffers = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    gc->config.SetInt("display", "BPP", 32);
    gc->config.SetInt("display", "inWindow", 1);

    // Answering No to full screen does not end the start: the question about 16 bits still
    // follows, and the final notice comes after both refusals.
    Answer({sys::kIdNo, sys::kIdNo});
    EXPECT_EQ(app->StartDisplay(1), 0);
    EXPECT_EQ(boxes, (std::vector<std::string>{kAskFullScreen, kAsk32, kGiveUp}));
    EXPECT_EQ(app->activeRend, nullptr);
    EXPECT_EQ(app->rendDX.IsStarted(), 0);
    EXPECT_EQ(app->window, nullptr);
    EXPECT_EQ(DXTestCard::Live(), 0);   // no Direct3D object is left behind by the attempts
    EXPECT_EQ(app->rendGL.IsStarted(), 0);   // the back end is never switched

    boxes.clear();
    // Cleared so that the counts below cover the second start alone.
    DXTestCard::Calls().clear();
    Answer({sys::kIdYes, sys::kIdYes});
    ASSERT_EQ(app->StartDisplay(1), 1) << Raport();
    EXPECT_EQ(boxes, (std::vector<std::string>{kAskFullScreen, kAsk32}));
    EXPECT_EQ(app->activeRend, &app->rendDX);
    EXPECT_EQ(app->game.bitsPerPixel, 16);
    EXPECT_EQ(app->game.windowed, 0);
    // The depth that finally worked is written back to the configuration, so the next start would
    // begin with 16 bits.
    EXPECT_EQ(gc->config.GetInt("display", "BPP", 0), 16);
    // Windowed, then full screen in 32 bits, each through every fall-back; then 16 bits.
    EXPECT_EQ(Count(DXTestCard::Calls(), "hardware 3 windowed"), 2);
    EXPECT_EQ(Count(DXTestCard::Calls(), "software 1 windowed"), 1);
    // Format 22 is D3DFMT_X8R8G8B8. Reaching one software back buffer shows that the full-screen
    // attempt in 32 bits went through the whole chain before the second question.
    EXPECT_EQ(Count(DXTestCard::Calls(), "software 1 22"), 1);
    // The 16-bit start (format 23) works at the first attempt, so nothing is recorded after it.
    EXPECT_EQ(DXTestCard::Calls().back(), "hardware 3 23");
}

// ---- textures ----

// A w x h image of one colour, blue-green-red-alpha, with room for its mip chain.
std::vector<uint8_t> SolidImage(int w, int h, int r, int g, int b, int a)
{
    // Twice the bytes of the first level hold any full mip chain: a square one needs about a third
    // more, and a strip one pixel high just under double. For 4 x 4 the chain has 21 pixels and
    // the room is 32. The spare bytes get the same colour, so every level matches.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4 * 2);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<uint8_t>(b);
        pixels[i + 1] = static_cast<uint8_t>(g);
        pixels[i + 2] = static_cast<uint8_t>(r);
        pixels[i + 3] = static_cast<uint8_t>(a);
    }
    return pixels;
}

TEST_F(DXTest, TextureIdsSurviveFailuresAndBadDeletes)
{
    // This card has no format for colour without alpha (and none in 24 bits anyway).
    DXTestCard::Limits().hiddenTextureFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                                 D3DFMT_X4R4G4B4};
    ASSERT_EQ(StartWindowed(), 1);
    auto image = SolidImage(4, 4, 10, 20, 30, 255);
    // 4 x 4 pixels of three bytes make the 48.
    std::vector<uint8_t> rgb(48, 99);

    // Failed creations hand out no id and keep no entry.
    EXPECT_EQ(rend->CreateTexture(nullptr, 4, 4, 0, 4), -1);
    EXPECT_EQ(rend->CreateTexture(image.data(), 4, 4, 0, 9), -1);
    EXPECT_EQ(rend->CreateTexture(rgb.data(), 4, 4, 0, 3), -1);
    EXPECT_TRUE(Contains(Warnings(), "no texture format for a 4 x 4 image of type 3"));
    // The used count still includes entries given back, so the difference is what is really
    // occupied. Zero means the three failures left nothing behind.
    EXPECT_EQ(rend->TextureEntriesUsed() - rend->TextureEntriesFree(), 0);

    const int a = rend->CreateTexture(image.data(), 4, 4, 0, 4);
    const int b = rend->CreateTexture(image.data(), 4, 4, 0, 4);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(rend->TextureFlags(a), kDXTexAllocated | kDXTexCreated);

    rend->DeleteTexture(a);
    rend->DeleteTexture(a);        // twice: refused
    rend->DeleteTexture(5000);     // never handed out: refused
    rend->DeleteTexture(-1);       // none: ignored quietly
    // The same id twice in one call: the first frees the texture, the second must be refused.
    // Otherwise the free list would hold it twice and two later textures would share one id.
    const int twice[2] = {b, b};
    rend->DeleteTextures(twice, 2);
    EXPECT_EQ(rend->TextureEntriesFree(), 2);
    const std::string warnings = Warnings();
    EXPECT_TRUE(Contains(warnings, "texture 0 is not in use; not deleted"));
    EXPECT_TRUE(Contains(warnings, "texture 5000 is not in use; not deleted"));
    EXPECT_TRUE(Contains(warnings, "texture 1 is not in use; not deleted"));
    EXPECT_FALSE(Contains(warnings, "texture -1"));

    // The free list still hands out each released id once, newest first.
    EXPECT_EQ(rend->CreateTexture(image.data(), 4, 4, 0, 4), b);
    EXPECT_EQ(rend->CreateTexture(image.data(), 4, 4, 0, 4), a);
    EXPECT_EQ(rend->CreateTexture(image.data(), 4, 4, 0, 4), 2);
}

TEST_F(DXTest, TexturesTakeTheFirstSupportedFormatOfTheirList)
{
    DXTestCard::Limits().hiddenTextureFormats = {D3DFMT_A8};
    ASSERT_EQ(StartWindowed(), 1);
    EXPECT_EQ(rend->FormatSupported(kFmtR8G8B8), 0);   // this card has no 24-bit textures
    EXPECT_EQ(rend->FormatSupported(kFmtL8), 1);
    // Four bytes a pixel are enough for the types with fewer channels too, so one buffer serves
    // every case.
    std::vector<uint8_t> pixels(4 * 4 * 4, 128);
    const struct {
        int sixteen, type, format;
    } cases[] = {
        {0, 3, kFmtX8R8G8B8}, {1, 3, kFmtR5G6B5},   {0, 4, kFmtA8R8G8B8},
        {1, 4, kFmtA4R4G4B4}, {0, 1, kFmtA8R8G8B8}, {1, 2, kFmtA4R4G4B4},
        {0, 0, kFmtA8R8G8B8},   // neither A8 nor (never chosen) L8
    };
    for (const auto& c : cases) {
        // The setting is read again while the device runs: it decides the format of textures made
        // from now on, with no restart needed.
        gc->config.SetInt("text", "16bits", c.sixteen);
        rend->ReadConfig(0);
        const int id = rend->CreateTexture(pixels.data(), 4, 4, 0, c.type);
        EXPECT_EQ(rend->TextureFormat(id), c.format)
            << "type " << c.type << " 16bits " << c.sixteen << ": "
            << DXFormatName(rend->TextureFormat(id));
    }
    // L8 counted as supported before the loop and does not after it, so the answer is not fixed at
    // the device start.
    EXPECT_EQ(rend->FormatSupported(kFmtL8), 0);
}

TEST_F(DXTest, MipChainFillsEveryLevelAndCountsItsBytes)
{
    ASSERT_EQ(StartWindowed(), 1);
    auto chain = SolidImage(256, 64, 1, 2, 3, 4);
    // Memory is compared as a difference, because the counter need not be zero once the device has
    // started.
    const int before = rend->GetTextureMemoryUsed();
    const int id = rend->CreateTexture(chain.data(), 256, 64, 1, 4);
    ASSERT_GE(id, 0);
    // 256x64, 128x32, 64x16, 32x8, 16x4, 8x2, 4x1, 2x1, 1x1, four bytes each.
    EXPECT_EQ(rend->GetTextureMemoryUsed() - before, 4 * 21847);
    EXPECT_EQ(rend->TextureFlags(id), kDXTexAllocated | kDXTexCreated | kDXTexFiltered);
}

TEST_F(DXTest, SixteenBitTexturesAreDitheredWhenAsked)
{
    gc->config.SetInt("text", "16bits", 1);
    ASSERT_EQ(StartWindowed(), 1);
    for (const int dither : {1, 0}) {
        gc->config.SetInt("text", "16bitsDither", dither);
        rend->ReadConfig(0);
        std::vector<uint8_t> gradient(16 * 16 * 4);
        // Steps of 7 from 3 give bytes with varied low halves, wrapping at 256. The very first
        // byte, 3, already has low bits set, so the untouched image cannot pass for a dithered
        // one.
        for (size_t i = 0; i < gradient.size(); ++i) gradient[i] = static_cast<uint8_t>(i * 7 + 3);
        // Needed because CreateTexture may change the buffer it is given; the copy shows what was
        // changed.
        const auto original = gradient;
        const int id = rend->CreateTexture(gradient.data(), 16, 16, 0, 4);
        ASSERT_EQ(rend->TextureFormat(id), kFmtA4R4G4B4);
        bool fourBits = true;
        for (size_t i = 0; i < gradient.size(); ++i)
            if (i % 4 != 3 && (gradient[i] & 0x0F)) fourBits = false;
        // Dithering works on the caller's pixels: colour bytes keep 4 bits, alpha is left.
        EXPECT_EQ(fourBits, dither == 1);
        EXPECT_EQ(gradient == original, dither == 0);
        for (size_t i = 3; i < gradient.size(); i += 4) ASSERT_EQ(gradient[i], original[i]);
    }
}

TEST_F(DXTest, UploadsFillReservedTexturesFromRedFirstPixels)
{
    DXTestCard::Limits().hiddenTextureFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                                 D3DFMT_X4R4G4B4};   // no colour without alpha
    ASSERT_EQ(StartWindowed(), 1);
    int ids[3] = {-1, -1, -1};
    // Reserves three ids without making device textures, which is why their flags show allocated
    // and not created.
    ASSERT_EQ(rend->CreateTextures(ids, 0, 3), 1);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[2], 2);
    EXPECT_EQ(rend->TextureFlags(ids[0]), kDXTexAllocated);

    // One level, red first; the caller's buffer is left blue first.
    std::vector<uint8_t> red(4 * 4 * 4);
    // Byte 0 is red in this order and byte 3 alpha. Read as blue first, the same bytes would be
    // blue.
    for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
    GTextureRecord single{};
    // Kind 4 uploads a single level, so the flags below lack mip filtering. The second record
    // leaves kind at 0 and gets the whole chain.
    single.kind = 4;
    single.wrapU = 1;
    GTextureImage image{};
    image.width = image.height = 4;
    image.pixelType = 4;
    ASSERT_EQ(rend->UploadTextureLevels(ids[0], &single, &image, red.data()), 1);
    // The upload swaps red and blue in the caller's memory: 255 has moved from byte 0 to byte 2. A
    // buffer used for a second upload would come out with its colours exchanged.
    EXPECT_EQ(red[0], 0);
    EXPECT_EQ(red[2], 255);
    EXPECT_EQ(rend->TextureFlags(ids[0]),
              kDXTexAllocated | kDXTexCreated | kDXTexFiltered | kDXTexWrapU);

    // A whole chain gets mip filtering and counts every level.
    GTextureRecord chain{};
    chain.wrapV = 1;
    auto levels = SolidImage(4, 4, 255, 0, 0, 255);   // bytes 0, 0, 255: blue, read red first
    const int before = rend->GetTextureMemoryUsed();
    ASSERT_EQ(rend->UploadTextureLevels(ids[1], &chain, &image, levels.data()), 1);
    EXPECT_EQ(rend->GetTextureMemoryUsed() - before, 4 * (16 + 4 + 1));
    EXPECT_EQ(rend->TextureFlags(ids[1]), kDXTexAllocated | kDXTexCreated | kDXTexFiltered |
                                              kDXTexMipFiltered | kDXTexWrapV);

    // No format for colour without alpha: the reservation stays, empty, for its owner.
    std::vector<uint8_t> rgb(4 * 4 * 3, 50);
    image.pixelType = 3;
    // A failed upload returns 0 but does not free the id. The owner still holds it and deletes it
    // later, as the call at the end does.
    EXPECT_EQ(rend->UploadTextureLevels(ids[2], &single, &image, rgb.data()), 0);
    EXPECT_EQ(rend->TextureFlags(ids[2]), kDXTexAllocated);
    EXPECT_EQ(rend->TextureFormat(ids[2]), -1);
    EXPECT_EQ(rend->UploadTextureLevels(7, &single, &image, rgb.data()), 0);
    EXPECT_TRUE(Contains(Warnings(), "upload into texture 7, which is not reserved"));

    // The uploaded textures draw what the caller gave: red and blue.
    rend->Begin2D(1);
    // The batch size is set before the first quad, because DrawQuad2D gathers quads and Flush2D
    // sends what is left.
    rend->SetQuadBatchSize(1);
    rend->DrawQuad2D(ids[0], 0, 0, 10, 10, 0, 0, 1, 1);
    rend->DrawQuad2D(ids[1], 20, 0, 30, 10, 0, 0, 1, 1);
    rend->Flush2D();
    const auto px = ReadBack();
    EXPECT_EQ(Pixel(px, 5, 5), Rgb(255, 0, 0));
    EXPECT_EQ(Pixel(px, 25, 5), Rgb(0, 0, 255));
    rend->EndScene();
    rend->DeleteTextures(ids, 3);
    // The reservation that never got a texture goes back to the free list like the two filled
    // ones.
    EXPECT_EQ(rend->TextureEntriesFree(), 3);
}

TEST(DXGamma, RampIsTheIdentityAtHalfAndStaysFiniteAtFullContrast)
{
    uint16_t ramp[256];
    GRendDX::BuildGammaRamp(0.5f, ramp);
    // The factor 257 stretches a byte over 16 bits, with 255 x 257 = 65535, so contrast 0.5 leaves
    // the picture as it is.
    for (int i = 0; i < 256; ++i) ASSERT_NEAR(ramp[i], i * 257, 1) << i;
    // Full contrast, a value beyond it and one just below: the ends must stay at 0 and 65535 and
    // the ramp must not fall anywhere.
    for (const float contrast : {1.0f, 1.5f, 0.999f}) {
        GRendDX::BuildGammaRamp(contrast, ramp);
        EXPECT_EQ(ramp[0], 0);
        EXPECT_EQ(ramp[255], 65535);
        for (int i = 1; i < 256; ++i) ASSERT_GE(ramp[i], ramp[i - 1]) << contrast << " " << i;
        // Entry 64 of the plain ramp is 16448; here it has to stay below a tenth of that, 1644.
        EXPECT_LT(ramp[64], 64 * 257 / 10);   // a steep S: dark stays dark
    }
    GRendDX::BuildGammaRamp(0.75f, ramp);
    EXPECT_LT(ramp[64], 64 * 257);
    EXPECT_GT(ramp[192], 192 * 257);
}

// ---- scenes ----

TEST_F(DXTest, ClearUsesTheLevelBackgroundAndClearsNothingWithoutFlags)
{
    ASSERT_EQ(StartWindowed(), 1);
    ASSERT_TRUE(rend->BeginScene());
    rend->level.backColour[0] = 1.0f;
    rend->level.backColour[1] = 0.5f;
    rend->level.backColour[2] = 0.0f;
    rend->Clear(1, 1);
    // Green 0.5 x 255 is 127.5 and shows as 128, rounded up and not cut off.
    EXPECT_EQ(Pixel(ReadBack(), 100, 100), Rgb(255, 128, 0));
    // Changing blue before the second call makes a clear visible: if Clear(0, 0) touched the
    // picture, blue would be 255 instead of 0.
    rend->level.backColour[2] = 1.0f;
    rend->Clear(0, 0);
    EXPECT_EQ(Pixel(ReadBack(), 100, 100), Rgb(255, 128, 0));
    rend->EndScene();
}

TEST_F(DXTest, TwoDimensionalBatchesCoverExactlyTheirPixels)
{
    ASSERT_EQ(StartWindowed(), 1);
    auto redImage = SolidImage(4, 4, 255, 0, 0, 255);
    auto greenImage = SolidImage(4, 4, 0, 255, 0, 255);
    const int red = rend->CreateTexture(redImage.data(), 4, 4, 0, 4);
    const int green = rend->CreateTexture(greenImage.data(), 4, 4, 0, 4);
    rend->Begin2D(1);
    // The two red quads fill a batch of two. The green one then brings a different texture, so it
    // cannot share a draw with them.
    rend->SetQuadBatchSize(2);
    rend->SetTriangleBatchSize(2);
    rend->DrawQuad2D(red, 10, 10, 20, 20, 0, 0, 1, 1);
    rend->DrawQuad2D(red, 30, 10, 40, 20, 0, 0, 1, 1);
    rend->DrawQuad2D(-1, 50, 50, 60, 60, 0, 0, 1, 1);   // no texture: nothing
    rend->DrawQuad2D(green, 50, 10, 60, 20, 0, 0, 1, 1);
    // Four corners of one square, drawn as connected triangles. The probes at (10, 30) and (19,
    // 39) sit at opposite corners, so both triangles have to arrive.
    const float xy[8] = {10, 30, 20, 30, 20, 40, 10, 40};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    rend->DrawTriangles2D(red, 4, xy, uv);
    rend->Flush2D();
    const auto px = ReadBack();
    const uint32_t bg = Rgb(0, 0, 0x4F);
    // The right and bottom edges are exclusive: a quad from 10 to 20 covers pixels 10 to 19.
    // Pixels 9 and 20 must be background, which catches a shift of half a pixel in either
    // direction.
    const struct {
        int x, y;
        uint32_t colour;
    } probes[] = {{10, 10, Rgb(255, 0, 0)}, {19, 19, Rgb(255, 0, 0)}, {9, 10, bg},   {10, 9, bg},
                  {20, 15, bg},            {15, 20, bg},            {30, 10, Rgb(255, 0, 0)},
                  {39, 19, Rgb(255, 0, 0)}, {55, 15, Rgb(0, 255, 0)}, {55, 55, bg},
                  {10, 30, Rgb(255, 0, 0)}, {19, 39, Rgb(255, 0, 0)}, {20, 35, bg}};
    for (const auto& p : probes) EXPECT_EQ(Pixel(px, p.x, p.y), p.colour) << p.x << ", " << p.y;
    rend->EndScene();
}

TEST_F(DXTest, ShapesDrawUntexturedAndBlendTheirAlphaModes)
{
    ASSERT_EQ(StartWindowed(), 1);
    rend->Begin2D(1);
    rend->DrawLine2D(5, 100, 105, 100, 0x00FF00);
    // The fifth argument is the alpha mode: 0 draws solid, 1 at half alpha and 2 at a quarter, as
    // the probes at 15, 35 and 55 show.
    rend->FillRect2D(10, 10, 20, 20, 0, 0xFFFF00);
    rend->FillRect2D(30, 10, 40, 20, 1, 0xFFFFFF);
    rend->FillRect2D(50, 10, 60, 20, 2, 0xFFFFFF);
    const float square[8] = {10, 40, 20, 40, 20, 50, 10, 50};
    // Mode 1 uses the first colour for the whole polygon, so the three zeros have no effect.
    const uint32_t colours[4] = {0xC8FF0000, 0, 0, 0};   // alpha 200, halved by mode 1
    rend->FillPolygon2D(4, 1, square, colours);
    const uint32_t corners[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    rend->FillPolygon2D(4, 3, square + 0, corners);   // one colour per vertex, over the last
    const auto px = ReadBack();
    EXPECT_EQ(Pixel(px, 50, 100), Rgb(0, 255, 0));
    EXPECT_EQ(Pixel(px, 50, 102), Rgb(0, 0, 0x4F));
    EXPECT_EQ(Pixel(px, 15, 15), Rgb(255, 255, 0));
    // White at alpha 128 and 64 over dark blue.
    EXPECT_TRUE(Near(Pixel(px, 35, 15), Rgb(128, 128, 128 + 79 * 127 / 255), 2));
    EXPECT_TRUE(Near(Pixel(px, 55, 15), Rgb(64, 64, 64 + 79 * 191 / 255), 2));
    EXPECT_EQ(Pixel(px, 15, 45), Rgb(0, 0, 255));
    rend->EndScene();

    // The polygon in mode 1 alone: alpha 200 drawn as 100.
    rend->Begin2D(1);
    rend->FillPolygon2D(4, 1, square, colours);
    // Red is 100 and blue 79 x 155 / 255 = 48: the alpha of 200 counts half.
    EXPECT_TRUE(Near(Pixel(ReadBack(), 15, 45), Rgb(255 * 100 / 255, 0, 79 * 155 / 255), 2));
    rend->EndScene();
}

// The world's side of a scene: managed textures are renderer textures, the blend frames and
// the light are fixed.
class FlatScene : public GRendScene {
public:
    int TexturesActive() override { return 1; }
    // Returning the id unchanged lets a test put the result of CreateTexture straight into a
    // material.
    int FrameTexture(int managed, float, float) override { return managed; }
    void GetLighting(GVector& ambient, GVector& light) override
    {
        ambient = GVector{1, 1, 1};
        light = GVector{0, 0, -1};
    }
    int GetSky(GRendSky&) override { return 0; }
    void GetBlendFrames(int, int& current, int& next, float& fraction) override
    {
        current = frames[0];
        next = frames[1];
        fraction = 0.5f;
    }
    // Stay at -1 until a test sets them; the kind that fades between frames needs both.
    int frames[2] = {-1, -1};
};

// A camera at the origin looking down -z over the whole 320 x 240 window.
class DXSceneTest : public DXTest {
protected:
    void StartScene(int multitexture)
    {
        // Written before the start, since StartMode reads the configuration there; changing it
        // afterwards would not reach the device.
        gc->config.SetInt("rendDX", "multitexture", multitexture);
        ASSERT_EQ(StartWindowed(), 1) << Raport();
        rend->SetScene(&scene);
        // The background is exactly 20, 40, 60 in bytes, the values the blended results are worked
        // out from.
        rend->level.backColour[0] = 20 / 255.0f;
        rend->level.backColour[1] = 40 / 255.0f;
        rend->level.backColour[2] = 60 / 255.0f;
    }
    int Texture(int r, int g, int b, int a)
    {
        auto image = SolidImage(4, 4, r, g, b, a);
        return rend->CreateTexture(image.data(), 4, 4, 0, 4);
    }
    // Begins a frame and a view; returns the camera's matrix item.
    int BeginView()
    {
        EXPECT_TRUE(rend->BeginScene());
        // The queues are emptied before SetCamera, whose returned matrix item the patches of this
        // frame refer to.
        rend->ResetQueues();
        rend->Clear(1, 1);
        Matrix34 camera;
        camera.R.SetIdentity();
        camera.t = GVector{0, 0, 0};
        // At 90 degrees across 320 pixels the view is 20 units wide at depth 10, so one unit there
        // is 16 pixels. The positions probed in the scene tests follow from this.
        return rend->SetCamera(GRect{0, 0, 320, 240}, 90.0f, 1.0f, camera, 0, 0);
    }
    // Queues a quad at z = -10 that fills the view, under a material of this kind.
    void QueueQuad(int kind, int texture, int second, int item, uint32_t flags = 0)
    {
        uint8_t description[kRendMaterialDescSize] = {};
        // The description is a plain byte block with fields at fixed offsets, so values are copied
        // in with memcpy instead of being written through a cast pointer.
        auto put = [&](int offset, int32_t value) { std::memcpy(description + offset, &value, 4); };
        put(kRendMaterialTextureOffset, texture);
        put(kRendMaterialSubKeyOffset, second);
        put(kRendMaterialIdOffset, 0);
        put(kRendMaterialKindOffset, kind);
        material = rend->RegisterMaterial(description);
        const float one = 1.0f;
        uint32_t alphaBits;
        // The node carries its alpha as the bit pattern of a float in an integer field, here that
        // of 1.0.
        std::memcpy(&alphaBits, &one, 4);
        const GRendNode node{item, flags, alphaBits};
        rend->QueueVisiblePatches(1, &material, 1, patchDesc, groups, indices, positions, uv, uv,
                                  nullptr, node, nullptr);
    }
    // The order matters: sorting comes before the patches are collected, and the opaque pass
    // before the blended one, which mixes with what is already in the frame. Reading back and
    // ending the scene are left to the caller.
    void DrawQueued()
    {
        rend->SortMaterials();
        rend->CollectBlendedPatches();
        rend->DrawPatches(nullptr, 0);
        rend->CollectParticles();
        rend->DrawPatchesBlended(nullptr, 0);
    }
    uint32_t Centre() { return Pixel(ReadBack(), 160, 120); }

    FlatScene scene;
    // A member and not a local, because QueueQuad hands out its address and the drawing happens
    // later, in DrawQueued.
    int material = -1;
    // One patch: a triangle list of two triangles.
    const uint8_t patchDesc[12] = {0, 0, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t groups[12] = {2, 0, 6, 0, 0, 0, 4, 0, 0, 0, 0, 0};
    // Both triangles share the diagonal from corner 0 to corner 2.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // The quad reaches 20 units to each side, while the view at this depth reaches 10 across and
    // 7.5 up, so it covers every pixel.
    const GVector positions[4] = {{-20, -20, -10}, {20, -20, -10}, {20, 20, -10}, {-20, 20, -10}};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
};

TEST_F(DXSceneTest, EveryMaterialKindCombinesItsTexturesAsItShould)
{
    // The whole table runs with one texture stage and again with two, since a kind may take
    // several passes on the one and a single pass on the other.
    for (const int stages : {1, 2}) {
        StartScene(stages == 2 ? 1 : 0);
        ASSERT_EQ(rend->Settings().textureStages >= 2, stages == 2);
        // Alpha 128 is about a half and 64 about a quarter; the expected colours are built from
        // these two weights.
        const int B = Texture(200, 100, 50, 128);
        const int S = Texture(20, 60, 240, 64);
        // The three environment textures belong to kinds 0, 1 and 2 in this order and are added:
        // kind 1 gives 200 + 10, 100 + 30 and 50 + 20.
        rend->level.envTextures[0] = Texture(30, 20, 10, 255);
        rend->level.envTextures[1] = Texture(10, 30, 20, 255);
        rend->level.envTextures[2] = Texture(40, 40, 40, 255);
        rend->level.glassTexture = Texture(0, 120, 0, 255);
        scene.frames[0] = Texture(255, 0, 0, 255);
        scene.frames[1] = Texture(0, 0, 255, 255);

        const uint32_t base = Rgb(200, 100, 50);
        // Red is 20 x 0.25 + 200 x 0.75 = 155, green 15 + 75 = 90 and blue 60 + 37.5, rounded to
        // 98.
        const uint32_t secondOver = Rgb(155, 90, 98);   // S x 0.25 + B x 0.75
        // Kinds whose result depends on the number of stages have one row for each; the loop skips
        // the row meant for the other run. A tolerance of 3 covers rounding over several passes.
        const struct {
            int kind;
            int stages;   // 0: both
            uint32_t colour;
        } cases[] = {
            {3, 0, base},
            {31, 0, base},
            {32, 0, secondOver},
            {0, 0, Rgb(230, 120, 60)},   // B + W
            {1, 0, Rgb(210, 130, 70)},
            {2, 0, Rgb(240, 140, 90)},
            {27, 0, Rgb(177, 105, 105)},   // B + W, then S blended over
            {5, 1, Rgb(65, 70, 192)},      // S x 0.75 + B x 0.25
            {5, 2, base},                  // one pass with the base texture alone
            {6, 1, secondOver},
            {6, 2, Rgb(65, 70, 192)},      // B x S alpha + S x (1 - S alpha)
            {11, 0, Rgb(115, 120, 30)},    // glass + W, then B blended over
            {21, 1, Rgb(220, 120, 70)},    // S' + B x (1 - B alpha)
            {21, 2, base},
            {22, 0, Rgb(128, 0, 127)},     // half way from the current frame to the next
            {23, 0, secondOver},
            {24, 0, Rgb(110, 80, 145)},    // S, then B blended over
            {4, 0, Rgb(110, 70, 55)},      // blended pass: B over the background
            {10, 0, Rgb(120, 90, 85)},     // blended pass, additive
            {7, 0, Rgb(20, 40, 60)},       // a kind without passes draws nothing
        };
        for (const auto& c : cases) {
            if (c.stages && c.stages != stages) continue;
            const int item = BeginView();
            QueueQuad(c.kind, B, S, item);
            DrawQueued();
            EXPECT_TRUE(Near(Centre(), c.colour, 3)) << "kind " << c.kind << ", " << stages
                                                     << " stage(s)";
            rend->EndScene();
        }
        // Stopping lets the next round start a device with the other stage setting. The textures
        // go with the device, which is why they are made inside the loop.
        rend->Stop(0);
    }
}

TEST_F(DXSceneTest, SwitchesTurnKindsIntoPlainTextures)
{
    gc->config.SetInt("text", "env", 0);
    gc->config.SetInt("text", "damage", 0);
    StartScene(0);
    const int B = Texture(200, 100, 50, 255);
    const int S = Texture(20, 60, 240, 64);
    // Present although the environment is switched off, so its colour would show up if a kind
    // still added it.
    rend->level.envTextures[0] = Texture(30, 20, 10, 255);
    // Kinds 0 to 2 lose their environment and 32 its second texture, so all of them must look like
    // kind 3. S would pull the colour well beyond the tolerance of 2 if it were still drawn.
    for (const int kind : {0, 1, 2, 32, 3}) {
        const int item = BeginView();
        QueueQuad(kind, B, S, item);
        DrawQueued();
        EXPECT_TRUE(Near(Centre(), Rgb(200, 100, 50), 2)) << "kind " << kind;
        rend->EndScene();
    }
    // Kind 27 without damage is kind 0, and without environment that is kind 3 too.
    const int item = BeginView();
    QueueQuad(27, B, S, item);
    DrawQueued();
    EXPECT_TRUE(Near(Centre(), Rgb(200, 100, 50), 2));
    rend->EndScene();
}

TEST_F(DXSceneTest, FadingPatchIsBlendedUnlessTheViewIsReduced)
{
    StartScene(0);
    const int B = Texture(200, 100, 50, 128);
    for (const int reduced : {0, 1}) {
        const int item = BeginView();
        // Kind 3 is normally solid. The node flag 0x80000 makes it blend with the texture's alpha
        // of 128, giving about half of B and half of the background: 110, 70, 55.
        QueueQuad(3, B, -1, item, 0x80000);
        rend->SortMaterials();
        // No blended pass follows, so the fading has to come from DrawPatches itself. With reduced
        // set the same patch is drawn solid.
        rend->DrawPatches(nullptr, reduced);
        const uint32_t want = reduced ? Rgb(200, 100, 50) : Rgb(110, 70, 55);
        EXPECT_TRUE(Near(Centre(), want, 3)) << "reduced " << reduced;
        rend->EndScene();
    }
}

TEST_F(DXSceneTest, FogTakesTheLevelColour)
{
    StartScene(0);
    const int B = Texture(200, 100, 50, 255);
    rend->level.fog = 1;
    rend->level.fogColour[0] = 1.0f;
    rend->level.fogColour[2] = 1.0f;
    rend->level.viewDistance = 10.0f;
    // The ranges are fractions of the view distance: 0 x 10 and 0.5 x 10 make the fog start at the
    // eye and end at 5 units.
    rend->level.fogRange0 = 0.0f;
    rend->level.fogRange1 = 0.5f;   // fog ends 5 units away; the quad is 10 away
    // The node flag 0x2000000 takes a patch out of the fog. Without it the quad, beyond the end of
    // the fog, shows the fog colour and nothing of its texture.
    for (const uint32_t flags : {0u, 0x2000000u}) {
        const int item = BeginView();
        QueueQuad(3, B, -1, item, flags);
        DrawQueued();
        EXPECT_TRUE(Near(Centre(), flags ? Rgb(200, 100, 50) : Rgb(255, 0, 255), 3)) << flags;
        rend->EndScene();
    }
}

// The application's scene in front of the texture manager: the ids of a texture folder become
// the Direct3D textures of their current frames.
class DXManagedTextureTest : public DXSceneTest {
protected:
    void StartManaged()
    {
        // The device is started before the folder is loaded, as the textures are created on it.
        // SetScene then replaces the flat scene that StartScene installed.
        StartScene(0);
        const texturetest::StoneAndLava ids = managed.Load(rend.get(), testsupport::FreshDir("managed"));
        stone = ids.stone;
        lava = ids.lava;
        ASSERT_GT(stone, 0);
        ASSERT_GT(lava, 0);
        rend->SetScene(&managed.scene);
    }
    void TearDown() override
    {
        // Textures are given back and the scene is detached while the renderer still exists; the
        // base teardown deletes it.
        managed.textures.ReleaseTextures();
        rend->SetScene(nullptr);
        DXSceneTest::TearDown();
    }
    // Draws one quad in a frame of its own and reads it before EndScene. The texture is a managed
    // id here, turned into a renderer texture by the scene.
    std::vector<uint32_t> DrawOne(int kind, int texture)
    {
        const int item = BeginView();
        QueueQuad(kind, texture, -1, item);
        DrawQueued();
        auto pixels = ReadBack();
        rend->EndScene();
        return pixels;
    }
    // Straight blending of b over a at alpha/255.
    static uint32_t Mix(uint32_t a, uint32_t b, int alpha)
    {
        // Alpha starts at 255 and is not mixed, like a back buffer pixel. Colour bytes are cut off
        // and not rounded, which the tolerance of the comparison takes up.
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
            out |= static_cast<uint32_t>((((a >> shift) & 0xFF) * (255 - alpha) + ((b >> shift) & 0xFF) * alpha) / 255)
                   << shift;
        return out;
    }

    texturetest::ManagedTextureScene managed;
    int stone = 0, lava = 0;
};

TEST_F(DXManagedTextureTest, StillTextureShowsItsTexels)
{
    StartManaged();
    // The probes lie in the middle of each quarter of the window. Pixel (80, 60) is at x = -5, y =
    // 3.75 on a quad from -20 to 20, so u is 0.375 and v about 0.59: left half, lower half,
    // quadrant 2.
    const auto px = DrawOne(3, stone);
    // The quad's v grows upward on screen: the picture's top row is at the bottom.
    EXPECT_TRUE(Near(Pixel(px, 80, 60), texturetest::kStoneQuadrants[2], 2));
    EXPECT_TRUE(Near(Pixel(px, 240, 60), texturetest::kStoneQuadrants[3], 2));
    EXPECT_TRUE(Near(Pixel(px, 80, 180), texturetest::kStoneQuadrants[0], 2));
    EXPECT_TRUE(Near(Pixel(px, 240, 180), texturetest::kStoneQuadrants[1], 2));
}

TEST_F(DXManagedTextureTest, AnimatedTextureShowsTheFrameOfTheClock)
{
    StartManaged();
    // The cases agree with five frames per unit of clock over four pictures: 0.7 x 5 = 3.5 shows
    // frame 3, and 0.9 x 5 = 4.5 wraps round to frame 0.
    const struct {
        float clock;
        int frame;
    } cases[] = {{0.0f, 0}, {0.5f, 2}, {0.7f, 3}, {0.9f, 0}};
    for (const auto& c : cases) {
        managed.owner.clock = c.clock;
        EXPECT_TRUE(Near(Pixel(DrawOne(3, lava), 160, 120), texturetest::kLavaFrames[c.frame], 2)) << "clock " << c.clock;
    }
}

// Kind 22 cross-fades from the clock's frame to the next by the fraction between them.
TEST_F(DXManagedTextureTest, BlendFramesCrossFadeByTheClock)
{
    StartManaged();
    // At clock 0.7 the position is 3.5, so frame 3 fades into frame 0, the wrap included, at alpha
    // 0.5 x 255 = 127 cut off. At 0 the next frame has no share at all.
    const struct {
        float clock;
        int current, next, alpha;
    } cases[] = {{0.0f, 0, 1, 0}, {0.25f, 1, 2, 63}, {0.7f, 3, 0, 127}};
    for (const auto& c : cases) {
        managed.owner.clock = c.clock;
        const uint32_t want = Mix(texturetest::kLavaFrames[c.current], texturetest::kLavaFrames[c.next], c.alpha);
        EXPECT_TRUE(Near(Pixel(DrawOne(22, lava), 160, 120), want, 3))
            << "clock " << c.clock;
    }
}

// After a textured frame, a material without a texture and one whose id the manager never gave
// out draw in the patch colour alone, not in the texture bound before nor in the manager's first
// texture (the checkerboard); with the manager switched off (text/active 0) so does the stone.
TEST_F(DXManagedTextureTest, PatchWithoutTextureDrawsUntextured)
{
    StartManaged();
    auto drawPlain = [&](int texture) {
        DrawOne(3, stone);   // leaves the stone bound
        // A colour that is in neither the stone nor the background shows that the patch was drawn,
        // untextured. It is set back afterwards, since it would tint the stone at the start of the
        // next call.
        rend->SetModulateColour(90 / 255.0f, 160 / 255.0f, 210 / 255.0f, 1.0f);
        const auto px = DrawOne(3, texture);
        rend->SetModulateColour(1.0f, 1.0f, 1.0f, 1.0f);
        // Three points in different parts of the view, so that a patterned texture could not match
        // by chance at a single one.
        for (const auto& p : {std::pair{80, 60}, std::pair{160, 120}, std::pair{240, 180}})
            EXPECT_TRUE(Near(Pixel(px, p.first, p.second), Rgb(90, 160, 210), 2)) << texture;
    };
    drawPlain(-1);
    drawPlain(999);
    gc->config.SetInt("text", "active", 0);
    // The manager reads its switch here, with the textures already loaded; from then on the
    // stone's id has to draw like an unknown one.
    managed.textures.ReadConfig();
    drawPlain(stone);
}

TEST_F(DXSceneTest, WorldSpriteWithMipsAddsItsTexture)
{
    StartScene(0);
    std::vector<uint8_t> chain = SolidImage(64, 64, 0, 200, 100, 255);
    // Fills the smaller levels behind the first one in the same buffer, which SolidImage made
    // large enough. The upload takes all seven levels from it.
    BuildMipChainRGBA(chain.data(), 64, 64, 0);
    const int before = rend->GetTextureMemoryUsed();
    const int id = rend->CreateTexture(chain.data(), 64, 64, 1, 4);
    EXPECT_EQ(rend->GetTextureMemoryUsed() - before, 4 * (4096 + 1024 + 256 + 64 + 16 + 4 + 1));
    BeginView();
    rend->BeginWorldSprites();
    rend->SetTexture(id);
    rend->DrawSprite(GVector{1, 1, 1}, 1.0f, GVector{0, 0, -10}, 2.0f);
    const auto px = ReadBack();
    // Additive over the background; the square reaches 32 pixels from the centre.
    EXPECT_TRUE(Near(Pixel(px, 160, 120), Rgb(20, 240, 160), 2));
    EXPECT_TRUE(Near(Pixel(px, 160 + 28, 120 - 28), Rgb(20, 240, 160), 2));
    // Size 2 at 16 pixels a unit reaches 32 pixels from the centre. A probe at 28 is still inside
    // and one at 36 is outside.
    EXPECT_EQ(Pixel(px, 160 + 36, 120), Rgb(20, 40, 60));
    rend->EndScene();
}

TEST_F(DXTest, ImmediateModeClosesLineLoopsAndRefusesWhatDoesNotFit)
{
    ASSERT_EQ(StartWindowed(), 1);
    rend->Begin2D(1);
    // No texture stages, so the lines take the plain colour set next.
    rend->SetTextureStageCount(0);
    rend->SetColour(0xFFFFFFFF);
    rend->Begin(kPrimLineLoop, 3);
    rend->Vertex3f(10, 10, 0);
    rend->Vertex3f(100, 10, 0);
    rend->Vertex3f(100, 100, 0);
    rend->Vertex3f(5, 5, 0);   // one more than announced: dropped
    rend->End();
    // Refused because of its size. The Vertex3f and End that follow must then do nothing, since
    // callers do not look at a result of Begin.
    rend->Begin(kPrimQuads, 16004);   // too many for one primitive
    rend->Vertex3f(0, 0, 0);
    rend->End();
    const auto px = ReadBack();
    EXPECT_EQ(Pixel(px, 50, 10), Rgb(255, 255, 255));
    EXPECT_EQ(Pixel(px, 100, 50), Rgb(255, 255, 255));
    EXPECT_EQ(Pixel(px, 55, 55), Rgb(255, 255, 255));   // the closing edge back to the start
    // The fourth vertex was at (5, 5). Had it been taken, the loop would run back through (7, 7)
    // on its way to the start.
    EXPECT_EQ(Pixel(px, 7, 7), Rgb(0, 0, 0x4F));
    EXPECT_TRUE(Contains(Warnings(), "does not fit the dynamic buffers"));
    rend->EndScene();
}

TEST_F(DXTest, VertexArraysThatCannotBeMadeAreReportedInABox)
{
    ASSERT_EQ(StartWindowed(), 1);
    std::vector<std::string> boxes;
    // The sink refers to the local list of boxes, so it is removed right after the call and before
    // the list goes out of scope.
    sys::SetMessageBoxSink([&](const sys::MessageBoxRequest& r) {
        boxes.push_back(r.title + ": " + r.text);
        return sys::kIdOk;
    });
    GRendNodeBuffers buffers{-1, nullptr, nullptr};
    int shared = -1;
    EXPECT_EQ(rend->CreateVertexArrays(1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, 0, &buffers, &shared),
              0);
    sys::SetMessageBoxSink(nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Cannot create vertex arrays"});
    // After a failure both handles still say "none", so the caller has nothing to free.
    EXPECT_EQ(buffers.vertexArray, -1);
    EXPECT_EQ(shared, -1);
}

// The same quad in device buffers, drawn through vertex-buffer patches.
class DXMeshTest : public DXSceneTest {
protected:
    // Builds one group with 6 indices and 4 vertices. The null in the normals' place and an
    // optional second set of coordinates decide which elements can be locked later. On success the
    // instance's buffer lands in buffers and the shared one in shared.
    int MakeMesh(GRendNodeBuffers& buffers, int& shared, const float* second = nullptr)
    {
        return rend->CreateVertexArrays(1, 6, 4, groups, indices, positions, nullptr, uv, second, 0,
                                        &buffers, &shared);
    }
    // Leaves the frame open, so the caller can read the centre and must then call EndScene itself.
    void DrawMesh(int kind, int texture, const GRendNodeBuffers& buffers, int shared)
    {
        const int item = BeginView();
        uint8_t description[kRendMaterialDescSize] = {};
        std::memcpy(description + kRendMaterialTextureOffset, &texture, 4);
        std::memcpy(description + kRendMaterialKindOffset, &kind, 4);
        const int m = rend->RegisterMaterial(description);
        const GRendNode node{item, 0, 0};
        rend->QueueVertexBufferPatches(buffers.vertexArray, shared, 1, &m, 1, patchDesc, groups,
                                       node, nullptr);
        DrawQueued();
    }
};

TEST_F(DXMeshTest, OneStreamMeshTakesTheColoursTheWorldWrites)
{
    StartScene(0);
    const int B = Texture(200, 100, 50, 255);
    GRendNodeBuffers buffers{-1, nullptr, nullptr};
    int shared = -1;
    ASSERT_EQ(MakeMesh(buffers, shared), 1);
    EXPECT_EQ(rend->IsVertexArrayValid(&buffers.vertexArray, 0), 1);

    // Position, colour and coordinates in one vertex of 24 bytes.
    void* data = nullptr;
    int stride = 0;
    ASSERT_EQ(rend->LockVertexArray(shared, buffers.vertexArray, 2, 0, 0, &data, &stride), 1);
    // Twelve bytes of position, four of colour and eight of coordinates.
    EXPECT_EQ(stride, 24);
    for (int i = 0; i < 4; ++i) {
        const uint8_t half[4] = {128, 128, 128, 255};
        // Element 2 is the colour, and data points at that of the first vertex. Stepping by the
        // stride leaves the positions and coordinates in between untouched.
        std::memcpy(static_cast<uint8_t*>(data) + i * stride, half, 4);
    }
    EXPECT_EQ(rend->UnlockVertexArray(shared, buffers.vertexArray, 2, &data), 1);
    EXPECT_EQ(data, nullptr);
    // Element 1 would be the normals. The lock fails and also resets the stride, so a loop over it
    // cannot run with the earlier value of 24.
    EXPECT_EQ(rend->LockVertexArray(shared, buffers.vertexArray, 1, 0, 0, &data, &stride), 0);
    EXPECT_EQ(stride, 0);   // no normals in this layout

    DrawMesh(3, B, buffers, shared);
    // The colours are multiplied with the texture: 200 x 128 / 255 is about 100.
    EXPECT_TRUE(Near(Centre(), Rgb(100, 50, 25), 2));
    rend->EndScene();

    rend->FreeVertexArray(&buffers.vertexArray);
    rend->FreeIndexArray(&shared);
    EXPECT_EQ(buffers.vertexArray, -1);
    EXPECT_EQ(shared, -1);
    int none = -1;
    rend->FreeIndexArray(&none);   // nothing to free, nothing said
    EXPECT_EQ(Warnings(), "");
}

TEST_F(DXMeshTest, TwoStreamInstancesShareTheirGeometry)
{
    // Switches to two streams, so each instance has a colour buffer of its own beside one shared
    // geometry buffer. It has to be set before StartScene.
    gc->config.SetInt("rendDX", "singleStream", 0);
    StartScene(0);
    const int B = Texture(200, 100, 50, 255);
    GRendNodeBuffers first{-1, nullptr, nullptr}, second{-1, nullptr, nullptr};
    int shared = -1;
    ASSERT_EQ(MakeMesh(first, shared), 1);
    const int sharedHandle = shared;
    // shared already holds a handle here, which tells the renderer to reuse that geometry instead
    // of making it again.
    ASSERT_EQ(MakeMesh(second, shared), 1);
    EXPECT_EQ(shared, sharedHandle);   // the second instance makes only its colour stream
    EXPECT_NE(first.vertexArray, second.vertexArray);

    // Positions live in the shared buffer, the colours (white to start with) in each instance's.
    void* data = nullptr;
    int stride = 0;
    ASSERT_EQ(rend->LockVertexArray(shared, second.vertexArray, 0, 1, 0, &data, &stride), 1);
    // Position and coordinates, 12 + 8 bytes. The colour, 4 bytes a vertex, has moved to the other
    // stream, where it is locked as element 2.
    EXPECT_EQ(stride, 20);
    rend->UnlockVertexArray(shared, second.vertexArray, 0, &data);
    ASSERT_EQ(rend->LockVertexArray(shared, second.vertexArray, 2, 0, 0, &data, &stride), 1);
    EXPECT_EQ(stride, 4);
    rend->UnlockVertexArray(shared, second.vertexArray, 2, &data);

    DrawMesh(3, B, second, shared);
    // Nothing has written colours to the second instance, so its initial white leaves the texture
    // as it is.
    EXPECT_TRUE(Near(Centre(), Rgb(200, 100, 50), 2));
    rend->EndScene();
}

TEST_F(DXMeshTest, ForcedSecondCoordinatesMakeRoomForThem)
{
    gc->config.SetInt("rendDX", "forceVCTT", 1);
    StartScene(0);
    GRendNodeBuffers buffers{-1, nullptr, nullptr};
    int shared = -1;
    ASSERT_EQ(MakeMesh(buffers, shared), 1);
    void* data = nullptr;
    int stride = 0;
    // Element 4 is the second coordinate pair. MakeMesh passes none here, yet the room for it
    // exists: 12 + 4 + 8 + 8 bytes.
    ASSERT_EQ(rend->LockVertexArray(shared, buffers.vertexArray, 4, 0, 0, &data, &stride), 1);
    EXPECT_EQ(stride, 32);   // position, colour and two coordinate pairs
    rend->UnlockVertexArray(shared, buffers.vertexArray, 4, &data);
}

TEST_F(DXSceneTest, TracksShadowsAndParticlesOfTheBlendedPass)
{
    StartScene(0);
    const int white = Texture(255, 255, 255, 255);
    rend->trackTexture = white;

    // A ribbon of 18 vertices across the view at z = -10 (drawn as strips of 10 and 10), and
    // one of 3 vertices, which is too short to draw.
    std::vector<GVector> ribbon;
    std::vector<float> ribbonUv;
    std::vector<uint8_t> ribbonColours;
    for (int i = 0; i < 9; ++i) {
        // Nine pairs from x = -8 to 8 at y = 1 and -1 cover columns 32 to 288 and rows 104 to 136
        // on screen.
        const float x = -8.0f + 2.0f * i;
        ribbon.push_back(GVector{x, 1, -10});
        ribbon.push_back(GVector{x, -1, -10});
        for (int k = 0; k < 2; ++k) {
            ribbonUv.insert(ribbonUv.end(), {0.5f, 0.5f});
            // Colour bytes run blue, green, red, alpha here, so the third one makes it red.
            ribbonColours.insert(ribbonColours.end(), {0, 0, 255, 255});   // red
        }
    }
    const GVector stub[3] = {{-5, 5, -10}, {5, 5, -10}, {-5, 7, -10}};

    BeginView();
    rend->QueueTrackStrip(0, ribbon.data(), ribbonUv.data(), ribbonColours.data(), 18, 0);
    rend->QueueTrackStrip(1, stub, ribbonUv.data(), ribbonColours.data(), 3, 0);

    // Shadow: a triangle pair at half alpha over the right part of the view.
    const uint16_t shadowGroups[2] = {static_cast<uint16_t>(white), 6};
    const float shadowPositions[18] = {2, -5, -10, 8, -5, -10, 8, -3, -10,
                                       2, -5, -10, 8, -3, -10, 2, -3, -10};
    float shadowColours[24];
    // Each fourth value is an alpha of 0.5. The colour parts are 1, yet the result is darker than
    // the background: the alpha alone decides how much of it stays.
    for (int k = 0; k < 24; ++k) shadowColours[k] = k % 4 == 3 ? 0.5f : 1.0f;
    const float shadowUv[12] = {};
    rend->shadows = GRendShadows{1, shadowGroups, 2, 6, shadowPositions, shadowUv, shadowColours};

    // A style-5 particle left of centre, lit by the view's light factors.
    GRendView view;
    view.camera.R.SetIdentity();
    view.camera.t = GVector{0, 0, 0};
    // Done before the particles are queued, so that their colours take the factors of this view.
    rend->ComputeLightFactors(view);
    uint8_t description[kRendMaterialDescSize] = {};
    std::memcpy(description + kRendMaterialTextureOffset, &white, 4);
    const int particleMaterial = rend->RegisterMaterial(description);
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    rend->QueueParticle(particleMaterial, orange, 5, 1.0f, GVector{-6, 4, -10}, GVector{0, 0, 0},
                        0.0f, 1.0f);
    rend->QueueParticle(particleMaterial, orange, 3, 1.0f, GVector{6, 4, -10}, GVector{0, 0, 0},
                        0.0f, 1.0f);
    uint64_t counted[kProfileSections];
    // The profiler's counts are global and go on from earlier drawing, so the change over this one
    // DrawQueued is what gets checked.
    std::copy(gProfiler.counts, gProfiler.counts + kProfileSections, counted);
    DrawQueued();
    // Each pass and part of a pass counts once in its profiler section (22 to 28).
    for (int section = 22; section <= 28; ++section)
        EXPECT_EQ(gProfiler.counts[section] - counted[section], section == 24 ? 0u : 1u)
            << ProfilerSectionName(section);

    const auto px = ReadBack();
    const uint32_t bg = Rgb(20, 40, 60);
    // The ribbon, on both sides of where its two strips meet (x = 6 units, 96 pixels right).
    for (const int x : {40, 160, 250, 270}) EXPECT_EQ(Pixel(px, x, 120), Rgb(255, 0, 0)) << x;
    EXPECT_EQ(Pixel(px, 160, 120 - 80), bg);   // where the short strip would be
    // The shadow keeps half of what was there.
    EXPECT_TRUE(Near(Pixel(px, 240, 184), Rgb(10, 20, 30), 2));
    // Particles, colour x light factor 0.9: style 5 centred and added, style 3 above its
    // position and blended by its alpha (1 here).
    EXPECT_TRUE(Near(Pixel(px, 64, 56), Rgb(20 + 230, 40 + 115, 60), 3));
    // Style 3 stands on its position instead of being centred on it, so the point itself stays
    // background and the picture appears 24 pixels higher.
    EXPECT_EQ(Pixel(px, 256, 56), bg);
    EXPECT_TRUE(Near(Pixel(px, 256, 56 - 24), Rgb(230, 115, 0), 3));
    rend->EndScene();
}

// A mesh's shared geometry lives among the index arrays and each node's colour stream among the
// vertex arrays: giving back one node's buffers must leave every other mesh and node drawable.
TEST_F(DXMeshTest, MeshNodesGiveTheirBuffersBackToTheirOwnPools)
{
    gc->config.SetInt("rendDX", "singleStream", 0);
    StartScene(0);
    const int B = Texture(200, 100, 50, 255);
    GWorldContext context;
    context.rend = rend.get();
    // The three channels differ, so the final colour shows that the mesh got this ambient and not
    // a default.
    context.mesh.objectAmbient[0] = 1.0f;
    context.mesh.objectAmbient[1] = 0.5f;
    context.mesh.objectAmbient[2] = 0.25f;

    kdata::KMeshDesc quad;
    for (const GVector& p : positions) quad.positions.push_back({p.x, p.y, p.z});
    quad.uv1 = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    quad.patches = {{0, 4, 0, {{2, {0, 1, 2, 0, 2, 3}}}}};
    quad.materialsPerSet = 1;
    quad.materials = {kdata::MeshMaterial("crate")};
    // FlatScene passes ids through, so the renderer's own texture id can stand in the mesh file.
    quad.materials[0].textureId1 = B;
    const std::string path = (dir / "quad.bin").string();
    ASSERT_TRUE(kdata::WriteBytes(path, kdata::MeshPayload(quad)));
    auto load = [&] {
        auto* mesh = new GMesh(&context);
        // This reference is given back by the Release at the end of the test.
        mesh->Retain();
        GFileStream stream;
        stream.Open(path.c_str(), 1);
        EXPECT_EQ(mesh->Load(stream), 1);
        return mesh;
    };
    GMesh* a = load();
    GMesh* b = load();
    {
        // The nodes live in a scope of their own, so they let go of their buffers and meshes
        // before the last references to the meshes are dropped.
        GNode a1(&context), a2(&context), b1(&context);
        a1.SetObject(a);
        a2.SetObject(a);
        b1.SetObject(b);
        // Writes the ambient colours into the nodes' colour buffers, which have to exist from here
        // on; the handles are compared below.
        for (GNode* n : {&a1, &a2, &b1}) n->GetObject()->ApplyAmbient(n);
        auto colourBuffer = [](GNode& n) {
            return static_cast<GMeshRenderData*>(n.FindData(GNodeData::kMeshRender))->colourBuffer;
        };
        ASSERT_GE(colourBuffer(b1), 0);
        // Loading the same file twice gives two meshes with separate geometry, so releasing one
        // must not reach the other.
        ASSERT_NE(a->geometryBuffer, b->geometryBuffer);

        // Frees the colour buffer of a2 together with the geometry of its mesh. The colour buffer
        // of a1 stays, although it belongs to the same mesh.
        a->ReleaseDeviceResources(&a2);
        EXPECT_EQ(colourBuffer(a2), -1);
        EXPECT_EQ(a->geometryBuffer, -1);
        // The check takes the address of a handle, so the values are copied into locals first.
        int a1Buffer = colourBuffer(a1), b1Buffer = colourBuffer(b1);
        EXPECT_EQ(rend->IsVertexArrayValid(&a1Buffer, 0), 1);
        EXPECT_EQ(rend->IsVertexArrayValid(&b1Buffer, 0), 1);

        // The other mesh still draws: its ambient colour (1, 0.5, 0.25) over the texture.
        b1.matrixIndex = static_cast<uint16_t>(BeginView());
        b->BindResources(&b1);
        EXPECT_EQ(b->Draw(nullptr, &b1), 1);
        DrawQueued();
        // Texture times ambient: 200 x 1, 100 x 0.5 and 50 x 0.25, cut to 12.
        EXPECT_TRUE(Near(Centre(), Rgb(200, 50, 12), 2));
        rend->EndScene();
        // A handle given back to the wrong pool would leave a warning, so an empty file confirms
        // the releases above.
        EXPECT_EQ(Warnings(), "");
    }
    a->Release();
    b->Release();
}

} // namespace

#else   // a build without Direct3D

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GLog.h"
#include "render/d3d8/GRendDX.h"
#include "support/TestSupport.h"

// Init and Start both refuse and write the same line, so the file holds it exactly twice. Each
// call reports for itself, and asking whether the renderer is started adds nothing.
TEST(RendDXUnavailable, NeverStartsAndSaysWhy)
{
    LogCloseFiles();
    GClass engine;
    const auto path = testsupport::FreshDir("log") / "warning.txt";
    std::snprintf(gc->warningPath, sizeof gc->warningPath, "%s", path.string().c_str());
    gc->warningEnabled = 1;
    GRendDX rend(nullptr);
    EXPECT_EQ(rend.Init(), 0);
    EXPECT_EQ(rend.Start(nullptr), 0);
    EXPECT_EQ(rend.IsStarted(), 0);
    // Closing the log comes before reading the file, so that both lines are in it.
    LogCloseFiles();
    EXPECT_EQ(testsupport::ReadFile(path), "Direct3D is not available in this build\r\n"
                                           "Direct3D is not available in this build\r\n");
    // The engine is a local that ends with this test, so the global pointer is cleared before it
    // would dangle.
    gc = nullptr;
}

#endif
