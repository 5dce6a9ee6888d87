/*
 * Decides which of a level's placed markers are in play for a race, and in what order the lap
 * visits them. SetupGameMode first switches every marker off and recounts the free ones, then
 * activates the lap or the wrecks for the game mode, and last the items of groups 6 and 7. A
 * marker's active flag, its group's active list and the group's free count describe the same
 * state, so they have to change together. The placing steps draw against the free counts, so they
 * depend on that reset having run. Later in the race RespawnItem refills a group one marker at a
 * time, up to the capacity the set-up left behind.
 */
#include "race/CRaceSetup.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "core/GNumText.h"
#include "race/CDriverDatabase.h"
#include "race/CLevelDesc.h"
#include "race/GCheckpoint.h"
#include "world/GNode.h"
#include "world/GPolyline.h"
#include "world/GWorld.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Stops at the terminating zero. A line break is no blank, so in a checkpoint text it ends the
// parse as a format error.
const char* SkipBlanks(const char* p)
{
    while (IsBlank(*p)) ++p;
    return p;
}

} // namespace

bool CompareCheckpointIds(const GCheckpoint* a, const GCheckpoint* b) { return a->id < b->id; }

CRaceSetup::CRaceSetup(GWorld& world, GCheckpointGroups& groups, uint32_t* itemRandom)
    : m_world(world), m_groups(groups), m_random(itemRandom)
{
}

GCheckpoint* CRaceSetup::ListHead(int group) const { return m_world.context.checkpointLists[group]; }

// Each draw advances the caller's stream when one was given, otherwise the object's own, so the
// number and order of draws decide every later placement.
int CRaceSetup::NextItemRandom() { return NextRandom(m_random ? m_random : &m_ownRandom); }

// Counts k down over inactive markers only. With A active and B and C free, k = 1 passes B and
// returns C; a k at or past the number of free markers gives null.
GCheckpoint* CRaceSetup::NthFree(int group, int k) const
{
    for (GCheckpoint* c = ListHead(group); c; c = c->next)
        if (!c->IsActive() && k-- == 0) return c;
    return nullptr;
}

int CRaceSetup::SetupGameMode(const CDriverDatabase& drivers, const CLevelDesc& level)
{
    return SetupGameMode(drivers.gameMode, drivers.reverse, drivers.wrecksOption, level.checkDesc.c_str());
}

int CRaceSetup::SetupGameMode(int gameMode, int reverse, int wrecksOption, const char* checkDesc)
{
    // Capacities are not reset here: they only grow, through the maxima taken further down.
    for (int g = 0; g < GCheckpointGroups::kGroups; ++g) {
        int objects = 0;
        for (GCheckpoint* c = ListHead(g); c; c = c->next, ++objects) c->SetActive(0);
        m_groups.freeCount[g] = objects;
        m_groups.active[g].clear();
    }
    // A route line of an earlier level went with that level's nodes; one still in the world is
    // used again.
    if (m_groups.routeLine && !GWorld::InList(m_world.Roots(), m_groups.routeLine)) m_groups.routeLine = nullptr;

    std::vector<GCheckpoint*>& lap = m_groups.active[GCheckpointGroups::kCheckpoints];
    m_groups.currentCheckpoint = -1;   // only a lap race has a current checkpoint
    if (gameMode == kCircuitRace || gameMode == kRududAdozEvov) {
        ParseCheckpointDesc(checkDesc);
        if (lap.empty()) {
            // Without a usable text the lap is every checkpoint of the level, by id.
            for (GCheckpoint* c = ListHead(GCheckpointGroups::kCheckpoints); c; c = c->next) {
                c->SetActive(1);
                if (gameMode == kCircuitRace && bindMarker) bindMarker(*c);
                lap.push_back(c);
            }
            // Every checkpoint was just activated, so none is left free.
            m_groups.freeCount[GCheckpointGroups::kCheckpoints] = 0;
            // Stable, so checkpoints sharing an id stay in the world's list order.
            std::stable_sort(lap.begin(), lap.end(), CompareCheckpointIds);
            int& capacity = m_groups.capacity[GCheckpointGroups::kCheckpoints];
            capacity = std::max(capacity, static_cast<int>(lap.size()));
        }
        if (!lap.empty()) {
            // Must come before the route line is built, which follows the lap's order. A lap of 1,
            // 2, 3 becomes 3, 2, 1 and starts at 3.
            if (gameMode == kCircuitRace && reverse) std::reverse(lap.begin(), lap.end());
            m_groups.currentCheckpoint = 0;
        }
        BuildRouteLine(GCheckpointGroups::kCheckpoints);
    } else if (gameMode == kDizozErevi) {
        // An option outside 0 to 2 places no wrecks.
        if (wrecksOption >= 0 && wrecksOption < 3) PlaceItems(GCheckpointGroups::kWrecks, kWrecksByOption[wrecksOption]);
    }
    PlaceItems(6, kDamageItems);
    PlaceItems(7, kAllItems);
    return static_cast<int>(lap.size());
}

