#include "kdata/KDemoDrivers.h"

#include <filesystem>
#include <system_error>

#include "race/CDriverDatabase.h"
#include "race/CLevelList.h"

namespace kdata {

namespace {

constexpr int kCircuitRows = 14;
constexpr int kDizozRows = 6;
constexpr int32_t kDemoDate = 1765000000;   // a fixed date, so the file is the same on every run

} // namespace

bool WriteDemoDriverFile(const std::string& folder, const char* levelKey, std::string* error)
{
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(folder) / "dat.dat", ec)) return true;

    // The database keeps only results of levels its catalogue knows: a catalogue of the one track.
    CLevelList levels;
    levels.Push(new CLevelEntry(nullptr, levelKey));
    uint32_t random = 1;
    CDriverDatabase db(&levels, nullptr, &random);
    db.SetFolder(folder.c_str());
    db.ReadFile();   // no file yet: the computer drivers and an empty table per mode
    CLevelResults* results = db.GetLevelResults(0);
    if (!results) {
        if (error) *error = "the demo driver file has no table for " + std::string(levelKey);
        db.SetFolder(nullptr);
        return false;
    }
    auto row = [&](int driver) {
        ResultEntry e;
        const ComputerDriver& c = db.computerDrivers[driver % kComputerDriverCount];
        e.name = c.name;
        e.driverId = c.id;
        e.date = kDemoDate;
        return e;
    };
    for (int k = 0; k < kCircuitRows; ++k) {
        ResultEntry e = row(k);
        e.time = 71.25f + 2.5f * static_cast<float>(k);
        results->tables[kCircuitRace][k] = e;
    }
    for (int k = 0; k < kDizozRows; ++k) {
        ResultEntry e = row(k + 3);
        e.time = 180.0f + 15.0f * static_cast<float>(k);
        e.score = 14 - 2 * k;
        results->tables[kDizozErevi][k] = e;
    }
    db.SortResults();
    const bool written = db.WriteFile() == 1;
    db.SetFolder(nullptr);   // the database saves nothing more on its way out
    if (!written && error) *error = "cannot write " + folder + "/dat.dat";
    return written;
}

} // namespace kdata
