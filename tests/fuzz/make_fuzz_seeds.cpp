// Writes the seed corpus of every fuzz target, one folder per target, from the data writers and the
// game's own writers: nothing binary is kept in the repository that a writer can make.
// Usage: make_fuzz_seeds FOLDER
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "gfx2d/GApp.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GLanguage.h"
#include "gfx2d/ArchiveExercise.h"
#include "gfx2d/GKeyframeAnim.h"
#include "kdata/KAIGraphWriter.h"
#include "kdata/KAnimWriter.h"
#include "kdata/KDemoArena.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KEffectWriter.h"
#include "kdata/KFlareWriter.h"
#include "kdata/KLightWriter.h"
#include "kdata/KEmitterWriter.h"
#include "kdata/KMarkerWriter.h"
#include "kdata/KMeshWriter.h"
#include "kdata/KOccluderWriter.h"
#include "kdata/KShadowWriter.h"
#include "kdata/KRaceData.h"
#include "kdata/KTextureCache.h"
#include "kdata/KSoundArchiveWriter.h"
#include "net/NetPacketSamples.h"
#include "net/NetSessionFuzz.h"
#include "race/CDriverDatabase.h"
#include "sim/CCar.h"
#include "support/NetRacePair.h"
#include "render/image/ImageFile.h"

namespace fs = std::filesystem;
using namespace kdata;

