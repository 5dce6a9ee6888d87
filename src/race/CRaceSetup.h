#pragma once
#include <cstdint>
#include <functional>

class CDriverDatabase;
class CLevelDesc;
class GCheckpoint;
class GWorld;
struct GCheckpointGroups;

// The race's set-up on a level whose objects were just placed: which checkpoints make the lap and
// in what order, which wrecks and items are out, and the route line through the checkpoints. It
// works on the world's checkpoint lists (every placed object of a group) and fills the race's
// groups (free and active counts, the active arrays the rules and the radar read). Items are
// drawn from the program's shared random state, so one state gives one placement.
class CRaceSetup {
public:
    // Most entries a lap's checkpoint list counts; the entry that reaches it is refused.
    static constexpr int kMaxLapEntries = 30;
    // Wrecks out in the wreck hunt, by the wrecks option 0, 1, 2.
    static constexpr int kWrecksByOption[3] = {5, 10, 15};
    static constexpr int kDamageItems = 10;
    static constexpr int kAllItems = 10000;
    static constexpr float kRouteRadius = 10000.0f;

    CRaceSetup(GWorld& world, GCheckpointGroups& groups, uint32_t* itemRandom);

    // The set-up for a game mode (GameMode of the driver database): every object inactive, then
    // the lap from the checkpoint text (or every checkpoint by id) in the two lap modes, the
    // wrecks of the wreck hunt, and in every mode 10 damage items and every rescue item.
    // reverse turns a Circuit Race's lap round. Gives the number of lap entries.
    int SetupGameMode(int gameMode, int reverse, int wrecksOption, const char* checkDesc);
    // The same with the settings of the coming race and the level's checkpoint text.
    int SetupGameMode(const CDriverDatabase& drivers, const CLevelDesc& level);

    // Appends to the lap the checkpoints the text names ("3, 5 (2.5), 8": ids, each with an
    // optional number in parentheses that is checked and not kept), warning of bad text, unknown
    // or shared ids, and entries beyond the level's checkpoints, which are refused.
    void ParseCheckpointDesc(const char* text);
    // Makes random free objects of the group active until it has `wanted` active ones, then
    // rebuilds its active array in list order. Gives how many were placed; nothing when the
    // group already has more than wanted.
    int PlaceItems(int group, int wanted, int unused = 0);
    // One random free object of the group becomes active at the end of its active array, when
    // the group has a free one and room for it. False when nothing was placed.
    bool RespawnItem(int group);
    // The route polyline through the group's active objects in race order, on a world node made
    // the first time in a race.
    void BuildRouteLine(int group);

    // Puts the checkpoint's marker on its node (the race rules provide it); unset: no markers.
    std::function<void(GCheckpoint&)> bindMarker;

private:
    // One step of the item random state, 0..32767.
    int NextItemRandom();
    // The k-th object of the group's list that is not active (list order).
    GCheckpoint* NthFree(int group, int k) const;
    GCheckpoint* ListHead(int group) const;

    GWorld& m_world;
    GCheckpointGroups& m_groups;
    uint32_t* m_random;
    uint32_t m_ownRandom = 9431459u;   // when no shared state is given
};

// Ascending checkpoint ids (a sort's "less").
bool CompareCheckpointIds(const GCheckpoint* a, const GCheckpoint* b);