// Reads ids separated by commas, each with an optional number in brackets: "3, 5(2.5), 3" gives
// the lap 3, 5, 3 on a level with at least three checkpoints. A format error ends the parse but
// keeps the entries before it, so "1,2(x" leaves only 1, as an entry joins the lap after its
// bracket was read.
void CRaceSetup::ParseCheckpointDesc(const char* text)
{
    constexpr int g = GCheckpointGroups::kCheckpoints;
    std::vector<GCheckpoint*>& lap = m_groups.active[g];
    int& capacity = m_groups.capacity[g];
    capacity = std::max(capacity, m_groups.freeCount[g]);
    int refused = 0;
    const char* p = text ? text : "";
    for (;;) {
        p = SkipBlanks(p);
        if (!*p) break;
        int id = 0;
        const char* end = p;
        if (!IsDigit(*p) || !ParseInt(p, &id, &end)) {
            LogWarning("CHECKPOINT DESC: Bad format should be digit:%s", p);
            break;
        }
        p = end;
        GCheckpoint* first = nullptr;
        int sharing = 0;
        // Walks on after a match to count the duplicates; the first in list order is the one used.
        // An unknown id is skipped and the parse goes on.
        for (GCheckpoint* c = ListHead(g); c; c = c->next)
            if (c->id == id && sharing++ == 0) first = c;
        if (sharing > 1) LogWarning("CHECKPOINT DESC: There are %d checkpoint having id: %d", sharing, id);
        if (!first) LogWarning("CHECKPOINT DESC: Cannot find checkpoint with id:%d", id);

        p = SkipBlanks(p);
        if (*p == '(') {
            p = SkipBlanks(p + 1);
            if (!IsDigit(*p)) {
                LogWarning("CHECKPOINT DESC: Bad format should be digit:%s", p);
                break;
            }
            // The number is checked, not kept: the digits and points must make one number.
            const char* spanEnd = p;
            while (IsDigit(*spanEnd) || *spanEnd == '.') ++spanEnd;
            // The copy confines the number parse to digits and points, so "(2e3)" fails at the 'e'
            // where the closing bracket is expected.
            const std::string number(p, spanEnd);
            float value = 0.0f;
            const char* numberEnd = nullptr;
            if (!ParseFloat(number.c_str(), &value, &numberEnd) || numberEnd != number.c_str() + number.size()) {
                LogWarning("CHECKPOINT DESC: Bad format should be float number:%s", p);
                break;
            }
            p = SkipBlanks(spanEnd);
            if (*p != ')') {
                LogWarning("CHECKPOINT DESC: Bad format should be ')':%s", p);
                break;
            }
            p = SkipBlanks(p + 1);
        }

        if (first) {
            // The lap never holds more entries than the level has checkpoints (repeats count).
            if (static_cast<int>(lap.size()) >= capacity) {
                ++refused;
            } else {
                first->SetActive(1);
                lap.push_back(first);
                if (static_cast<int>(lap.size()) == kMaxLapEntries) {
                    LogWarning("CHECKPOINT DESC: Too many checkpoints on list");
                    lap.pop_back();   // stays active, but the lap does not count it
                    break;
                }
                --m_groups.freeCount[g];
            }
        }
        if (!*p) break;
        if (*p != ',') {
            LogWarning("CHECKPOINT DESC: Bad format should ',':%s", p);
            break;
        }
        ++p;
    }
    if (refused)
        LogWarning("CHECKPOINT DESC: %d entries refused: the level has only %d checkpoints", refused, capacity);
    if (lap.empty()) LogWarning("CHECKPOINT DESC: No checkpoints on list!!");
}

