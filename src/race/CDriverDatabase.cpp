/*
 * Keeps the human and computer drivers, the race settings and the levels' result tables in memory
 * and mirrors them in one binary file. Loading parses the file, adds the levels it lacks, sorts
 * the tables and then maps player slots to drivers by the names in the configuration. Before a
 * race the opponents are drawn; after it the finishes are merged into the table of the current
 * level and mode. Slots hold positions in the driver list while result rows hold driver ids, so
 * deleting a driver shifts the slots but leaves the rows alone.
 */
#include "race/CDriverDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "core/GClass.h"
#include "core/GFile.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "race/CCarList.h"
#include "race/CLevelList.h"
#include "sys/SysDir.h"

namespace {

// A name's position is also its driver's default id. Ids 0 to 19 belong to computer drivers and
// those from 20 up to humans; the last name here lies beyond the 20 that are searched.
const char* const kComputerNames[kComputerDriverCount] = {
    "Ailo", "Brannoc", "Cedra", "Dovik", "Elsa", "Fenn", "Greta", "Hakon", "Ilse", "Jarek", "Kaija",
    "Lorcan", "Mira", "Nils", "Orla", "Pavel", "Quin", "Runa", "Sten", "Tove", "__1__"};

// The smallest number of bytes each record takes in the file, for checking counts against what
// is left before anything is made for them: a text takes at least its length and its zero.
constexpr std::size_t kMinText = 3;
// 19 bytes: an empty name and four fields of four bytes, the driver id, date, time and score.
constexpr std::size_t kMinResultRow = kMinText + 16;
constexpr std::size_t kMinLevelRecord = kMinText + 4 + kResultTables * kResultRows * kMinResultRow;
// This comes to 42 bytes, so with 1000 bytes left a count above 23 drivers is refused.
constexpr std::size_t kMinDriverRecord = 4 + kMinText + 7 * 4 + kMinText + 4;   // magic, name, seven ints, car, kind

int CompareNoCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    // The loop runs one step past the shorter text, where the missing character counts as 0. "Ann"
    // therefore sorts before "Anna": at index 3 it compares 0 with 'a'. Only A to Z are folded;
    // other bytes compare by value.
    for (size_t i = 0; i <= n; ++i) {
        int x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        int y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return x - y;
        if (x == 0) break;
    }
    return 0;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    // The comparison stops at a zero byte, so the sizes must match too for the texts to be equal.
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::string CutName(const char* name)
{
    std::string s = name ? name : "";
    if (s.size() > kMaxNameLength) s.resize(kMaxNameLength);
    return s;
}

// The time rule of both comparisons; 0 when the times are equal. Every missing time (negative)
// is the same "no time", so the order is total and a sort leaves the table sorted.
int CompareTimes(float a, float b)
{
    // The negated test also catches NaN, which fails every comparison; with a plain a < 0 it would
    // pass as a time and break the sort's order.
    const bool noA = !(a >= 0.0f), noB = !(b >= 0.0f);
    if (noA || noB) return noA == noB ? 0 : (noA ? 1 : -1);
    if (a == b) return 0;
    return a < b ? -1 : 1;
}

// Little-endian writing.
class Writer {
public:
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }
    // A length with the zero, then the text and the zero; texts longer than the reader takes are cut.
    void Text(const std::string& s)
    {
        // n counts the closing zero. "Elsa" gives n = 5 and seven bytes in all: 5, 0, the four
        // letters and the zero.
        const size_t n = std::min<size_t>(s.size(), kMaxNameLength) + 1;
        bytes.push_back(static_cast<char>(n & 0xFF));
        bytes.push_back(static_cast<char>((n >> 8) & 0xFF));
        bytes.append(s.data(), n - 1);
        bytes.push_back('\0');
    }
    std::string bytes;
};

