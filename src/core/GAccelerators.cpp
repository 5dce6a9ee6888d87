/*
 * Builds the accelerator table for the menu or the race from constant key lists when it is first
 * asked for. Later calls return the same handle, which belongs to this code and must not be freed
 * by the caller.
 */
#include "core/GAccelerators.h"

#include <iterator>

#include "core/GLog.h"
#include "sys/SysWindow.h"

namespace {

// Entries match virtual key codes, so the 'Q' below is a key, not a character.
constexpr unsigned char kKey = sys::kAccelVirtKey | sys::kAccelNoInvert;
constexpr unsigned short kVkTab = 0x09, kVkEscape = 0x1B, kVkF1 = 0x70, kVkF2 = 0x71, kVkF3 = 0x72, kVkF5 = 0x74,
                         kVkF6 = 0x75, kVkF7 = 0x76, kVkF8 = 0x77;

constexpr sys::AcceleratorEntry kMenu[] = {
    {kKey | sys::kAccelAlt, 'Q', 40002},
    {kKey, kVkEscape, 40101},
    {kKey, kVkF3, 40005},
    {kKey, kVkTab, 40006},
    {kKey | sys::kAccelShift, kVkTab, 40007},
};

// Command numbers do not follow the key order: Ctrl+F5 gives 40048, Ctrl+F7 gives 40046.
constexpr sys::AcceleratorEntry kRace[] = {
    {kKey, kVkEscape, 40101},
    {kKey | sys::kAccelControl, kVkF1, 40044},
    {kKey | sys::kAccelControl, kVkF2, 40045},
    {kKey, kVkF3, 40005},
    {kKey | sys::kAccelControl, kVkF5, 40048},
    {kKey | sys::kAccelControl, kVkF6, 40049},
    {kKey | sys::kAccelControl, kVkF7, 40046},
    {kKey | sys::kAccelControl, kVkF8, 40047},
};

// Both tables live for the whole run and are given back to the system at its end.
struct Tables {
    void* menu = nullptr;
    void* race = nullptr;
    ~Tables()
    {
        sys::FreeAcceleratorTable(menu);
        sys::FreeAcceleratorTable(race);
    }
};

} // namespace

void* LoadAcceleratorTable(int id)
{
    static Tables tables;
    switch (id) {
    case kAcceleratorsMenu:
        // If creation yields null, the next request tries again.
        if (!tables.menu) tables.menu = sys::MakeAcceleratorTable(kMenu, static_cast<int>(std::size(kMenu)));
        return tables.menu;
    case kAcceleratorsRace:
        if (!tables.race) tables.race = sys::MakeAcceleratorTable(kRace, static_cast<int>(std::size(kRace)));
        return tables.race;
    default:
        LogWarning("Accelerator table %d does not exist", id);
        return nullptr;
    }
}