// Brings the group up to the wanted number and returns how many were added. With 5 wanted, 2
// active and 2 free, 3 are missing but only 2 are placed. A group already above the wanted number
// is left as it is.
int CRaceSetup::PlaceItems(int group, int wanted, int)
{
    if (group < 0 || group >= GCheckpointGroups::kGroups) return 0;
    std::vector<GCheckpoint*>& active = m_groups.active[group];
    const int missing = wanted - static_cast<int>(active.size());
    if (missing < 0) return 0;
    int& freeCount = m_groups.freeCount[group];
    const int placing = std::min(missing, freeCount);
    for (int i = 0; i < placing; ++i) {
        // The free count shrinks with each placing, so the remainder keeps spanning just the
        // markers still inactive.
        const int k = NextItemRandom() % freeCount;
        NthFree(group, k)->SetActive(1);
        --freeCount;
    }
    // Rebuilt from the world's list, so the order is the list's and not the order of the draws.
    active.clear();
    for (GCheckpoint* c = ListHead(group); c; c = c->next)
        if (c->IsActive()) active.push_back(c);
    m_groups.capacity[group] = std::max(m_groups.capacity[group], static_cast<int>(active.size()));
    return placing;
}

// Activates one random free marker and appends it, leaving the indices of the others unchanged.
// With a capacity of 4, a group of 3 gains one, while a group of 4 is refused.
bool CRaceSetup::RespawnItem(int group)
{
    if (group < 0 || group >= GCheckpointGroups::kGroups) return false;
    std::vector<GCheckpoint*>& active = m_groups.active[group];
    int& freeCount = m_groups.freeCount[group];
    // Checked before the draw: a refusal leaves the random stream untouched, and the remainder
    // below never divides by zero.
    if (freeCount <= 0 || static_cast<int>(active.size()) >= m_groups.capacity[group]) return false;
    GCheckpoint* c = NthFree(group, NextItemRandom() % freeCount);
    if (!c) return false;
    c->SetActive(1);
    active.push_back(c);
    --freeCount;
    return true;
}

// The node is made once and reused while it stays in the world; only its points are replaced.
void CRaceSetup::BuildRouteLine(int group)
{
    if (group < 0 || group >= GCheckpointGroups::kGroups) return;
    if (!m_groups.routeLine) {
        auto* node = new GNode(&m_world.context);
        node->SetObject(new GPolyline(&m_world.context));
        node->SetName("route line");
        // The points are world positions, so the node itself must not move them.
        node->SetLocalMatrix(IdentityMatrix34());
        m_world.AddObject(node, 0);
        // Never culled: the line spans the whole level.
        node->radius = kRouteRadius;
        m_groups.routeLine = node;
    }
    auto* line = static_cast<GPolyline*>(m_groups.routeLine->GetObject());
    line->Clear();
    // A checkpoint visited twice gives two points, and no closing point back to the first is
    // added.
    for (const GCheckpoint* c : m_groups.active[group]) line->AddPoint(c->worldMatrix.t);
}