namespace {

fs::path g_root;

bool Seed(const std::string& target, const std::string& name, const void* bytes, size_t size)
{
    const fs::path folder = g_root / target;
    fs::create_directories(folder);
    FILE* f = std::fopen((folder / name).string().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
bool Seed(const std::string& target, const std::string& name, const std::string& bytes)
{
    return Seed(target, name, bytes.data(), bytes.size());
}
bool Seed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes)
{
    return Seed(target, name, bytes.data(), bytes.size());
}
std::string ReadAll(const fs::path& path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path.string().c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

bool SetArchives()
{
    return Seed("fuzz_set_archive", "sample.bmb", archiveexercise::SampleArchive().Build()) &&
           Seed("fuzz_set_archive", "every_format.bmb", archiveexercise::EveryFormatArchive().Build());
}

bool SoundArchives()
{
    KSoundArchiveWriter w;
    w.sampleBase = 10;
    w.setBase = 3;
    KSample effect;
    effect.rate = 22050;
    effect.data.assign(300, 0);
    for (size_t i = 0; i < effect.data.size(); ++i) effect.data[i] = static_cast<uint8_t>(i * 13);
    KSample clip = effect;
    clip.bits = 8;
    clip.channels = 2;
    clip.data.resize(99);
    w.samples = {effect, clip};
    w.sets = {{10, 11}, {11, 12}};
    if (!Seed("fuzz_sound_archive", "two_sets.wmw", w.Build())) return false;
    // A set whose first id reads as a negative int, and one that runs past 16 bits.
    w.sets = {{0x80000000u, 0x80000001u}, {0xFFF0u, 0x10008u}};
    return Seed("fuzz_sound_archive", "ids_past_16_bits.wmw", w.Build());
}

// A small picture of every colour the readers deliver, written through the game's own writers,
// then read back as bytes.
bool Images(const fs::path& scratch)
{
    constexpr int kW = 7, kH = 5;
    std::vector<uint8_t> rgb32(kW * kH * 4), rgb24(kW * kH * 3), rgb16(kW * kH * 2), index8(kW * kH);
    uint8_t palette[kImagePaletteBytes];
    for (int i = 0; i < kImagePaletteBytes; ++i) palette[i] = static_cast<uint8_t>(i * 7);
    for (int i = 0; i < kW * kH; ++i) {
        for (int c = 0; c < 4; ++c) rgb32[4 * i + c] = static_cast<uint8_t>(i * 37 + c * 90);
        for (int c = 0; c < 3; ++c) rgb24[3 * i + c] = rgb32[4 * i + c];
        for (int c = 0; c < 2; ++c) rgb16[2 * i + c] = rgb32[4 * i + c];
        index8[i] = static_cast<uint8_t>(i % 3 == 0 ? 5 : i * 11);
    }
    struct Written {
        const char* target;
        const char* name;
        bool tga;
        int bits, outBits;
        bool runLength;
    } written[] = {
        {"fuzz_image_tga", "index8.tga", true, 8, 8, false},   {"fuzz_image_tga", "index8_rle.tga", true, 8, 8, true},
        {"fuzz_image_tga", "rgb24_rle.tga", true, 24, 24, true}, {"fuzz_image_tga", "rgba32.tga", true, 32, 32, false},
        {"fuzz_image_tga", "rgb16.tga", true, 24, 16, false},  {"fuzz_image_bmp", "index8.bmp", false, 8, 8, false},
        {"fuzz_image_bmp", "rgb24.bmp", false, 32, 24, false}, {"fuzz_image_bmp", "rgb32.bmp", false, 32, 32, false},
        {"fuzz_image_bmp", "rgb16.bmp", false, 16, 16, false},
    };
    for (const Written& w : written) {
        const fs::path path = scratch / w.name;
        const std::vector<uint8_t>& source = w.bits == 8 ? index8 : (w.bits == 16 ? rgb16 : (w.bits == 24 ? rgb24 : rgb32));
        const uint8_t* pixels = source.data();
        const int stride = kW * ((w.bits + 7) / 8);
        const int ok = w.tga ? SaveTga(path.string().c_str(), palette, pixels, stride, 0, 0, kW, kH, w.bits, w.outBits,
                                       w.runLength)
                             : SaveBmp(path.string().c_str(), palette, pixels, stride, 0, 0, kW, kH, w.bits, w.outBits);
        if (!ok || !Seed(w.target, w.name, ReadAll(path))) return false;
    }

    // PCX, 8 bits: a 128-byte header, run-length rows, then the 769-byte palette block.
    std::string pcx(128, '\0');
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    pcx[8] = kW - 1;
    pcx[10] = kH - 1;
    pcx[65] = 1;
    pcx[66] = kW + 1;   // bytes per line, even
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW + 1; ++x) {
            const uint8_t v = x < kW ? index8[y * kW + x] : 0;
            if (v >= 0xC0) pcx += static_cast<char>(0xC1);
            pcx += static_cast<char>(v);
        }
    }
    pcx += '\x0C';
    pcx.append(reinterpret_cast<const char*>(palette), 768);
    if (!Seed("fuzz_image_pcx", "index8.pcx", pcx)) return false;

    // JPEG: baseline and progressive, through libjpeg.
    for (bool progressive : {false, true}) {
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* out = nullptr;
        unsigned long outSize = 0;
        jpeg_mem_dest(&info, &out, &outSize);
        info.image_width = 20;
        info.image_height = 12;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        if (progressive) jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
        std::vector<uint8_t> row(20 * 3);
        while (info.next_scanline < info.image_height) {
            for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 9 + info.next_scanline * 20);
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&info, &r, 1);
        }
        jpeg_finish_compress(&info);
        const bool ok = Seed("fuzz_image_jpeg", progressive ? "progressive.jpg" : "baseline.jpg", out, outSize);
        jpeg_destroy_compress(&info);
        std::free(out);
        if (!ok) return false;
    }

    // Film strip: two frames of 4 x 3 pixels, then the big-endian trailer.
    std::string flm;
    for (int i = 0; i < 2 * 4 * 3 * 4; ++i) flm += static_cast<char>(i * 5);
    std::string trailer(36, '\0');
    std::memcpy(trailer.data(), "Rand", 4);
    trailer[13] = 4;
    trailer[15] = 3;
    if (!Seed("fuzz_image_flm", "two_frames.flm", flm + trailer)) return false;

    // Angle map: a 22-byte header with width and height, then one float of degrees per cell.
    std::string vtr(22, '\0');
    vtr[6] = 3;
    vtr[10] = 2;
    for (float degrees : {0.0f, 90.0f, -180.0f, 359.5f, -720.25f, 45.0f}) vtr.append(reinterpret_cast<const char*>(&degrees), 4);
    return Seed("fuzz_image_vtr", "angles.vtr", vtr);
}

bool Configurations(const fs::path& scratch)
{
    GConfig config;
    config.SetStorage(GConfig::kTextFile, (scratch / "seed.qv").string().c_str());
    config.SetString("Path", "Raport", "raport.txt");
    config.SetInt("rend", "width", 640);
    config.SetFloat2("car", "truck", "mass", 1250.5f);
    config.SetFloat3("car", "truck", "wheel", "radius", 0.45f);
    config.SetString("menu", "colorWhite", "255 255 255");
    config.SetString2("lang", "English", "ok", "OK \"quoted\"");
    if (!config.SaveTextFile((scratch / "seed.qv").string().c_str(), 0, -1)) return false;
    if (!config.SaveBinary((scratch / "seed.qvb").string().c_str())) return false;
    return Seed("fuzz_config_text", "seed.qv", ReadAll(scratch / "seed.qv")) &&
           Seed("fuzz_config_text", "comments.qv",
                std::string("#QV v1.0\r\n; a comment\r\n[a]\r\n\"k\" = \"v\" ; after\r\n[a\\b]\r\n\"f\" = \"0.5\"\r\n")) &&
           Seed("fuzz_config_binary", "seed.qvb", ReadAll(scratch / "seed.qvb"));
}

