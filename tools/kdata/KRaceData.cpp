/*
 * Turns descriptions built in code into two kinds of output: sections of a configuration, and the
 * bytes of a driver database file. The configuration writers open a section by key, then put texts
 * and integers through the config's shared value buffer and floats through SetFloatAt. The driver
 * file is built whole in a string by small append helpers, so the order of the calls is the file's
 * layout, and only then written to disk.
 */
#include "kdata/KRaceData.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/GConfig.h"

namespace kdata {

namespace {

void WriteValues(GConfigBase& config, GConfigHandle h, const ParamValues& values)
{
    for (const auto& [key, value] : values) config.SetFloatAt(h, key.c_str(), value);
}

// Formats into config.value, which WriteValue then stores under the key, so whatever the buffer
// held before is lost. Text longer than the buffer is cut to fit with its zero.
void SetText(GConfigBase& config, GConfigHandle h, const char* key, const std::string& text)
{
    std::snprintf(config.value, sizeof config.value, "%s", text.c_str());
    config.WriteValue(h, key);
}

void SetNumber(GConfigBase& config, GConfigHandle h, const char* key, int v)
{
    SetText(config, h, key, std::to_string(v));
}

// Lowest byte first whatever the host's byte order: 0x21112493 goes out as 93 24 11 21.
void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutFloat(std::string& out, float f)
{
    // Copies the bit pattern instead of converting the value: 60.0f is 0x42700000 and goes out as
    // 00 00 70 42.
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

// int16 length with the zero, then the text and its zero.
void PutText(std::string& out, const std::string& s)
{
    // The count includes the zero, so "cpu0" gives 5 and an empty string gives 1. It must fit in
    // the 16 bits written.
    const size_t n = s.size() + 1;
    out.push_back(static_cast<char>(n & 0xFF));
    out.push_back(static_cast<char>((n >> 8) & 0xFF));
    out += s;
    out.push_back('\0');
}

} // namespace

void WriteTruck(GConfigBase& config, const TruckDesc& truck)
{
    GConfigHandle h = config.Open("car", truck.key.c_str());
    SetText(config, h, "name", truck.name);
    if (!truck.desc.empty()) SetText(config, h, "desc", truck.desc);
    SetText(config, h, "file", truck.file.empty() ? truck.key : truck.file);
    SetNumber(config, h, "SND", truck.snd);
    SetNumber(config, h, "SND_TYPE", truck.sndType);
    SetNumber(config, h, "WHEELS_TYPE", truck.wheelsType);
    WriteValues(config, h, truck.params);
    for (const TruckVariantDesc& v : truck.variants) {
        // Truck variants sit one level deeper than level variants, under car/<key>/var/<variant>.
        GConfigHandle vh = config.OpenSubsection(config.OpenSubsection(h, "var"), v.key.c_str());
        SetText(config, vh, "name", v.name);
        SetNumber(config, vh, "varId", v.varId);
    }
}

void WriteLevel(GConfigBase& config, const LevelDesc& level)
{
    static const char* const kQualities[3] = {"low", "normal", "high"};
    GConfigHandle h = config.Open("level", level.key.c_str());
    SetText(config, h, "name", level.name);
    if (!level.desc.empty()) SetText(config, h, "desc", level.desc);
    SetNumber(config, h, "crashDash", level.crashDash);
    if (!level.checkDesc.empty()) SetText(config, h, "checkDesc", level.checkDesc);
    WriteValues(config, h, level.params);
    for (const LevelVariantDesc& v : level.variants) {
        GConfigHandle vh = config.OpenSubsection(h, v.key.c_str());
        SetText(config, vh, "name", v.name);
        SetText(config, vh, "file", v.file);
        SetNumber(config, vh, "pixId", v.pixId);
        WriteValues(config, vh, v.params);
        // The index in qualityParams picks the subsection name, so both must keep the same order.
        // An empty set opens no subsection.
        for (int q = 0; q < 3; ++q)
            if (!v.qualityParams[q].empty())
                WriteValues(config, config.OpenSubsection(vh, kQualities[q]), v.qualityParams[q]);
    }
}

void WriteGroundMaterial(GConfigBase& config, const GroundMaterialDesc& material)
{
    static const char* const kBlocks[3] = {"smoke", "stone", "spark"};
    GConfigHandle h = config.Open("material", material.name.c_str());
    WriteValues(config, h, material.wheel);
    for (int b = 0; b < 3; ++b)
        if (!material.particles[b].empty())
            WriteValues(config, config.OpenSubsection(h, kBlocks[b]), material.particles[b]);
}

LevelResultsDesc RankedResults(const std::string& levelKey, const std::vector<std::string>& computerNames)
{
    LevelResultsDesc r;
    r.levelKey = levelKey;
    for (auto& table : r.tables)
        for (int row = 0; row < 21; ++row) {
            table[row].name = row < static_cast<int>(computerNames.size()) ? computerNames[row] : "cpu" + std::to_string(row);
            // Rows 0 to 19 get drivers 0 to 19 and times 60 to 79. The last row, 20, repeats
            // driver 19 with time -1.
            table[row].driverId = row < 20 ? row : 19;
            table[row].time = row < 20 ? 60.0f + static_cast<float>(row) : -1.0f;
        }
    return r;
}

std::string DriverFileBytes(const DriverFileDesc& file)
{
    std::string out;
    Put32(out, 0x21112493u);
    // No count precedes these words, so the array's size is part of the format.
    for (int32_t v : file.header) Put32(out, static_cast<uint32_t>(v));
    PutText(out, file.levelKey);
    PutText(out, file.variantKey);
    Put32(out, static_cast<uint32_t>(file.results.size()));
    for (const LevelResultsDesc& lr : file.results) {
        PutText(out, lr.levelKey);
        Put32(out, 0);
        for (const auto& table : lr.tables)
            for (const ResultRowDesc& row : table) {
                PutText(out, row.name);
                Put32(out, static_cast<uint32_t>(row.driverId));
                Put32(out, static_cast<uint32_t>(row.date));
                PutFloat(out, row.time);
                Put32(out, static_cast<uint32_t>(row.score));
            }
    }
    // Exactly 21 entries go out, also without a count: missing names become "cpu<i>" and names
    // past the 21st are dropped.
    for (int i = 0; i < 21; ++i) {
        PutText(out, i < static_cast<int>(file.computerNames.size()) ? file.computerNames[i] : "cpu" + std::to_string(i));
        Put32(out, static_cast<uint32_t>(i));
        Put32(out, 0);
        Put32(out, 0);
    }
    Put32(out, static_cast<uint32_t>(file.drivers.size()));
    for (const DriverDesc& d : file.drivers) {
        Put32(out, 0x0F132576u);
        PutText(out, d.name);
        for (int k = 0; k < 3; ++k) Put32(out, 0);
        // The braces fix the order in the file, which differs from the struct's: the controller
        // kind follows the car key.
        for (int32_t v : {d.id, d.camera, d.gears, d.steering4x4}) Put32(out, static_cast<uint32_t>(v));
        PutText(out, d.carKey);
        Put32(out, static_cast<uint32_t>(d.controllerKind));
    }
    return out;
}

bool WriteDriverFile(const std::string& path, const DriverFileDesc& file, std::string* error)
{
    std::ofstream out(path, std::ios::binary);
    const std::string bytes = DriverFileBytes(file);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also shows here, since write does nothing on a stream already in a failed
    // state.
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace kdata
