#include "kdata/KDemoDrivers.h"

#include <filesystem>
#include <utility>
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
    // Row k of a table becomes the driver's result; the row that held the driver before takes
    // what row k held, so every driver stays on the table once.
    auto place = [&](int table, int k, int driver, float time, int score) {
        ResultEntry* rows = results->tables[table];
        const ComputerDriver& c = db.computerDrivers[driver % 20];
        for (int r = 0; r < 20; ++r)
            if (rows[r].driverId == c.id) std::swap(rows[r], rows[k]);
        rows[k] = ResultEntry{c.name, c.id, kDemoDate, time, score};
    };
    for (int k = 0; k < kCircuitRows; ++k) place(kCircuitRace, k, k, 71.25f + 2.5f * static_cast<float>(k), 0);
    for (int k = 0; k < kDizozRows; ++k) place(kDizozErevi, k, k + 3, 180.0f + 15.0f * static_cast<float>(k), 14 - 2 * k);
    db.SortResults();
    const bool written = db.WriteFile() == 1;
    db.SetFolder(nullptr);   // the database saves nothing more on its way out
    if (!written && error) *error = "cannot write " + folder + "/dat.dat";
    return written;
}

} // namespace kdata