bool Language(const fs::path& scratch)
{
    GApp app;
    const fs::path folder = scratch / "Language";
    fs::create_directories(folder);
    std::snprintf(app.dataFiles.languageFolder, sizeof app.dataFiles.languageFolder, "%s", (folder.string() + "/").c_str());
    GLanguage language;
    if (!language.WriteLng(&app)) return false;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string image = ReadAll(entry.path());
        // The target scrambles what it is given, so the fuzzer works on the clear image.
        GLanguage::Scramble(reinterpret_cast<unsigned char*>(image.data()), image.size());
        if (!Seed("fuzz_language", "english.lng", image)) return false;
    }
    return true;
}

bool Texts()
{
    const char* lines[] = {
        "-def DATA=c:\\game\\data -reg \"$(start)\\levels\\a b\" -opt 5",
        "KESTRUNDO.EXE -DEF A=$(B) -DEF B=$(A) $(A)\\X -width 800 -name \"x\"",
        "-race -level 2 -car truck -laps 3 -def D=$(DATA)$(start)",
    };
    for (size_t i = 0; i < std::size(lines); ++i)
        if (!Seed("fuzz_command_line", "line" + std::to_string(i), lines[i])) return false;
    const char* markup[] = {
        "aaa bbb /b(color,red)ccc/e(color) dd~ee\nnext /b(allign,justified)a b c d e f g/e(allign)",
        "/b(font,Mono)x/e(font) /b(underline,1,2)under/e(underline) /b(back_color,yellow,255)bg/e(back_color)",
        "/b(line_sp,3)/b(par_sp,5)/b(font_spacing,2)ab\ncd/e(font_spacing)/e(par_sp)/e(line_sp) \\begin(rgb,1,2,3)z\\end(rgb)",
    };
    for (size_t i = 0; i < std::size(markup); ++i)
        if (!Seed("fuzz_rich_text", "markup" + std::to_string(i), markup[i])) return false;
    return true;
}

bool States()
{
    GKeyframeAnim anim;
    anim.SetKeyframes(3, 2.0f, 2, 1);
    anim.Keyframe(1).angle = 1.5f;
    anim.Keyframe(1).time = 0.5f;
    anim.Keyframe(2).scaleX = 3.0f;
    anim.Keyframe(2).time = 2.0f;
    anim.Keyframe(2).blinkRate = 4.0f;
    anim.Advance(0.7f);
    std::vector<uint8_t> state(anim.GetStateSize());
    uint8_t* cursor = state.data();
    anim.SaveState(cursor);
    if (!Seed("fuzz_keyframe_state", "three_keys", state)) return false;

    // Stream operations: opcode bytes with their arguments (see fuzz_stream.cpp).
    const uint8_t ops[] = {0, 200, 3, 1, 0, 2, 50, 0, 1, 3, 1, 4, 9, 0, 2, 7, 1, 0, 3, 20, 2, 0, 1};
    return Seed("fuzz_stream", "ops", ops, sizeof ops);
}