// Little-endian reading that never passes the end: a short field fails.
class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : m_p(data), m_size(size) {}
    std::size_t Left() const { return m_size - m_pos; }
    bool U32(uint32_t& v)
    {
        // m_pos moves only after a length check like this one, so it stays within m_size and Left
        // cannot wrap round.
        if (Left() < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(m_p[m_pos + i]) << (8 * i);
        m_pos += 4;
        return true;
    }
    bool I32(int32_t& v)
    {
        uint32_t u;
        if (!U32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool F32(float& v)
    {
        uint32_t u;
        if (!U32(u)) return false;
        std::memcpy(&v, &u, 4);
        return true;
    }
    bool Text(std::string& s)
    {
        if (Left() < 2) return false;
        const int n = m_p[m_pos] | (m_p[m_pos + 1] << 8);
        if (n < 1 || n > kMaxNameLength + 1 || Left() - 2 < static_cast<std::size_t>(n)) return false;
        const char* text = reinterpret_cast<const char*>(m_p + m_pos + 2);
        // The text ends at its first zero if that comes before the stated length, but the position
        // still moves by the full length, so the next field is read from the right place.
        s.assign(text, strnlen(text, static_cast<std::size_t>(n - 1)));
        m_pos += 2 + static_cast<std::size_t>(n);
        return true;
    }
    // A count that the bytes left can hold, each item taking at least `least` bytes.
    bool Count(int32_t& n, std::size_t least)
    {
        // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
        // overflowing the check.
        return I32(n) && n >= 0 && static_cast<std::size_t>(n) <= Left() / least;
    }

private:
    const uint8_t* m_p;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

bool ReadRow(Reader& r, ResultEntry& e)
{
    if (!(r.Text(e.name) && r.I32(e.driverId) && r.I32(e.date) && r.F32(e.time) && r.I32(e.score))) return false;
    if (std::isnan(e.time)) e.time = -1.0f;   // a time that is no number is no time
    return true;
}

} // namespace

int CompareResultByTime(const ResultEntry& a, const ResultEntry& b)
{
    const int t = CompareTimes(a.time, b.time);
    return t != 0 ? t : CompareNoCase(a.name, b.name);
}

int CompareResultByScore(const ResultEntry& a, const ResultEntry& b)
{
    // More points come first, then the shorter time, then a human before a computer driver, then
    // the name. With 3 points each, 80 seconds beats 90; 4 points at 200 seconds beats both.
    if (a.score != b.score) return a.score > b.score ? -1 : 1;
    const int t = CompareTimes(a.time, b.time);
    if (t != 0) return t;
    const bool humanA = a.driverId >= 20, humanB = b.driverId >= 20;
    if (humanA != humanB) return humanA ? -1 : 1;
    return CompareNoCase(a.name, b.name);
}

namespace {

void SortRows(ResultEntry* rows, int count, int (*compare)(const ResultEntry&, const ResultEntry&))
{
    // Rows that compare equal keep their order, so sorting a table again does not shuffle it.
    std::stable_sort(rows, rows + count, [compare](const ResultEntry& a, const ResultEntry& b) { return compare(a, b) < 0; });
}

} // namespace

CDriverDatabase::CDriverDatabase(const CLevelList* levels, const CCarList* cars, uint32_t* sharedRandom)
    : m_levels(levels), m_cars(cars), m_sharedRandom(sharedRandom)
{
}

CDriverDatabase::~CDriverDatabase()
{
    // Without a folder nothing was loaded from disk and nothing is written back.
    if (m_hasFolder && gc) Save(gc->config);
}

void CDriverDatabase::SetFolder(const char* folder)
{
    // Null switches the file off, while an empty text keeps it on and places it in the current
    // directory.
    m_hasFolder = folder != nullptr;
    m_folder = folder ? folder : "";
}

std::string CDriverDatabase::FilePath() const
{
    return m_folder.empty() ? std::string("dat.dat") : m_folder + "\\dat.dat";
}

int CDriverDatabase::Load(GConfigBase& config)
{
    if (!m_hasFolder) return 0;
    // The result is not looked at: a missing or damaged file still leaves default results, and the
    // slots are mapped to whatever drivers there are.
    ReadFile();
    // The configuration names each slot's driver; a name is given to the first driver of that
    // name not yet in an earlier slot, and the remaining slots take the lowest free drivers.
    int assigned[kMaxPlayerSlots];
    // filled advances only when a name is found, so the matches close up. If "Player 1" names an
    // unknown driver and "Player 2" names driver 3, slot 0 gets driver 3 and the free drivers
    // follow.
    int filled = 0;
    std::vector<bool> taken(static_cast<size_t>(drivers.Count()), false);
    for (int slot = 0; slot < kMaxPlayerSlots; ++slot) {
        char key[24];   // room for any int, so the format cannot be cut
        std::snprintf(key, sizeof key, "Player %d", slot + 1);
        char name[GConfigBase::kValueSize];
        // A missing entry falls back to the key itself, which is also the name pattern
        // SetPlayerCount gives to the drivers it makes.
        config.GetString("game", key, name, sizeof name, key);
        for (int i = 0; i < drivers.Count(); ++i)
            if (!taken[static_cast<size_t>(i)] && EqualNoCase(GetDriver(i)->name, name)) {
                taken[static_cast<size_t>(i)] = true;
                assigned[filled++] = i;
                break;
            }
    }
    for (int i = 0; filled < kMaxPlayerSlots && i < drivers.Count(); ++i)
        if (!taken[static_cast<size_t>(i)]) {
            taken[static_cast<size_t>(i)] = true;
            assigned[filled++] = i;
        }
    for (int slot = 0; slot < filled; ++slot) playerDrivers[slot] = assigned[slot];
    m_mappedSlots = filled;
    // Starting from zero makes SetPlayerCount look at slot 0. It keeps the mapping just made,
    // which needs m_mappedSlots set first, or creates a driver when the list is empty.
    playerCount = 0;
    SetPlayerCount(1);
    currentPlayerSlot = 0;
    return 1;
}

int CDriverDatabase::Load()
{
    return gc ? Load(gc->config) : 0;
}

int CDriverDatabase::Save(GConfigBase& config)
{
    if (!m_hasFolder) return 0;
    // The count returned below is of the names put in the configuration and says nothing about
    // whether the file was written.
    WriteFile();
    int written = 0;
    for (int slot = 0; slot < playerCount && slot < kMaxPlayerSlots; ++slot) {
        CDriverRecord* d = GetPlayerDriver(slot);
        if (!d) continue;
        char key[24];   // room for any int, so the format cannot be cut
        std::snprintf(key, sizeof key, "Player %d", slot + 1);
        config.SetString("game", key, d->name.c_str());
        ++written;
    }
    return written;
}

int CDriverDatabase::WriteFile()
{
    if (!m_hasFolder) return 0;
    return WriteWholeFile(FilePath().c_str(), Serialize()) ? 1 : 0;
}

int CDriverDatabase::ReadFile()
{
    std::string bytes;
    const std::string path = FilePath();
    if (!ReadWholeFile(path.c_str(), bytes)) {
        // The computer drivers' names must be reset before AddMissingLevels, which copies them
        // into the new tables.
        ResetAfterFailure();
        AddMissingLevels();
        SortResults();
        return 0;
    }
    if (Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) return 1;
    // The next save would replace the damaged file with the defaults: it is kept for whoever
    // can mend it.
    const std::string aside = path + ".bad";
    if (sys::RenameOver(path.c_str(), aside.c_str()))
        LogWarning("%s is damaged: kept as %s, the drivers read before the damage and default results take its place",
                   path.c_str(), aside.c_str());
    else
        LogWarning("%s is damaged and could not be kept aside", path.c_str());
    return 0;
}

void CDriverDatabase::ResetAfterFailure()
{
    // Emptying the list makes AddMissingLevels build default tables for the whole catalogue. The
    // human drivers and settings already read are left as they are.
    levelResults.DeleteAll();
    ResetComputerDrivers();
}

void CDriverDatabase::ResetComputerDrivers()
{
    for (int i = 0; i < kComputerDriverCount; ++i) {
        computerDrivers[i].name = kComputerNames[i];
        computerDrivers[i].id = i;
        computerDrivers[i].reserved[0] = computerDrivers[i].reserved[1] = 0;
    }
}

// Parse reads the fields back in exactly this order, so a change here needs the same change there.
// Positions in the level and truck catalogues are not written, as they may differ at the next
// start; the keys are, and Parse looks them up again.
std::string CDriverDatabase::Serialize() const
{
    Writer w;
    w.U32(kDriverFileMagic);
    for (int32_t v : {scoreboardLevel, scoreboardMode, topTenMissed, gameMode, playType, splitArrangement, lapsOption,
                      reverse, wrecksOption, hostFlag, quality})
        w.I32(v);
    w.Text(levelKey);
    w.Text(variantKey);
    // The cast gives access to the list's accessors from a const method; the list is only read
    // through it.
    auto& results = const_cast<GPtrArray<CLevelResults>&>(levelResults);
    w.I32(results.Count());
    for (int i = 0; i < results.Count(); ++i) {
        const CLevelResults& lr = **results.At(i);
        w.Text(lr.levelKey);
        w.I32(lr.reserved);
        for (const auto& table : lr.tables)
            for (const ResultEntry& e : table) {
                w.Text(e.name);
                w.I32(e.driverId);
                w.I32(e.date);
                w.F32(e.time);
                w.I32(e.score);
            }
    }
    for (const ComputerDriver& c : computerDrivers) {
        w.Text(c.name);
        w.I32(c.id);
        w.I32(c.reserved[0]);
        w.I32(c.reserved[1]);
    }
    auto& list = const_cast<GPtrArray<CDriverRecord>&>(drivers);
    w.I32(list.Count());
    for (int i = 0; i < list.Count(); ++i) {
        const CDriverRecord& d = **list.At(i);
        w.U32(kDriverRecordMagic);
        w.Text(d.name);
        for (int32_t v : {d.reserved[0], d.reserved[1], d.reserved[2], d.id, d.camera, d.gears, d.steering4x4}) w.I32(v);
        w.Text(d.carKey);
        w.I32(d.controllerKind);
    }
    return w.bytes;
}

bool CDriverDatabase::Parse(const uint8_t* bytes, std::size_t size)
{
    Reader r(bytes, size);
    levelResults.DeleteAll();
    // The lambda leaves at the first bad field, which brings all failures to the one clean-up
    // below. Settings read up to that point keep their new values.
    bool ok = [&] {
        uint32_t magic = 0;
        if (!r.U32(magic) || magic != kDriverFileMagic) return false;
        for (int32_t* v : {&scoreboardLevel, &scoreboardMode, &topTenMissed, &gameMode, &playType, &splitArrangement,
                           &lapsOption, &reverse, &wrecksOption, &hostFlag, &quality})
            if (!r.I32(*v)) return false;
        if (!r.Text(levelKey) || !r.Text(variantKey)) return false;
        int32_t n = 0;
        if (!r.Count(n, kMinLevelRecord)) return false;
        for (int32_t i = 0; i < n; ++i) {
            // The record is released to the list only when its level is found, so a dropped level
            // or an early return frees it.
            auto record = std::make_unique<CLevelResults>();
            if (!r.Text(record->levelKey) || !r.I32(record->reserved)) return false;
            for (auto& table : record->tables)
                for (ResultEntry& e : table)
                    if (!ReadRow(r, e)) return false;
            // Results of a level that left the catalogue are dropped.
            const int count = m_levels ? m_levels->Count() : 0;
            for (int k = 0; k < count; ++k)
                if (EqualNoCase(m_levels->Get(k)->key, record->levelKey)) {
                    record->catalogueIndex = k;
                    levelResults.Push(record.release());
                    break;
                }
        }
        // These overwrite the names and ids in place; a failure from here on is undone by
        // ResetComputerDrivers.
        for (ComputerDriver& c : computerDrivers)
            if (!r.Text(c.name) || !r.I32(c.id) || !r.I32(c.reserved[0]) || !r.I32(c.reserved[1])) return false;
        int32_t m = 0;
        if (!r.Count(m, kMinDriverRecord)) return false;
        for (int32_t i = 0; i < m; ++i) {
            uint32_t magic = 0;
            auto d = std::make_unique<CDriverRecord>();
            if (!r.U32(magic) || magic != kDriverRecordMagic || !r.Text(d->name)) return false;
            for (int32_t* v : {&d->reserved[0], &d->reserved[1], &d->reserved[2], &d->id, &d->camera, &d->gears,
                               &d->steering4x4})
                if (!r.I32(*v)) return false;
            if (!r.Text(d->carKey) || !r.I32(d->controllerKind)) return false;
            FindCar(*d);
            // A driver joins the list only once its whole record is read, so the drivers before a
            // damaged one survive.
            drivers.Push(d.release());
        }
        return true;
    }();
    if (!ok) ResetAfterFailure();
    // This also runs after a good read, to give levels new to the catalogue their tables. The
    // clamp below comes last because it depends on the final number of levels; with none it gives
    // 0.
    AddMissingLevels();
    SortResults();
    scoreboardLevel = std::clamp(scoreboardLevel, 0, std::max(0, levelResults.Count() - 1));
    return ok;
}

void CDriverDatabase::FindCar(CDriverRecord& driver) const
{
    const int index = m_cars ? m_cars->Find(driver.carKey.c_str()) : -1;
    if (index >= 0) {
        driver.carIndex = index;
        return;
    }
    // A truck that is not in the catalogue is replaced by the first one, and the key is rewritten
    // to match so that the next save stores a truck that exists. With an empty catalogue the old
    // key stays.
    driver.carIndex = 0;
    if (m_cars && m_cars->Count() > 0) driver.carKey = m_cars->Get(0)->key;
}

void CDriverDatabase::AddMissingLevels()
{
    const int count = m_levels ? m_levels->Count() : 0;
    for (int k = 0; k < count; ++k) {
        const std::string& key = m_levels->Get(k)->key;
        bool found = false;
        // Keys are compared without case, as Parse does, so a level differing only in case does
        // not get a second record.
        for (int i = 0; i < levelResults.Count() && !found; ++i) found = EqualNoCase((*levelResults.At(i))->levelKey, key);
        if (found) continue;
        auto* record = new CLevelResults;
        record->levelKey = key;
        record->catalogueIndex = k;
        for (auto& table : record->tables)
            for (int row = 0; row < kResultRows; ++row) {
                // The first 20 rows are the ranked ones and start with one computer driver each.
                // Row 20 is the spare in which a newcomer is placed before sorting, and it takes
                // id 19.
                const int id = row < 20 ? row : 19;
                table[row].name = computerDrivers[row].name;
                table[row].driverId = id;
                table[row].date = 0;
                // A negative time means none, so these rows sort behind any that has been driven.
                table[row].time = -1.0f;
                table[row].score = 0;
            }
        levelResults.Push(record);
    }
}

void CDriverDatabase::SortResults()
{
    for (int i = 0; i < levelResults.Count(); ++i) {
        CLevelResults& lr = **levelResults.At(i);
        // The spare row 20 is left out, so an entry that dropped off the table cannot climb back
        // in. Table 1 is ranked by points, the others by time.
        SortRows(lr.tables[0], 20, CompareResultByTime);
        SortRows(lr.tables[1], 20, CompareResultByScore);
        SortRows(lr.tables[2], 20, CompareResultByTime);
    }
}

CDriverRecord* CDriverDatabase::GetDriver(int index)
{
    CDriverRecord** slot = drivers.At(index);
    return slot ? *slot : nullptr;
}

CDriverRecord* CDriverDatabase::FindDriverByName(const char* name)
{
    const std::string wanted = name ? name : "";
    for (int i = 0; i < drivers.Count(); ++i)
        if (EqualNoCase(GetDriver(i)->name, wanted)) return GetDriver(i);
    return nullptr;
}

int CDriverDatabase::AddDriver(const char* name)
{
    auto* d = new CDriverRecord;
    d->name = CutName(name);
    // With a shared generator each try below advances its sequence, which shifts what its other
    // users draw next.
    uint32_t* state = m_sharedRandom ? m_sharedRandom : &m_ownRandom;
    for (;;) {
        const int v = NextRandom(state);
        // Values below 20 are the computer drivers' ids. Repeats are refused as well, because
        // result rows know a driver by id alone.
        if (v < 20) continue;
        bool used = false;
        for (int i = 0; i < drivers.Count() && !used; ++i) used = GetDriver(i)->id == v;
        if (used) continue;
        d->id = v;
        break;
    }
    lastId = d->id;
    FindCar(*d);
    const int index = drivers.Push(d);
    WriteFile();   // a kill must not lose the new driver
    return index;
}

int CDriverDatabase::DeleteDriver(int index)
{
    if (!drivers.Remove(index)) return 0;
    const int count = drivers.Count();
    // At least slot 0 is repaired, even when no player is active.
    const int active = std::clamp(playerCount, 1, kMaxPlayerSlots);
    bool orphaned[kMaxPlayerSlots] = {};
    // Removal moved the later drivers down by one, so slots pointing past the hole follow them.
    // Orphans are marked first and served afterwards, when the positions of the others are
    // settled.
    for (int slot = 0; slot < active; ++slot) {
        if (playerDrivers[slot] > index)
            --playerDrivers[slot];
        else if (playerDrivers[slot] == index)
            orphaned[slot] = true;
    }
    for (int slot = 0; slot < active; ++slot) {
        if (!orphaned[slot]) continue;
        auto isFree = [&](int driver) {
            for (int s = 0; s < active; ++s)
                if (s != slot && !orphaned[s] && playerDrivers[s] == driver) return false;
            return true;
        };
        // The record that took the deleted one's place, else the nearest free one before it,
        // else after it.
        const int first = std::min(index, count - 1);
        int pick = first;
        while (pick >= 0 && !isFree(pick)) --pick;
        if (pick < 0)
            for (pick = first; pick < count - 1 && !isFree(pick);) ++pick;
        // When the list is now empty pick is -1; the slot is then set to 0, for which
        // GetPlayerDriver has no driver to return.
        playerDrivers[slot] = std::max(pick, 0);
        // Clearing the mark makes this choice visible to isFree for the next orphan.
        orphaned[slot] = false;
    }
    WriteFile();
    return 1;
}

int CDriverDatabase::HeldByLowerSlot(int index, int slot) const
{
    // Slots are filled in ascending order, so the lower ones are already settled when this is
    // asked.
    for (int s = 0; s < slot; ++s)
        if (playerDrivers[s] == index) return 1;
    return 0;
}

void CDriverDatabase::SetPlayerCount(int n)
{
    n = std::clamp(n, 0, kMaxPlayerSlots);
    // Slots already active are not touched, and lowering the count leaves their mappings in place.
    for (int slot = playerCount; slot < n; ++slot) {
        const int mapped = playerDrivers[slot];
        // A mapping made by Load is kept if its driver still exists and no lower slot has it.
        if (slot < m_mappedSlots && mapped >= 0 && mapped < drivers.Count() && !HeldByLowerSlot(mapped, slot)) continue;
        int index = 0;
        while (HeldByLowerSlot(index, slot)) ++index;
        // With two drivers, both held, slot 2 wants index 2 and one driver is added. It gets the
        // lowest "Player k" not in use, compared without case; AddDriver also saves the file.
        while (index >= drivers.Count()) {
            char name[32];
            for (int k = 1;; ++k) {
                std::snprintf(name, sizeof name, "Player %d", k);
                if (!FindDriverByName(name)) break;
            }
            AddDriver(name);
        }
        playerDrivers[slot] = index;
    }
    playerCount = n;
    currentPlayerSlot = std::clamp(currentPlayerSlot, 0, std::max(0, n - 1));
}

CDriverRecord* CDriverDatabase::GetPlayerDriver(int slot)
{
    if (slot < 0 || slot >= kMaxPlayerSlots) return nullptr;
    return GetDriver(playerDrivers[slot]);
}

ComputerDriver* CDriverDatabase::FindComputerDriver(int id)
{
    // The entry past the 20 racing computer drivers is left out on purpose of the count, so its id
    // is found only if one of these has it.
    for (int i = 0; i < 20; ++i)
        if (computerDrivers[i].id == id) return &computerDrivers[i];
    return nullptr;
}

CLevelResults* CDriverDatabase::GetLevelResults(int index)
{
    CLevelResults** slot = levelResults.At(index);
    return slot ? *slot : nullptr;
}

CLevelResults* CDriverDatabase::FindLevelResults()
{
    for (int i = 0; i < levelResults.Count(); ++i)
        if (EqualNoCase(GetLevelResults(i)->levelKey, levelKey)) return GetLevelResults(i);
    return nullptr;
}

int CDriverDatabase::RowOf(const CLevelResults& results, int table, int id) const
{
    // 20 stands for "not in the table", and is also the index of the spare row.
    for (int row = 0; row < 20; ++row)
        if (results.tables[table][row].driverId == id) return row;
    return 20;
}

int CDriverDatabase::GetDriverRank(int id)
{
    const CLevelResults* lr = FindLevelResults();
    if (!lr || gameMode < 0 || gameMode >= kResultTables) return 20;
    const int row = RowOf(*lr, gameMode, id);
    // The rank counts from 0. A row without a time above zero is a default one and gives no rank.
    return row < 20 && lr->tables[gameMode][row].time > 0.0f ? row : 20;
}

int CDriverDatabase::Laps() const
{
    switch (lapsOption) {
    case 0: return 1;
    case 2: return 3;
    default: return 2;
    }
}

void CDriverDatabase::PickOpponents(uint32_t* raceRandom)
{
    if (gameMode == kFreeRun) {
        opponentCount = 0;
        return;
    }
    // The field is filled up to four: two players meet two opponents, four players none.
    opponentCount = std::clamp(4 - playerCount, 0, 4);
    // Distinct computer drivers, kept in ascending order.
    int chosen = 0;
    while (chosen < opponentCount) {
        const int v = NextRandom(raceRandom) % 20;
        int at = 0;
        while (at < chosen && opponentDrivers[at] < v) ++at;
        // A driver already chosen is drawn again, which uses up another number of the sequence.
        if (at < chosen && opponentDrivers[at] == v) continue;
        // With 3 and 9 chosen, a draw of 5 stops at position 1, moves 9 up and gives 3, 5, 9.
        for (int k = chosen; k > at; --k) opponentDrivers[k] = opponentDrivers[k - 1];
        opponentDrivers[at] = v;
        ++chosen;
    }
    // Ranked by their rows in this level's table, the unranked after them in drawing order.
    int rank[4] = {};
    const CLevelResults* lr = FindLevelResults();
    for (int i = 0; i < opponentCount; ++i) {
        // Adding i gives drivers without a time distinct ranks, so they keep the ascending order
        // they were chosen in.
        rank[i] = 30 + i;
        if (!lr || gameMode < 0 || gameMode >= kResultTables) continue;
        for (int row = 0; row < kResultRows; ++row) {
            const ResultEntry& e = lr->tables[gameMode][row];
            // The time test skips the default rows, which name computer drivers that have not
            // driven here.
            if (e.driverId == opponentDrivers[i] && e.time >= 0.0f) {
                rank[i] = row;
                break;
            }
        }
    }
    for (int i = 0; i < opponentCount; ++i)
        for (int j = i + 1; j < opponentCount; ++j)
            if (rank[j] < rank[i]) {
                // Rank and driver move together, otherwise later comparisons would judge a driver
                // by another's rank.
                std::swap(rank[i], rank[j]);
                std::swap(opponentDrivers[i], opponentDrivers[j]);
            }
    // A truck for each, unlike the players' and the earlier opponents' when the draws allow.
    const int trucks = m_cars ? m_cars->Count() : 0;
    for (int i = 0; i < opponentCount; ++i) {
        int draw = 0;
        // The limit ends the search when there are fewer trucks than racers; the last draw then
        // stands, even if someone else has that truck. With no trucks at all the index is 0.
        for (int attempt = 0; attempt < 100 && trucks > 0; ++attempt) {
            draw = (NextRandom(raceRandom) >> 3) % trucks;
            const std::string& key = m_cars->Get(draw)->key;
            bool free = true;
            for (int s = 0; s < playerCount && free; ++s) {
                const CDriverRecord* d = GetPlayerDriver(s);
                free = !(d && d->carKey == key);
            }
            for (int k = 0; k < i && free; ++k) free = opponentCars[k] != draw;
            if (free) break;
        }
        opponentCars[i] = draw;
    }
    // The whole array is drawn, whatever the number of opponents. Remainders of 0 to 1023 map to 0
    // to 1, both ends included.
    for (float& skill : opponentSkills) skill = static_cast<float>(NextRandom(raceRandom) % 1024) / 1023.0f;
}

std::string CDriverDatabase::OpponentsDependOn()
{
    // Mode 1 on level "Dunes" with one player of id 57 in truck "t1" gives "1|dunes|57:t1". The
    // level is lowered because level keys are matched without case elsewhere.
    std::string key = std::to_string(gameMode) + '|';
    for (char c : levelKey) key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (int slot = 0; slot < playerCount; ++slot) {
        const CDriverRecord* d = GetPlayerDriver(slot);
        key += '|' + (d ? std::to_string(d->id) + ':' + d->carKey : std::string("-"));
    }
    return key;
}

bool CDriverDatabase::PickOpponentsForSetUp(uint32_t* raceRandom)
{
    std::string key = OpponentsDependOn();
    // While nothing in the key changed, the opponents stay and the random sequence is not
    // advanced. The result tells the caller whether a new draw was made.
    if (!m_opponentsPickedFor.empty() && key == m_opponentsPickedFor) return false;
    PickOpponents(raceRandom);
    m_opponentsPickedFor = std::move(key);
    return true;
}

bool CDriverDatabase::CountsForScoreboard() const
{
    // lapsOption 1 is the two-lap race, as Laps maps it. Results under other settings are not
    // comparable and stay out of the tables.
    return (gameMode == kCircuitRace && lapsOption == 1 && !reverse) || (gameMode == kDizozErevi && wrecksOption == 2) ||
           gameMode == kRududAdozEvov;
}

void CDriverDatabase::RecordRaceResults(RaceCarResult* cars, int count, int checkpoints, uint32_t* raceRandom,
                                        int32_t now)
{
    const bool standard = CountsForScoreboard();
    CLevelResults* lr = FindLevelResults();
    scoreboardLevel = 0;
    // The scoreboard refers to a level by its position in levelResults; 0 remains when the level
    // has no record.
    for (int i = 0; lr && i < levelResults.Count(); ++i)
        if (GetLevelResults(i) == lr) scoreboardLevel = i;
    scoreboardMode = gameMode;
    topTenMissed = 0;
    auto draw = [&] { return static_cast<float>((NextRandom(raceRandom) >> 3) % 1024) / 1023.0f; };

    // Marks the trucks whose result qualified for the table, whether or not it bettered an older
    // one.
    std::vector<bool> entered(static_cast<size_t>(std::max(count, 0)), false);
    if (gameMode == kDizozErevi && standard && lr) {
        ResultEntry* rows = lr->tables[kDizozErevi];
        for (int c = 0; c < count; ++c) {
            RaceCarResult& car = cars[c];
            if (car.raceState != kRaceFinished || !(car.damage < 1.0f) || car.wrecksTaken < 1 ||
                !ARaceTime(car.raceTime, true))
                continue;
            // The row is looked up afresh for each truck, because the sort for an earlier one may
            // have moved it.
            const int k = RowOf(*lr, kDizozErevi, car.driverId);
            if (k == 20) {
                // A newcomer goes into the spare row and all rows are sorted, which pushes the
                // weakest of them into the spare place. That may be the newcomer itself.
                rows[20] = ResultEntry{CutName(car.driverName.c_str()), car.driverId, now, car.raceTime, car.wrecksTaken};
                SortRows(rows, kResultRows, CompareResultByScore);
            } else {
                ResultEntry& e = rows[k];
                // A stored 3 wrecks in 90 seconds gives way to 3 in 80 or to 4 in any time, but
                // not to 2 in 60.
                if (e.score < car.wrecksTaken ||
                    (e.score == car.wrecksTaken && (e.time <= 0.0f || e.time > car.raceTime))) {
                    e.date = now;
                    e.time = car.raceTime;
                    e.score = car.wrecksTaken;
                    // A bettered row can only move up, so sorting the rows down to its own place
                    // is enough.
                    SortRows(rows, k + 1, CompareResultByScore);
                }
            }
            entered[static_cast<size_t>(c)] = true;
        }
    } else if (gameMode == kCircuitRace || gameMode == kRududAdozEvov) {
        float last = -1.0f;
        // The slowest real finish is taken before any finish is estimated, so that estimates are
        // not built on one another.
        for (int c = 0; c < count; ++c)
            if (cars[c].raceState == kRaceFinished && cars[c].raceTime > last) last = cars[c].raceTime;
        const int laps = Laps();
        float total = static_cast<float>(laps * checkpoints);
        // A track without checkpoints would otherwise make the divisions below divide by zero.
        if (total == 0.0f) total = 1.0f;
        for (int c = 0; c < count; ++c) {
            RaceCarResult& car = cars[c];
            // Only a computer's truck is given the finish it would have driven: a race ends as
            // races end once no human player's truck is racing, so a human's truck still racing
            // was stopped where it stood, and stands as not finished.
            if (car.raceState == kRaceRacing && !car.human) {
                // About one in ten of the computer's trucks still under way is put down as
                // wrecked.
                if (draw() <= 0.1f) {
                    car.raceState = kRaceWrecked;
                } else {
                    car.raceState = kRaceFinished;
                    // In lap 2 of 2 with 10 checkpoints each and number 5 next, progress is 15 of
                    // a total of 20.
                    float progress = static_cast<float>((car.lap - 1) * checkpoints + car.nextCheckpoint);
                    const float r = draw();
                    if (last != -1.0f) {
                        if (progress == 0.0f) progress = 1.0f;
                        const float estimate = last / (progress / total);
                        // With the last finisher at 120 seconds and 15 of 20 done, the estimate is
                        // 160. The random share of 0.2 to 1 of the 40 seconds between puts the
                        // truck at 128 to 160, behind the real finishers.
                        car.raceTime = last + (estimate - last) * (0.8f * r + 0.2f);
                    } else {
                        float f = progress / total;
                        if (f == 0.0f) f = 0.2f;
                        // With nobody home, the truck's own time is stretched: 60 seconds at 15 of
                        // 20 become 136 to 160. The 0.2 above stands in for no progress, which
                        // could not be divided by.
                        car.raceTime = car.raceTime * (1.7f + 0.3f * r) / f;
                    }
                }
            }
            // The estimates above are made under any settings, but only standard ones reach the
            // table, estimated finishes included.
            if (!standard || !lr || car.raceState != kRaceFinished || !ARaceTime(car.raceTime, true)) continue;
            ResultEntry* rows = lr->tables[gameMode];
            const int k = RowOf(*lr, gameMode, car.driverId);
            if (k == 20) {
                rows[20] = ResultEntry{CutName(car.driverName.c_str()), car.driverId, now, car.raceTime, 0};
                SortRows(rows, kResultRows, CompareResultByTime);
            } else if (rows[k].time <= 0.0f || rows[k].time > car.raceTime) {
                rows[k].date = now;
                rows[k].time = car.raceTime;
                SortRows(rows, k + 1, CompareResultByTime);
            }
            entered[static_cast<size_t>(c)] = true;
        }
    }
    for (int c = 0; c < count && c < 4; ++c)
        if (entered[static_cast<size_t>(c)]) {
            // Judged by the first of the leading four trucks that qualified. lr is set here, since
            // no truck is marked without it. A driver pushed off the table gives row 20 and so
            // counts as missed.
            topTenMissed = RowOf(*lr, gameMode, cars[c].driverId) >= 10 ? 1 : 0;
            break;
        }
    WriteFile();   // the results outlive a kill of the game
}

std::vector<int32_t> CDriverDatabase::NetworkDriverIds(const std::vector<std::string>& names)
{
    // local holds the ids of this machine's drivers; held adds those in any result row and grows
    // as new ids are given out.
    std::set<int32_t> local, held;
    for (int i = 0; i < drivers.Count(); ++i) local.insert((*drivers.At(i))->id);
    // A network driver's rows, by name: the first row found of that name whose id no driver of
    // this race took yet gives its id (two drivers of one name in one race are two drivers).
    std::set<int32_t> taken;
    auto rowOf = [&](const std::string& name) -> const ResultEntry* {
        for (int i = 0; i < levelResults.Count(); ++i)
            for (const auto& table : (*levelResults.At(i))->tables)
                for (const ResultEntry& e : table)
                    if (e.driverId >= kFirstNetworkDriverId && !local.count(e.driverId) && !taken.count(e.driverId) &&
                        EqualNoCase(e.name, name))
                        return &e;
        return nullptr;
    };
    for (int i = 0; i < levelResults.Count(); ++i)
        for (const auto& table : (*levelResults.At(i))->tables)
            for (const ResultEntry& e : table) held.insert(e.driverId);
    held.insert(local.begin(), local.end());
    std::vector<int32_t> ids;
    for (size_t k = 0; k < names.size(); ++k) {
        int32_t id = -1;
        // The name is cut as the tables cut theirs, or a long one would not match its own rows.
        if (const ResultEntry* row = rowOf(CutName(names[k].c_str()))) id = row->driverId;
        if (id < 0) {
            // The lowest id not in use is taken. Of two guests named "Ann" with one known id, the
            // first gets that id and the second a new one. The ids come back in the order of the
            // names.
            id = kFirstNetworkDriverId;
            while (held.count(id)) ++id;
            held.insert(id);
        }
        taken.insert(id);
        ids.push_back(id);
    }
    return ids;
}

void CDriverDatabase::RenameDriver(int id, const char* name)
{
    const std::string cut = CutName(name);
    for (int i = 0; i < levelResults.Count(); ++i)
        for (auto& table : GetLevelResults(i)->tables)
            for (ResultEntry& e : table)
                if (e.driverId == id) e.name = cut;
    WriteFile();
}
