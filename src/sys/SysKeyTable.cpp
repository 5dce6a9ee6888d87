#include "sys/SysKeyTable.h"

namespace sys {
namespace {

// usage, virtual key, virtual key with Num Lock off, scan code, extended, key code
constexpr PhysicalKey kKeys[] = {
    {4, 'A', 0, 0x1E, 0, 30},  {5, 'B', 0, 0x30, 0, 48},  {6, 'C', 0, 0x2E, 0, 46},
    {7, 'D', 0, 0x20, 0, 32},  {8, 'E', 0, 0x12, 0, 18},  {9, 'F', 0, 0x21, 0, 33},
    {10, 'G', 0, 0x22, 0, 34}, {11, 'H', 0, 0x23, 0, 35}, {12, 'I', 0, 0x17, 0, 23},
    {13, 'J', 0, 0x24, 0, 36}, {14, 'K', 0, 0x25, 0, 37}, {15, 'L', 0, 0x26, 0, 38},
    {16, 'M', 0, 0x32, 0, 50}, {17, 'N', 0, 0x31, 0, 49}, {18, 'O', 0, 0x18, 0, 24},
    {19, 'P', 0, 0x19, 0, 25}, {20, 'Q', 0, 0x10, 0, 16}, {21, 'R', 0, 0x13, 0, 19},
    {22, 'S', 0, 0x1F, 0, 31}, {23, 'T', 0, 0x14, 0, 20}, {24, 'U', 0, 0x16, 0, 22},
    {25, 'V', 0, 0x2F, 0, 47}, {26, 'W', 0, 0x11, 0, 17}, {27, 'X', 0, 0x2D, 0, 45},
    {28, 'Y', 0, 0x15, 0, 21}, {29, 'Z', 0, 0x2C, 0, 44},
    {30, '1', 0, 0x02, 0, 2},  {31, '2', 0, 0x03, 0, 3},  {32, '3', 0, 0x04, 0, 4},
    {33, '4', 0, 0x05, 0, 5},  {34, '5', 0, 0x06, 0, 6},  {35, '6', 0, 0x07, 0, 7},
    {36, '7', 0, 0x08, 0, 8},  {37, '8', 0, 0x09, 0, 9},  {38, '9', 0, 0x0A, 0, 10},
    {39, '0', 0, 0x0B, 0, 11},
    {40, 13, 0, 0x1C, 0, 28},   // Return
    {41, 27, 0, 0x01, 0, 1},    // Escape
    {42, 8, 0, 0x0E, 0, 14},    // Backspace
    {43, 9, 0, 0x0F, 0, 15},    // Tab
    {44, 32, 0, 0x39, 0, 57},   // Space
    {45, 189, 0, 0x0C, 0, 12},  // -
    {46, 187, 0, 0x0D, 0, 13},  // =
    {47, 219, 0, 0x1A, 0, 26},  // [
    {48, 221, 0, 0x1B, 0, 27},  // ]
    {49, 220, 0, 0x2B, 0, 43},  // backslash
    {50, 220, 0, 0x2B, 0, 43},  // the ISO keyboard's # key sits where backslash does
    {51, 186, 0, 0x27, 0, 39},  // ;
    {52, 222, 0, 0x28, 0, 40},  // '
    {53, 192, 0, 0x29, 0, 41},  // grave accent
    {54, 188, 0, 0x33, 0, 51},  // ,
    {55, 190, 0, 0x34, 0, 52},  // .
    {56, 191, 0, 0x35, 0, 53},  // /
    {57, 20, 0, 0x3A, 0, 58},   // Caps Lock
    {58, 112, 0, 0x3B, 0, 59}, {59, 113, 0, 0x3C, 0, 60}, {60, 114, 0, 0x3D, 0, 61},
    {61, 115, 0, 0x3E, 0, 62}, {62, 116, 0, 0x3F, 0, 63}, {63, 117, 0, 0x40, 0, 64},
    {64, 118, 0, 0x41, 0, 65}, {65, 119, 0, 0x42, 0, 66}, {66, 120, 0, 0x43, 0, 67},
    {67, 121, 0, 0x44, 0, 68}, {68, 122, 0, 0x57, 0, 87}, {69, 123, 0, 0x58, 0, 88},
    {70, 44, 0, 0x37, 1, 183},  // Print Screen
    {71, 145, 0, 0x46, 0, 70},  // Scroll Lock
    {72, 19, 0, 0x45, 0, 130},  // Pause
    {73, 45, 0, 0x52, 1, 210},  // Insert
    {74, 36, 0, 0x47, 1, 199},  // Home
    {75, 33, 0, 0x49, 1, 201},  // Page Up
    {76, 46, 0, 0x53, 1, 211},  // Delete
    {77, 35, 0, 0x4F, 1, 207},  // End
    {78, 34, 0, 0x51, 1, 209},  // Page Down
    {79, 39, 0, 0x4D, 1, 205},  // Right
    {80, 37, 0, 0x4B, 1, 203},  // Left
    {81, 40, 0, 0x50, 1, 208},  // Down
    {82, 38, 0, 0x48, 1, 200},  // Up
    {83, 144, 0, 0x45, 1, 69},  // Num Lock
    {84, 111, 0, 0x35, 1, 181}, // keypad /
    {85, 106, 0, 0x37, 0, 55},  // keypad *
    {86, 109, 0, 0x4A, 0, 74},  // keypad -
    {87, 107, 0, 0x4E, 0, 78},  // keypad +
    {88, 13, 0, 0x1C, 1, 156},  // keypad Enter
    {89, 97, 35, 0x4F, 0, 79},  {90, 98, 40, 0x50, 0, 80},  {91, 99, 34, 0x51, 0, 81},
    {92, 100, 37, 0x4B, 0, 75}, {93, 101, 12, 0x4C, 0, 76}, {94, 102, 39, 0x4D, 0, 77},
    {95, 103, 36, 0x47, 0, 71}, {96, 104, 38, 0x48, 0, 72}, {97, 105, 33, 0x49, 0, 73},
    {98, 96, 45, 0x52, 0, 82},  // keypad 0
    {99, 110, 46, 0x53, 0, 83}, // keypad .
    {100, 226, 0, 0x56, 0, 0},  // the ISO keyboard's extra key: no game code
    {101, 93, 0, 0x5D, 1, 0},   // Application: no game code
    {104, 124, 0, 0x64, 0, 100}, {105, 125, 0, 0x65, 0, 101}, {106, 126, 0, 0x66, 0, 102},
    {224, 17, 0, 0x1D, 0, 29},  // left Ctrl
    {225, 16, 0, 0x2A, 0, 42},  // left Shift
    {226, 18, 0, 0x38, 0, 56},  // left Alt
    {227, 91, 0, 0x5B, 1, 0},   // left Windows key: no game code
    {228, 17, 0, 0x1D, 1, 157}, // right Ctrl
    {229, 16, 0, 0x36, 0, 54},  // right Shift
    {230, 18, 0, 0x38, 1, 184}, // right Alt
    {231, 92, 0, 0x5C, 1, 0},   // right Windows key: no game code
};

} // namespace

const PhysicalKey* FindPhysicalKey(int usage)
{
    for (const PhysicalKey& key : kKeys)
        if (key.usage == usage) return &key;
    return nullptr;
}

const PhysicalKey* FindPhysicalKeyByVirtualKey(int virtualKey)
{
    for (const PhysicalKey& key : kKeys)
        if (key.virtualKey == virtualKey) return &key;
    return nullptr;
}

const PhysicalKey* PhysicalKeys(int* count)
{
    *count = static_cast<int>(sizeof kKeys / sizeof kKeys[0]);
    return kKeys;
}

intptr_t KeyMessageParameter(const PhysicalKey& key, bool release)
{
    uintptr_t value = 1u | (static_cast<uintptr_t>(key.scanCode & 0xFF) << 16);
    if (key.extended) value |= uintptr_t{1} << 24;
    if (release) value |= (uintptr_t{1} << 30) | (uintptr_t{1} << 31);
    return static_cast<intptr_t>(static_cast<uint32_t>(value));
}

} // namespace sys