// One datagram of every message some computer sends, as the client and as the server would
// receive it (the target's first byte picks the role).
bool NetPackets()
{
    bool ok = true;
    for (const netsamples::Sample& sample : netsamples::All()) {
        for (uint8_t role : {0, 1}) {
            std::vector<uint8_t> bytes{role};
            bytes.insert(bytes.end(), sample.bytes.begin(), sample.bytes.end());
            ok = ok && Seed("fuzz_net_packets", std::to_string(sample.id) + "-" + std::to_string(role), bytes);
        }
    }
    // The session target: each message once at each socket, from the peer with its id.
    for (const netsamples::Sample& sample : netsamples::All()) {
        if (sample.bytes.size() > 255) continue;
        std::vector<uint8_t> bytes;
        for (uint8_t socket = 0; socket < 4; ++socket) {
            bytes.push_back(static_cast<uint8_t>(socket | 4 | 8));
            bytes.push_back(static_cast<uint8_t>(sample.bytes.size()));
            bytes.insert(bytes.end(), sample.bytes.begin(), sample.bytes.end());
        }
        ok = ok && Seed("fuzz_net_session", std::to_string(sample.id), bytes);
    }
    for (const netfuzz::Found& found : netfuzz::FoundInputs()) ok = ok && Seed("fuzz_net_session", found.name, found.bytes);
    // The race states target: the server's states of the trucks and of the moving objects.
    for (const netsamples::Sample& sample : netsamples::All())
        if (sample.id == P_A_SERVER_POSITION || sample.id == P_A_SERVER_NODE_POSITION)
            ok = ok && Seed("fuzz_net_race_state", std::to_string(sample.id), sample.bytes);
    // The applied race states: the same, and states that name the trucks of the fuzz targets' race
    // (each computer's player 0), one of them rescued and told of its place.
    for (const netsamples::Sample& sample : netsamples::All())
        if (sample.id == P_A_SERVER_POSITION || sample.id == P_A_SERVER_NODE_POSITION)
            ok = ok && Seed("fuzz_net_race_apply", std::to_string(sample.id), sample.bytes);
    GNetMessage m;
    GNetRaceState state = netsamples::RaceState();
    for (size_t k = 0; k < state.trucks.size(); ++k) {
        state.trucks[k].owner = k == 0 ? testsupport::NetRacePair::kServerId : testsupport::NetRacePair::kClientId;
        state.trucks[k].index = 0;
    }
    GNetBuild(m, testsupport::NetRacePair::kServerId, state);
    ok = ok && Seed("fuzz_net_race_apply", "race-trucks", netsamples::Take(m));
    for (GNetTruckState& t : state.trucks) {
        t.rescuing = 0;
        t.notices.clear();
        t.raceState = 2;
    }
    GNetBuild(m, testsupport::NetRacePair::kServerId, state);
    ok = ok && Seed("fuzz_net_race_apply", "race-trucks-driving", netsamples::Take(m));
    // A client's keys: the payload after the packet's header, its player's controls held, wild
    // and none.
    struct Keys {
        const char* name;
        float axes[3];
        int button;
    };
    const Keys keys[] = {{"keys-driving", {0.25f, 1.0f, 0.0f}, kCtlAccelerate},
                         {"keys-wild", {1e30f, -7.0f, 3.5f}, kCtlGearUp},
                         {"keys-none", {0.0f, 0.0f, 0.0f}, -1}};
    for (const Keys& k : keys) {
        GNetClientKeys packet;
        packet.tick = 100;
        GNetClientKeys::Snapshot snapshot;
        CarControls controls;
        for (int a = 0; a < 3; ++a) controls.axis[a] = k.axes[a];
        if (k.button >= 0) controls.button[k.button] = 1;
        controls.Write(snapshot.controls);
        packet.snapshots.push_back(snapshot);
        GNetBuild(m, testsupport::NetRacePair::kClientId, packet);
        const std::vector<uint8_t> bytes = netsamples::Take(m);
        ok = ok && Seed("fuzz_net_client_keys", k.name,
                        std::vector<uint8_t>(bytes.begin() + GNetMessage::kMinPacketSize, bytes.end()));
    }
    return ok;
}

// A driver database with one level's results and two drivers, as the writers make it.
bool DriverDatabase()
{
    DriverFileDesc file;
    file.levelKey = "demo";
    file.variantKey = "day";
    file.results.push_back(RankedResults("demo", {}));
    file.drivers.push_back(DriverDesc{"Player 1", 21, 0, 1, 0, 0, "demo"});
    file.drivers.push_back(DriverDesc{"Player 2", 22, 1, 0, 1, 1, "demo"});
    bool ok = Seed("fuzz_driver_database", "dat.dat", DriverFileBytes(file));
    // Rows of players of other computers, met in network races, under ids of their own: one
    // named like a local driver.
    file.results[0].tables[0][0] = {"Player 1", kFirstNetworkDriverId, 1765000000, 55.5f, 0};
    file.results[0].tables[0][1] = {"Visitor", kFirstNetworkDriverId + 1, 1765000000, 57.25f, 0};
    file.results[0].tables[1][0] = {"Visitor", kFirstNetworkDriverId + 1, 1765000000, 200.0f, 9};
    return ok && Seed("fuzz_driver_database", "dat_network.dat", DriverFileBytes(file));
}

// Navigation graphs: a driven triangle in the current format, the same in the old one, and one
// with a node no link leaves.
bool AIGraphs()
{
    KAIGraphDesc desc;
    desc.nodes.resize(3);
    desc.nodes[0].flags = 1;
    desc.nodes[0].position = {0, 0, 0};
    desc.nodes[0].links = {{1, 30.0f, 24.0f, 0.2f, 3, 4}, {2, 40.0f, 0.0f, 0.0f, 0, 0}};
    desc.nodes[1].flags = 2;
    desc.nodes[1].rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    desc.nodes[1].position = {30, 0, 1};
    desc.nodes[1].links = {{2, 50.0f, 10.0f, 0.0f, 1, 1}, {0, 30.0f, 8.0f, 0.1f, 1, 2}};
    desc.nodes[2].position = {0, 40, 2};
    desc.nodes[2].links = {{0, 40.0f, 9.0f, 0.0f, 1, 1}};
    bool ok = Seed("fuzz_ai_graph", "triangle.ai", AIGraphFile(desc));
    KAIGraphDesc old = desc;
    old.format = 0;
    ok = ok && Seed("fuzz_ai_graph", "old.ai", AIGraphFile(old));
    desc.nodes[2].links.clear();
    return ok && Seed("fuzz_ai_graph", "dead_end.ai", AIGraphFile(desc));
}

// A packed primitive stream: the patch count, then one patch of two primitives (3 and 4 indices)
// from word 0 with first vertex 100, then its eleven words.
bool Strips()
{
    const uint16_t patch[6] = {0, 2, 7, 100, 99, 5};
    const uint16_t words[11] = {3, 3, 5, 1, 2, 4, 4, 0, 9, 3, 6};
    std::vector<uint8_t> bytes{1, 0};
    for (uint16_t w : patch) bytes.insert(bytes.end(), {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)});
    for (uint16_t w : words) bytes.insert(bytes.end(), {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8)});
    return Seed("fuzz_strips", "one-patch", bytes);
}

// An animation file of one animation whose track holds a key tree of a parent and a child.
bool Animations()
{
    KAnimKeysDesc child;
    child.name = "wheel";
    child.rotation = {{0.0f, 0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.7071f, 0.0f, 0.7071f}};
    KAnimKeysDesc root;
    root.name = "body";
    root.position = {{0.0f, 0.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 0.0f, 3.0f}};
    root.scale = {{0.0f, 1.0f, 1.0f, 1.0f}};
    root.children.push_back(child);
    KAnimTrackDesc track;
    track.name = "drive";
    track.keys.push_back(root);
    KAnimationDesc animation;
    animation.name = "demo";
    animation.tracks.push_back(track);
    KAnimFileDesc file;
    file.animations.push_back(animation);
    return Seed("fuzz_anim", "one-animation", AnimFileBytes(file));
}

// A texture cache of a 2 x 2 colour texture and a 1 x 1 texture with alpha.
bool TextureCache()
{
    const CachedTextureDesc rgb{"ab", 3, 2, 2, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}};
    const CachedTextureDesc rgba{"cd", 4, 1, 1, 6, {10, 20, 30, 128}, {}};
    if (!Seed("fuzz_texture_cache", "db.gtx", BuildTextureCache({rgb, rgba}))) return false;
    // Levels that decode, under the names the target asks for: JPEG colour and grey, deflate with
    // alpha.
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 / 5);
    CachedTextureDesc jpeg{"ab", 3, 16, 16, 5, std::vector<uint8_t>(pixels.begin(), pixels.begin() + 16 * 16 * 3), {}};
    jpeg.coding = kCacheJpeg;
    CachedTextureDesc grey{"a0000", 1, 16, 16, 5, std::vector<uint8_t>(pixels.begin(), pixels.begin() + 16 * 16), {}};
    grey.coding = kCacheJpeg;
    CachedTextureDesc packed{"a0001", 4, 16, 16, 5, pixels, {}};
    packed.coding = kCacheDeflate;
    if (!Seed("fuzz_texture_cache", "coded.gtx", BuildTextureCache({jpeg, grey, packed}))) return false;
    // Two entries sharing a level record: the target's folder has a newer image of "ab", so a pass
    // would replace it (the cache check must refuse the file first). With bytes after the tables,
    // which a stopped pass leaves and a reader takes as dead space.
    std::vector<uint8_t> overlap = BuildTextureCache({rgb, CachedTextureDesc{"k2", 3, 2, 2, 5, rgb.level0, {}}});
    SetCacheField(overlap, CacheField(overlap, 32) + 24 + 20, 1);
    overlap.insert(overlap.end(), 16, 0xEE);
    if (!Seed("fuzz_texture_cache", "overlap.gtx", overlap)) return false;
    std::vector<uint8_t> deadSpace = BuildTextureCache({rgb, rgba});
    deadSpace.insert(deadSpace.end(), 40, 0);
    return Seed("fuzz_texture_cache", "dead_space.gtx", deadSpace);
}

// One record of each marker type, after the byte that picks the type (see fuzz_markers).
bool Markers()
{
    auto picked = [](uint8_t type, std::vector<uint8_t> payload) {
        payload.insert(payload.begin(), type);
        return payload;
    };
    KSoundMarkerDesc sound;
    sound.innerRadius = 3.0f;
    sound.outerRadius = 12.0f;
    return Seed("fuzz_markers", "box-volume", picked(0, BoxVolumePayload({{10.0f, 20.0f, 5.0f}, 2.0f}))) &&
           Seed("fuzz_markers", "sound-marker", picked(1, SoundMarkerPayload(sound))) &&
           Seed("fuzz_markers", "data-marker", picked(2, DataMarkerPayload())) &&
           Seed("fuzz_markers", "checkpoint-box",
                picked(3, CheckpointPayload({0, 1, "start", 1, 10.0f, {3.0f, 4.0f, 12.0f}, ""}))) &&
           Seed("fuzz_markers", "checkpoint-sphere", picked(3, CheckpointPayload({7, 0, "", 2, 6.0f, {}, ""})));
}

// The demo's library and level, a library whose entry has levels of detail and prefix chunks, and
// a level with a helper below another.
bool WorldFiles()
{
    KObjectLibrary library;
    KLibraryEntry entry;
    entry.slots = {{BodyParamsChunk(3), ShadowModelChunk(0, 12), BytesChunk(32, BoxVolumePayload({}))},
                   {AnimChunk(2, 1.0f, 2.0f, 0.0f, 0.0f), BytesChunk(42, SoundMarkerPayload({}))},
                   {NoObjectChunk()}};
    KLibraryNode root;
    root.name = "lod";
    root.flags = 0x2 | 0x40;
    root.levels = {{1, 0.0f, 40.0f}, {2, 40.0f, 100.0f}};
    KLibraryNode a;
    a.name = "a";
    a.slot = 0;
    KLibraryNode b = a;
    b.name = "b";
    b.slot = 1;
    KLibraryNode c = a;
    c.name = "c";
    c.slot = 2;
    c.parent = 0;
    entry.nodes = {root, a, b, c};
    library.entries.push_back(entry);
    // Trigger zones of both shapes, and a quad with a window that has a window of its own.
    KObjectLibrary zones;
    KTriggerZoneDesc sphere;
    sphere.box = false;
    sphere.radius = 3.0f;
    sphere.entries = {{0, 0.0f, {0.0f, 1.0f}, 0.0f, "barrier", "gate"}, {2, 0.5f, {0.0f, 1.0f}, 1.0f, "", "*"}};
    KTriggerZoneDesc boxZone;
    boxZone.entries = {{1, 1.0f, {0.0f, 1.0f}, 0.5f, std::string(32, 'a'), std::string(32, 'b')}};
    zones.entries.push_back(SingleObjectEntry("sphere zone", {BytesChunk(36, TriggerZonePayload(sphere))}));
    zones.entries.push_back(SingleObjectEntry("box zone", {BytesChunk(36, TriggerZonePayload(boxZone))}));
    KLibraryEntry windows;
    for (float s : {4.0f, 2.0f, 1.0f})
        windows.slots.push_back({BytesChunk(15, QuadOccluderPayload({{{-s, 0.0f, -s}, {s, 0.0f, -s}, {s, 0.0f, s}, {-s, 0.0f, s}}}))});
    for (int i = 0; i < 3; ++i) {
        KLibraryNode n;
        n.name = i == 0 ? "windows" : "pane" + std::to_string(i);
        n.slot = i;
        n.parent = i - 1;
        windows.nodes.push_back(n);
    }
    zones.entries.push_back(windows);
    // Records that hang nowhere in the tree (parent -1 past the root), one with an object of
    // its own and a child, one sharing the root's: dropped, each object freed once.
    KObjectLibrary loose;
    KLibraryEntry rooted = SingleObjectEntry("rooted", {BytesChunk(32, BoxVolumePayload({}))});
    rooted.slots.push_back({BytesChunk(42, SoundMarkerPayload({}))});
    KLibraryNode alone;
    alone.name = "alone";
    alone.slot = 1;
    KLibraryNode below = alone;
    below.name = "below";
    below.parent = 1;
    KLibraryNode sharing = alone;
    sharing.name = "sharing";
    sharing.slot = 0;
    rooted.nodes.push_back(alone);
    rooted.nodes.push_back(below);
    rooted.nodes.push_back(sharing);
    loose.entries.push_back(rooted);
    KLevel nested = DemoLevel();
    nested.helpers[1].parent = 0;
    KLevel empty;
    empty.version = 200;
    return Seed("fuzz_object_library", "demo.g", BuildObjectLibrary(DemoObjectLibrary())) &&
           Seed("fuzz_object_library", "lod.g", BuildObjectLibrary(library)) &&
           Seed("fuzz_object_library", "zones.g", BuildObjectLibrary(zones)) &&
           Seed("fuzz_object_library", "loose.g", BuildObjectLibrary(loose)) &&
           Seed("fuzz_object_library", "quarry.g", BuildObjectLibrary(DemoArenaLibrary())) &&
           Seed("fuzz_level", "demo.hi", BuildLevel(DemoLevel())) &&
           Seed("fuzz_level", "quarry.hi", BuildLevel(DemoArenaLevel())) &&
           Seed("fuzz_level", "nested.hi", BuildLevel(nested)) && Seed("fuzz_level", "empty.hi", BuildLevel(empty));
}

// Mesh records after the byte that picks the renderer's colour format and environment setting
// (see fuzz_mesh): the demo scene with its collision tree, a patched terrain with part trees and a
// deep collision tree, and one with every optional array.
bool Meshes()
{
    auto picked = [](uint8_t mode, std::vector<uint8_t> payload) {
        payload.insert(payload.begin(), mode);
        return payload;
    };
    KMeshDesc full = DemoGroundAndBox(8.0f, 2.0f);
    full.colours.assign(full.positions.size(), {10, 20, 30});
    full.uv2.assign(full.positions.size(), {0.5f, 0.5f});
    full.setCount = 2;
    full.materials.push_back(MeshMaterial("shiny", 0));
    full.materials.push_back(MeshMaterial("paint", 27, "dents"));
    full.materials[0].materialFlags = 0x100;
    full.extraFlags = 0x40;
    const KMeshDesc terrain = PatchedTerrain(8, 2.0f, 2, [](float x, float y) { return 0.1f * x * y; });
    return Seed("fuzz_mesh", "ground-and-box", picked(0, MeshPayload(DemoGroundAndBox()))) &&
           Seed("fuzz_mesh", "patched-terrain", picked(1, MeshPayload(terrain))) &&
           Seed("fuzz_mesh", "every-array", picked(3, MeshPayload(full)));
}

// Emitter records after the byte that picks the class (see fuzz_emitters): a base record of each
// kind and placed emitters of smoke, fire and stones.
bool Emitters()
{
    bool ok = true;
    for (int kind = 0; kind <= 4; ++kind) {
        KEmitterDesc desc;
        desc.kind = kind;
        desc.spread = 2.0f;
        desc.baseVelocity = {0.0f, 0.0f, 2.0f};
        std::vector<uint8_t> bytes = EmitterPayload(desc);
        bytes.insert(bytes.begin(), 0);
        ok = ok && Seed("fuzz_emitters", "base-kind" + std::to_string(kind), bytes);
    }
    for (int kind : {0, 1, 3}) {
        KEmitterDesc desc;
        desc.kind = kind;
        desc.spread = 1.0f;
        KParticleBlockDesc block;
        block.values[9] = 40.0f;   // INTENSITY
        std::vector<uint8_t> bytes = PlacedEmitterPayload(desc, block);
        bytes.insert(bytes.begin(), 1);
        ok = ok && Seed("fuzz_emitters", "placed-kind" + std::to_string(kind), bytes);
    }
    return ok;
}

// Shadow models for fuzz_shadow: two length bytes, the chunk payload, then the strip's TGA file;
// the demo's models, one with a damaged strip height.
bool Shadows(const fs::path& scratch)
{
    bool ok = true;
    std::vector<KShadowModelDesc> models = DemoShadowModels();
    for (KShadowModelDesc& d : models) d.frameSize = 8;
    for (size_t i = 0; i < models.size() && ok; ++i) {
        KShadowStrip strip = DrawShadowStrip(models[i]);
        const std::vector<uint8_t> payload = ShadowModelPayload(models[i], strip);
        if (i == 2) strip.frames -= 1;
        const std::string path = WriteShadowStrip(scratch.string(), "strip", strip);
        std::string bytes{static_cast<char>(payload.size() & 0xFF), static_cast<char>(payload.size() >> 8)};
        bytes.append(payload.begin(), payload.end());
        bytes += ReadAll(path);
        ok = !path.empty() && Seed("fuzz_shadow", models[i].name, bytes);
    }
    return ok;
}

// Strip effect records after the byte that picks the type (see fuzz_effects): rings and trails
// of a few sizes, one trail with an unterminated 32-byte name, and the ribbon and flag records.
bool Effects()
{
    auto picked = [](uint8_t type, std::vector<uint8_t> bytes) {
        bytes.insert(bytes.begin(), type);
        return bytes;
    };
    KShockRingDesc ring;
    KShockRingDesc bigRing;
    bigRing.segments = 200;
    bigRing.texture.clear();
    KTrailDesc trail;
    KTrailDesc longTrail;
    longTrail.points = 64;
    longTrail.lifetime = 3.0f;
    longTrail.texture = std::string(32, 't');
    return Seed("fuzz_effects", "ring", picked(0, ShockRingPayload(ring))) &&
           Seed("fuzz_effects", "ring-unnamed", picked(0, ShockRingPayload(bigRing))) &&
           Seed("fuzz_effects", "trail", picked(1, TrailPayload(trail))) &&
           Seed("fuzz_effects", "trail-long", picked(1, TrailPayload(longTrail))) &&
           Seed("fuzz_effects", "ribbon", picked(2, RibbonPayload())) &&
           Seed("fuzz_effects", "flag", picked(3, FlagPayload()));
}

} // namespace

// One payload of each light object after the byte that picks its type (see fuzz_light_objects),
// and light caches, valid and damaged, for the small level of fuzz_light_cache.
bool Lights()
{
    auto picked = [](uint8_t type, std::vector<uint8_t> payload) {
        payload.insert(payload.begin(), type);
        return payload;
    };
    KLampDesc lamp = LampBeam(0.5f, 0.5f, 2.0f, 2.0f, 6.0f);
    lamp.lampFlags = 0x700;
    KLightSourceDesc listed;
    listed.params.flags = 2 | 0x20;
    listed.params.inner = 0.3f;
    listed.params.outer = 0.6f;
    listed.names = {"wall", "roof"};
    KBeamLightDesc beam;
    beam.light.flags = 3 | 0x8;
    beam.light.outer = 4.0f;
    bool ok = Seed("fuzz_light_objects", "light", picked(0, LightPayload({}))) &&
              Seed("fuzz_light_objects", "lamp", picked(1, LampPayload(lamp))) &&
              Seed("fuzz_light_objects", "light-source", picked(2, LightSourcePayload({}))) &&
              Seed("fuzz_light_objects", "light-source-names", picked(2, LightSourcePayload(listed))) &&
              Seed("fuzz_light_objects", "beam-light", picked(3, BeamLightPayload(beam)));

    // Bright points (see fuzz_flare_lights): fading light, point light, billboard light.
    KFadingLightDesc fading;
    fading.flareFlags = 6 | 0x100;
    KPointLightDesc point;
    point.pointFlags = 0x400;
    ok = ok && Seed("fuzz_flare_lights", "fading", picked(0, FadingLightPayload(fading))) &&
         Seed("fuzz_flare_lights", "point", picked(1, PointLightPayload(point))) &&
         Seed("fuzz_flare_lights", "billboard", picked(2, BillboardLightPayload()));

    KLightCacheDesc cache;
    KLightParamsDesc params;
    params.far = 50.0f;
    params.invRange = 1.0f / 50.0f;
    cache.lights.push_back({LightParamsBytes(params), {0.0f, 0.0f, 0.0f}});
    cache.lights.push_back({LightParamsBytes(params), {0.0f, 1.0f, 0.0f}});
    cache.meshes.push_back({"wall", {0.0f, 0.0f, 0.0f}, 0, {1, 2}});
    cache.meshes.push_back({"floor", {-1.0f, 0.0f, 0.0f}, 0, {3, 4, 5}});
    cache.meshes.push_back({"post", {-2.0f, 1.0f, 0.0f}, 1, {}});
    cache.packed.push_back({"floor", {1.0f, 0.0f, 0.0f}, std::vector<uint8_t>(9, 7)});
    ok = ok && Seed("fuzz_light_cache", "valid", LightCacheFile(cache)) &&
         Seed("fuzz_light_cache", "empty", LightCacheFile({}));
    const std::pair<const char*, KCacheDamage> damaged[] = {
        {"cut-header", KCacheDamage::kCutInHeader}, {"cut-records", KCacheDamage::kCutInRecords},
        {"cut-data", KCacheDamage::kCutInData},     {"cut-packed", KCacheDamage::kCutInPacked},
        {"huge-counts", KCacheDamage::kHugeCounts}, {"bad-mesh-record", KCacheDamage::kBadMeshRecord},
    };
    for (const auto& [name, damage] : damaged) ok = ok && Seed("fuzz_light_cache", name, DamagedLightCache(cache, damage));
    return ok;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 2;
    }
    g_root = argv[1];
    const fs::path scratch = g_root / "scratch";
    fs::create_directories(scratch);
    GClass engine;   // the configuration and language stores live in it
    const bool ok = SetArchives() && SoundArchives() && Images(scratch) && Configurations(scratch) && Language(scratch) &&
                    Texts() && States() &&
                    NetPackets() && DriverDatabase() && AIGraphs() && Strips() && Animations() && TextureCache() &&
                    Markers() && WorldFiles() && Meshes() && Lights() && Emitters() &&
                    Effects() && Shadows(scratch);
    fs::remove_all(scratch);
    if (!ok) std::fprintf(stderr, "make_fuzz_seeds: a seed could not be written under %s\n", argv[1]);
    return ok ? 0 : 1;
}
