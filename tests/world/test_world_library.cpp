/*
 * Exercises how a world indexes object libraries, turns their entries into prototypes, copies
 * those into node trees and keeps its list of lights. Library tests build a KObjectLibrary in
 * memory, write it as a .g file and call OpenLibraries. FindPrototype or Instantiate then shows
 * what was loaded, and the collected warnings show what was refused. Indexing comes before
 * loading, so a damaged entry can be found by name and still give no prototype. Light tests build
 * nodes in code instead, and the last test checks the name hash alone.
 */
#include <cstring>
#include <string>
#include <vector>

#include "WorldFileFixture.h"
#include "kdata/KMarkerWriter.h"
#include "world/GAnimObject.h"
#include "world/GLodNode.h"
#include "world/GMarkers.h"
#include "world/GNodeData.h"

namespace {

using kdata::KChunk;
using kdata::KLibraryEntry;
using kdata::KObjectLibrary;

// The one size serves as all three extents, so volumes put in different slots of one entry can be
// given different payloads.
KChunk BoxVolumeChunk(float size = 2.0f)
{
    return kdata::BytesChunk(kObjBoxVolume, kdata::BoxVolumePayload({{size, size, size}, 0.0f}));
}

// The entry's single slot holds an empty chunk of type 0, enough for a prototype to load. The
// radius is the mark tests read back to tell which of several entries with the same name was used.
KObjectLibrary OneEntry(const std::string& name, float radius = 1.0f)
{
    KObjectLibrary library;
    library.entries.push_back(kdata::SingleObjectEntry(name, {kdata::BytesChunk(0, {})}, radius));
    return library;
}

class WorldLibraryTest : public WorldFileTest {};

TEST_F(WorldLibraryTest, NewerLibraryWinsAndEqualTimesKeepTheFirstFound)
{
    struct Case {
        int timeA, timeB;
        float expectedRadius;
    };
    // Times 100 and 200 must give the radius from "b", 2.0; 200 and 100 give the one from "a",
    // 1.0. With 100 and 100 the radius stays 1.0, so a later find replaces an earlier one only
    // when its time is strictly greater.
    for (const Case& c : {Case{100, 200, 2.0f}, Case{200, 100, 1.0f}, Case{100, 100, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << c.timeA << " vs " << c.timeB);
        // The walk meets folder "a" before folder "b".
        SetModified(WriteLibrary("a/rocks.g", OneEntry("rock", 1.0f)), c.timeA);
        // The spelling differs from the entry in "a" and from the lookup below, so the case also
        // fails if names are compared with regard to case.
        SetModified(WriteLibrary("b/rocks.g", OneEntry("ROCK", 2.0f)), c.timeB);
        MakeWorld();
        world->OpenLibraries();
        // Both files count as open libraries even though just one of them supplies the prototype.
        ASSERT_EQ(world->LibraryCount(), 2);
        GNode* prototype = world->FindPrototype("Rock");
        ASSERT_NE(prototype, nullptr);
        EXPECT_FLOAT_EQ(prototype->radius, c.expectedRadius);
    }
}

TEST_F(WorldLibraryTest, SecondEntryOfOneFileIsIgnoredAndOnlyDotGFilesAreRead)
{
    KObjectLibrary library = OneEntry("rock", 1.0f);
    // Same name with radius 2.0: if the second entry replaced the first, the radius check below
    // would read 2.0 instead of 1.0.
    library.entries.push_back(kdata::SingleObjectEntry("rock", {kdata::BytesChunk(0, {})}, 2.0f));
    WriteLibrary("rocks.g", library);
    // The extension starts with ".g", so a test for that prefix alone would wrongly accept this
    // file.
    WriteLibrary("rocks.gif", OneEntry("gif", 1.0f));
    world->OpenLibraries();
    EXPECT_EQ(world->LibraryCount(), 1);
    ASSERT_NE(world->FindPrototype("rock"), nullptr);
    EXPECT_FLOAT_EQ(world->FindPrototype("rock")->radius, 1.0f);
    EXPECT_EQ(world->FindEntry("gif"), nullptr);
}

TEST_F(WorldLibraryTest, InstantiateStripsTrailingDigitsAndBlanksAndKeepsTheFullName)
{
    WriteLibrary("trees.g", OneEntry("tree"));
    world->OpenLibraries();
    // "tree12" loses its digits, "tree 7" its digit and then the blank before it; both end as
    // "tree" for the lookup. The node still carries the name that was asked for.
    for (const char* name : {"tree12", "tree 7"}) {
        GNode* node = world->Instantiate(name, 3, 0);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_STREQ(node->Name(), name);
        EXPECT_EQ(node->materialSet, 3);
        EXPECT_TRUE(GWorld::InList(world->Roots(), node));
        EXPECT_EQ(registry.Get(node->registryIndex), node);
    }
    // With 1 as the last argument the copy stays out of the root list, so it belongs to the caller
    // and is deleted here by hand.
    GNode* detached = world->Instantiate("tree", 0, 1);
    ASSERT_NE(detached, nullptr);
    EXPECT_FALSE(GWorld::InList(world->Roots(), detached));
    delete detached;
    // Stripping the digits leaves an empty name, which must give null just as an unknown name and
    // a null pointer do.
    EXPECT_EQ(world->Instantiate("12", 0, 0), nullptr);
    EXPECT_EQ(world->Instantiate("bush", 0, 0), nullptr);
    EXPECT_EQ(world->Instantiate(nullptr, 0, 0), nullptr);
}

TEST_F(WorldLibraryTest, NodeTreeWithLevelsFlagsAndNodeData)
{
    KLibraryEntry entry;
    // Slot 0: a sound marker whose animation record comes first; slot 1: a box volume with body
    // parameters, a shadow model and an animation record it drops; slot 2: no object; slot 3 is
    // used by no node.
    entry.slots.push_back({kdata::AnimChunk(kAnimSquare, 2.0f, 3.0f, 0.25f, 0.1f),
                           kdata::BytesChunk(kObjSoundMarker, kdata::SoundMarkerPayload({0, 0, 1.0f, 4.0f, {}}))});
    entry.slots.push_back({kdata::BodyParamsChunk(0x3), kdata::ShadowModelChunk(1, 42),
                           kdata::AnimChunk(kAnimSine, 1, 1, 0, 0), BoxVolumeChunk()});
    entry.slots.push_back({kdata::NoObjectChunk()});
    entry.slots.push_back({BoxVolumeChunk()});
    kdata::KLibraryNode root;
    root.name = "lamp";
    root.slot = 2;
    // The root's own slot holds no object, so what makes it a GLodNode is in its record, not in an
    // object chunk.
    root.flags = 0x1 | 0x40;
    // Each level gives a record index, then its near and far distance: record 1 from 0 to 40,
    // record 2 from 40 to 100. Those two records set no parent; being named here is what gives
    // them a place in the tree.
    root.levels = {{1, 0.0f, 40.0f}, {2, 40.0f, 100.0f}};
    kdata::KLibraryNode fine;
    fine.name = "fine";
    fine.slot = 0;
    fine.flags = 0x2 | 0x10;
    fine.value = 77;
    kdata::KLibraryNode coarse;
    coarse.name = "coarse";
    coarse.slot = 1;
    coarse.flags = 0x20;
    kdata::KLibraryNode child;
    child.name = "child";
    child.parent = 0;
    child.slot = 9;   // no such slot: no object
    child.matrix = kdata::IdentityPlacement(1, 2, 3);
    // The order fixes the indices used above: root 0, fine 1, coarse 2, child 3. Moving a record
    // means changing the levels and the parent as well.
    entry.nodes = {root, fine, coarse, child};
    KObjectLibrary library;
    library.entries.push_back(entry);
    WriteLibrary("lamps.g", library);
    world->OpenLibraries();

    GNode* prototype = world->FindPrototype("lamp");
    ASSERT_NE(prototype, nullptr);
    auto* lod = dynamic_cast<GLodNode*>(prototype);
    ASSERT_NE(lod, nullptr);
    EXPECT_TRUE(lod->flags & kNodeExternalLod);
    EXPECT_EQ(lod->object, nullptr);
    ASSERT_EQ(lod->LevelCount(), 2);
    GNode* fineNode = lod->LevelAt(0).node;
    GNode* coarseNode = lod->LevelAt(1).node;
    ASSERT_NE(fineNode, nullptr);
    EXPECT_STREQ(fineNode->Name(), "fine");
    EXPECT_STREQ(coarseNode->Name(), "coarse");
    // Index 2 is one past the two stored levels. It answers with no node and a range that starts
    // at the last maximum, 100, and runs to 100000, so a distance beyond the last level still gets
    // a defined result.
    EXPECT_EQ(lod->LevelAt(2).node, nullptr);
    EXPECT_FLOAT_EQ(lod->LevelAt(2).minimum, 100.0f);
    EXPECT_FLOAT_EQ(lod->LevelAt(2).maximum, 100000.0f);

    EXPECT_EQ(fineNode->recordValue, 77u);
    EXPECT_TRUE(fineNode->flags & kNodeFaceCamera);
    auto* marker = dynamic_cast<GSoundMarker*>(fineNode->GetObject());
    ASSERT_NE(marker, nullptr);
    // The animation record stood before the marker in slot 0 and must end up on the object that
    // closes the slot.
    EXPECT_EQ(marker->anim.kind, kAnimSquare);
    EXPECT_FLOAT_EQ(marker->anim.speed, 3.0f);
    EXPECT_FLOAT_EQ(marker->outerRadius, 4.0f);

    // The record sets the single bit 0x20, yet four node flags are checked here.
    EXPECT_TRUE(coarseNode->flags & kNodeTurnVertical);
    EXPECT_NE(dynamic_cast<GBoxVolume*>(coarseNode->GetObject()), nullptr);
    EXPECT_TRUE(coarseNode->flags & kNodeShadowCaster);
    EXPECT_TRUE(coarseNode->flags & kNodePhysics);
    EXPECT_TRUE(coarseNode->flags & kNodeInvisible);
    ASSERT_NE(coarseNode->FindData(GNodeData::kBodyParams), nullptr);
    // The cast relies on the kBodyParams tag to tell which class the data has. The value 3 is the
    // 0x3 written into slot 1.
    EXPECT_EQ(static_cast<GBodyParams*>(coarseNode->FindData(GNodeData::kBodyParams))->state.flags, 3u);

    // Records 1 and 2 precede the child in the file, but as levels they must not stand before it
    // in the root's child list.
    GNode* childNode = lod->firstChild;
    ASSERT_NE(childNode, nullptr);
    EXPECT_STREQ(childNode->Name(), "child");
    EXPECT_EQ(childNode->GetObject(), nullptr);
    EXPECT_FLOAT_EQ(childNode->local.t.z, 3.0f);
    // A slot index out of range costs the node its object and leaves a warning; the node itself
    // and its placement survive.
    EXPECT_TRUE(WarningsHave("names object slot 9"));
}

// An unknown type, and the light of type 10, which only code makes (the level's global light):
// both become a plain object with a warning, and the rest of the library loads.
TEST_F(WorldLibraryTest, UnknownClosingChunkBecomesAPlainObject)
{
    for (int type : {99, static_cast<int>(kObjLight)}) {
        SCOPED_TRACE(type);
        KObjectLibrary library;
        library.entries.push_back(
            kdata::SingleObjectEntry("thing", {kdata::BytesChunk(static_cast<uint32_t>(type), std::vector<uint8_t>(44))}));
        // A second entry after the odd one shows that reading goes on past it.
        library.entries.push_back(kdata::SingleObjectEntry("next", {BoxVolumeChunk()}));
        WriteLibrary("things.g", library);
        MakeWorld();
        ClearWarnings();
        world->OpenLibraries();
        GNode* thing = world->FindPrototype("thing");
        ASSERT_NE(thing, nullptr);
        ASSERT_NE(thing->GetObject(), nullptr);
        EXPECT_EQ(thing->GetObject()->GetType(), kObjBase);
        EXPECT_TRUE(WarningsHave("Cannot load object of type " + std::to_string(type) + " thing"));
        EXPECT_NE(world->FindPrototype("next"), nullptr);
        GNode* copy = world->Instantiate("thing", 0, 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(world->Lights(), nullptr);
    }
}

// Records that hang nowhere (parent -1 past the root) are dropped, each object they carry freed
// exactly once: one of their own, one with a child of its own, one shared with the root.
// AddressSanitizer watches the frees.
TEST_F(WorldLibraryTest, RecordsThatHangNowhereAreDroppedAndTheirObjectsFreedOnce)
{
    // The helper supplies record 0 on slot 0. The records pushed below become loose 1, child 2,
    // sharing 3 and kept 4, which are the numbers the warnings name.
    KLibraryEntry entry = kdata::SingleObjectEntry("rooted", {BoxVolumeChunk()});
    entry.slots.push_back({BoxVolumeChunk(3.0f)});
    entry.slots.push_back({BoxVolumeChunk(4.0f)});
    kdata::KLibraryNode loose;
    loose.name = "loose";
    loose.slot = 1;
    kdata::KLibraryNode child = loose;
    child.name = "child of loose";
    child.slot = 2;
    child.parent = 1;
    kdata::KLibraryNode sharing = loose;
    sharing.name = "sharing";
    sharing.slot = 0;
    kdata::KLibraryNode kept = loose;
    kept.name = "kept";
    // Shares slot 2 with the child of the dropped record, so freeing that branch must leave this
    // object alive for the node that stays.
    kept.slot = 2;
    kept.parent = 0;
    entry.nodes.push_back(loose);
    entry.nodes.push_back(child);
    entry.nodes.push_back(sharing);
    entry.nodes.push_back(kept);
    KObjectLibrary library;
    library.entries.push_back(entry);
    WriteLibrary("rooted.g", library);
    world->OpenLibraries();
    GNode* prototype = world->FindPrototype("rooted");
    ASSERT_NE(prototype, nullptr);
    EXPECT_TRUE(WarningsHave("node record 1 hangs nowhere"));
    EXPECT_TRUE(WarningsHave("node record 3 hangs nowhere"));
    EXPECT_FALSE(WarningsHave("node record 2 hangs"));   // it goes with its parent
    ASSERT_NE(prototype->GetObject(), nullptr);
    // Records 0 and 3 both used slot 0. Once record 3 is dropped a single holder remains; a count
    // of 2 would mean the dropped node never gave up its share.
    EXPECT_EQ(prototype->GetObject()->ShareCount(), 1);
    GNode* keptNode = prototype->FindByName("kept");
    ASSERT_NE(keptNode, nullptr);
    EXPECT_EQ(keptNode->GetObject()->ShareCount(), 1);
    EXPECT_EQ(prototype->FindByName("loose"), nullptr);
    // Copying and deleting the tree uses the remaining objects again, which would expose one that
    // had been freed too early.
    GNode* copy = world->Instantiate("rooted", 0, 0);
    ASSERT_NE(copy, nullptr);
    world->DeleteObject(copy);
}

// Entries damaged in one way each: the entry gives no prototype, says why, and the next request
// tries again.
TEST_F(WorldLibraryTest, DamagedEntriesAreRefused)
{
    // Each case takes an intact entry, spoils it through the damage function and names a piece of
    // the warning that must follow.
    struct Case {
        const char* what;
        std::function<void(KLibraryEntry&)> damage;
        const char* warning;
    };
    // Gives the chunk a stated size and no function to write a body, so the size in the file can
    // disagree with what follows it.
    auto chunkOfSize = [](uint32_t size) { return KChunk{kObjBoxVolume, nullptr, static_cast<int64_t>(size)}; };
    const std::vector<Case> cases = {
        {"chunk size 0", [&](KLibraryEntry& e) { e.slots[0] = {chunkOfSize(0)}; }, "has size 0"},
        {"chunk size 7", [&](KLibraryEntry& e) { e.slots[0] = {chunkOfSize(7)}; }, "has size 7"},
        {"chunk past the file", [&](KLibraryEntry& e) { e.slots[0] = {chunkOfSize(100000)}; }, "has size 100000"},
        {"record shorter than the object's",
         [](KLibraryEntry& e) { e.slots[0] = {kdata::BytesChunk(kObjBoxVolume, {0, 0, 0, 0})}; }, "cannot be read"},
        {"object that cannot be loaded", [](KLibraryEntry& e) { e.slots[0] = {kdata::BytesChunk(22, {})}; },
         "cannot be read"},
        {"later parent", [](KLibraryEntry& e) {
             // Pushing a vector's own element is well defined even if the storage moves. The copy
             // becomes record 1, and parent 1 is then its own index, whereas a parent must have a
             // lower one.
             e.nodes.push_back(e.nodes[0]);
             e.nodes[1].parent = 1;
         }, "not an earlier record"},
        {"level naming itself", [](KLibraryEntry& e) { e.nodes[0].levels = {{0, 0.0f, 10.0f}}; },
         "names record 0"},
        {"level out of range", [](KLibraryEntry& e) { e.nodes[0].levels = {{5, 0.0f, 10.0f}}; }, "names record 5"},
        {"level that is a child already", [](KLibraryEntry& e) {
             // Record 1 would hang under the root twice, once as a child and once as a level, and
             // a node may have just one place.
             e.nodes.push_back(e.nodes[0]);
             e.nodes[1].parent = 0;
             e.nodes[0].levels = {{1, 0.0f, 10.0f}};
         }, "already has a place"},
        {"levels owning each other", [](KLibraryEntry& e) {
             // Records 1 and 2 name each other as levels, so following the levels would go round
             // without end unless the loop is noticed.
             e.nodes.push_back(e.nodes[0]);
             e.nodes.push_back(e.nodes[0]);
             e.nodes[1].levels = {{2, 0.0f, 10.0f}};
             e.nodes[2].levels = {{1, 0.0f, 10.0f}};
         }, "its own ancestor"},
        {"short animation record", [](KLibraryEntry& e) {
             // Goes in front of the box volume, which stays intact, so the refusal can come from
             // the animation record alone.
             e.slots[0].insert(e.slots[0].begin(), kdata::BytesChunk(39, std::vector<uint8_t>(96)));
         }, "animation record of 96 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KLibraryEntry entry = kdata::SingleObjectEntry("broken", {BoxVolumeChunk()});
        c.damage(entry);
        KObjectLibrary library;
        library.entries.push_back(entry);
        WriteLibrary("broken.g", library);
        MakeWorld();
        // Warnings are cleared for each case, or text left by an earlier one could satisfy the
        // check; "cannot be read" is expected by two cases.
        ClearWarnings();
        world->OpenLibraries();
        // Damage inside an entry does not keep it out of the index; it shows when the prototype is
        // requested.
        ASSERT_NE(world->FindEntry("broken"), nullptr);
        EXPECT_EQ(world->FindPrototype("broken"), nullptr);
        EXPECT_EQ(world->Instantiate("broken", 0, 0), nullptr);
        EXPECT_TRUE(WarningsHave(c.warning)) << Warnings();
    }
}

TEST_F(WorldLibraryTest, DamagedShadowModelsGiveNoShadowButTheObjectLoads)
{
    // Three ways to spoil the record: a subdivision level of 10, a body of 47 bytes, and a 48-byte
    // body whose count asks for more than it holds.
    for (const KChunk& shadow : {kdata::ShadowModelChunk(10, 1), kdata::BytesChunk(1, std::vector<uint8_t>(47)),
                                 KChunk{1, [](std::vector<uint8_t>& out) {
                                            out.assign(48, 0);
                                            out[44] = 200;   // 200 records in a 48-byte chunk
                                        }}}) {
        KObjectLibrary library;
        library.entries.push_back(kdata::SingleObjectEntry("shade", {shadow, BoxVolumeChunk()}));
        WriteLibrary("shade.g", library);
        MakeWorld();
        world->OpenLibraries();
        GNode* prototype = world->FindPrototype("shade");
        // Unlike a short animation record, which refuses the whole entry, a bad shadow model costs
        // the shadow and nothing else.
        ASSERT_NE(prototype, nullptr);
        EXPECT_FALSE(prototype->flags & kNodeShadowCaster);
        EXPECT_EQ(prototype->FindData(GNodeData::kShadowCaster), nullptr);
    }
    // The loop does not clear the warnings, so texts from different passes can be checked together
    // here.
    EXPECT_TRUE(WarningsHave("subdivision level 10"));
    EXPECT_TRUE(WarningsHave("too short for its records"));
}

TEST_F(WorldLibraryTest, DirectoryLimitsAndEntryNames)
{
    // Overwrites the entry count at byte 22 after the file is built, so the stated count need not
    // match the entries present.
    auto withCount = [](KObjectLibrary library, uint32_t count) {
        std::vector<uint8_t> bytes = kdata::BuildObjectLibrary(library);
        kdata::PatchU32(bytes, 22, count);
        return bytes;
    };
    KObjectLibrary skipped;
    // The count has to be backed by real directory places here, so 10000 skipped entries are made
    // and the first is replaced by one that can be found.
    for (int i = 0; i < 10000; ++i) skipped.entries.push_back({{}, {}, true});
    skipped.entries[0] = kdata::SingleObjectEntry("edge", {BoxVolumeChunk()});
    ASSERT_TRUE(kdata::WriteBytes((objects / "edge.g").string(), withCount(skipped, 10000)));
    // One above the limit: 10000 is accepted and 10001 refuses the library, although its one entry
    // is intact.
    ASSERT_TRUE(kdata::WriteBytes((objects / "over.g").string(), withCount(OneEntry("over"), 10001)));
    // Read as a signed 32-bit number this count is -1, which would slip under a check for the
    // upper limit alone.
    ASSERT_TRUE(kdata::WriteBytes((objects / "negative.g").string(), withCount(OneEntry("negative"), 0xFFFFFFFFu)));
    // A name whose length byte runs past the node block: refused, the library's other entries stay.
    KObjectLibrary names = OneEntry("ok");
    names.entries.push_back(OneEntry("x").entries[0]);
    std::vector<uint8_t> bytes = kdata::BuildObjectLibrary(names);
    // Follows the file's own offsets, low byte first: bytes 0x34 and 0x12 give 0x1234. Two bytes
    // suffice while the file is shorter than 65536 bytes. The fixed positions here and below
    // follow the layout BuildObjectLibrary writes and must change with it.
    const uint32_t secondEntry = static_cast<uint32_t>(bytes[bytes.size() - 8]) | bytes[bytes.size() - 7] << 8;
    const uint32_t blockAt = secondEntry + (bytes[secondEntry + 12] | bytes[secondEntry + 13] << 8);
    bytes[blockAt + 68] = 255;
    ASSERT_TRUE(kdata::WriteBytes((objects / "names.g").string(), bytes));

    world->OpenLibraries();
    EXPECT_NE(world->FindEntry("edge"), nullptr);
    EXPECT_EQ(world->FindEntry("over"), nullptr);
    EXPECT_EQ(world->FindEntry("negative"), nullptr);
    EXPECT_NE(world->FindEntry("ok"), nullptr);
    EXPECT_EQ(world->FindEntry("x"), nullptr);
    EXPECT_TRUE(WarningsHave("does not fit its node block"));
}

// Every prefix of a valid library, and the library with any one byte set to 0xFF, loads what it
// can without reading past the file or past a chunk.
TEST_F(WorldLibraryTest, TruncatedAndCorruptedLibrariesAreReadSafely)
{
    KLibraryEntry entry;
    entry.slots.push_back({kdata::BodyParamsChunk(1), kdata::AnimChunk(1, 1, 1, 0, 0),
                           kdata::BytesChunk(kObjSoundMarker, kdata::SoundMarkerPayload({}))});
    kdata::KLibraryNode root;
    root.name = "mast";
    root.slot = 0;
    // Copied before the root gets its levels; taken afterwards, record 1 would carry a level that
    // names itself and the intact library would be refused.
    kdata::KLibraryNode level = root;
    level.name = "mast level";
    root.levels = {{1, 0.0f, 50.0f}};
    entry.nodes = {root, level};
    KObjectLibrary library;
    library.entries.push_back(entry);
    const std::vector<uint8_t> bytes = kdata::BuildObjectLibrary(library);
    int loaded = 0;
    // Runs from the empty file up to and including the full length. Only the last pass may give a
    // node, so the count of loaded copies must end at exactly 1.
    for (size_t length = 0; length <= bytes.size(); ++length) {
        ASSERT_TRUE(kdata::WriteBytes((objects / "mast.g").string(),
                                      std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(length))));
        MakeWorld();
        world->OpenLibraries();
        if (GNode* node = world->Instantiate("mast", 0, 0)) {
            ++loaded;
            EXPECT_EQ(length, bytes.size());
            EXPECT_STREQ(node->Name(), "mast");
        }
    }
    EXPECT_EQ(loaded, 1);
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::vector<uint8_t> damaged = bytes;
        damaged[at] = 0xFF;
        ASSERT_TRUE(kdata::WriteBytes((objects / "mast.g").string(), damaged));
        MakeWorld();
        world->OpenLibraries();
        // Some changed bytes do no harm, so either outcome is accepted. When a node does come,
        // deleting it also runs the cleanup on whatever was loaded.
        if (GNode* node = world->Instantiate("mast", 0, 0)) world->DeleteObject(node);
    }
}

// A light of a given kind: 0 directional, else local.
class LightObject : public GObject {
public:
    // The tests need this class because a light's chunk in a library becomes a plain object, so no
    // file can supply a light.
    LightObject(GWorldContext* app, int lightKind) : GObject(app), kind(lightKind) {}
    int GetType() const override { return kObjLight; }
    // Falls back to the base class, so questions about the base types keep their answers.
    int IsKindOf(int type) const override { return type == kObjLight || GObject::IsKindOf(type); }
    int LightKind() const override { return kind; }
    int kind;
};

// Adds helpers for building trees of lights in code and for reading the world's light list back as
// names.
class LightListTest : public WorldLibraryTest {
protected:
    // Returns a heap node that is not yet known to the world. With a parent it goes with that
    // tree; without one the caller must add it or delete it.
    GNode* Lit(const char* name, int kind, GNode* parent)
    {
        auto* node = new GNode(&world->context);
        node->SetName(name);
        node->SetObject(new LightObject(&world->context, kind));
        if (parent) parent->AttachChild(node, 0);
        return node;
    }
    // Names come in list order, so one comparison checks both which lights are listed and how they
    // are sorted.
    std::vector<std::string> Listed()
    {
        std::vector<std::string> order;
        GWorld::ForEach(world->Lights(), [&order](GNode* n) { order.push_back(n->Name()); });
        return order;
    }
};

TEST_F(LightListTest, DirectionalLightsComeFirstAndADeletedTreesLightsLeave)
{
    GNode* first = Lit("local", 1, nullptr);
    Lit("sun", 0, first);
    Lit("spot", 2, first);
    // The result is 1 although three lights join the list, so it is not a count of lights.
    EXPECT_EQ(world->AddObject(first, 0), 1);
    EXPECT_EQ(world->RegisterLights(first), 0);   // already in the list: nothing added
    GNode* other = Lit("other", 3, nullptr);
    world->AddObject(other, 0);
    // The sun moves ahead of its own parent because its kind is 0. The others keep the order in
    // which they were met, parent before child, then the tree added later.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"sun", "local", "spot", "other"}));

    world->DeleteObject(first);
    EXPECT_EQ(Listed(), std::vector<std::string>{"other"});
    EXPECT_FALSE(GWorld::InList(world->Roots(), first));
}

// A light node deleted without the world's help (a copy that was never placed, a child cut off
// its tree) leaves the light list with it: the list never names a deleted node.
TEST_F(LightListTest, DeletedLightNodesLeaveTheList)
{
    GNode* copy = Lit("copy", 1, nullptr);
    GNode* lamp = Lit("lamp", 1, copy);
    // Even with 1 as the second argument, both lights of the tree enter the list.
    world->AddObject(copy, 1);
    GNode* sun = Lit("sun", 0, nullptr);
    world->AddObject(sun, 0);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"sun", "copy", "lamp"}));
    // The lamp still hangs under the copy. Its deletion must also take it out of the parent's
    // children, or deleting the copy below would free it a second time.
    delete lamp;
    EXPECT_EQ(Listed(), (std::vector<std::string>{"sun", "copy"}));
    delete copy;
    EXPECT_EQ(Listed(), std::vector<std::string>{"sun"});
    world->DeleteObject(sun);
    EXPECT_EQ(world->Lights(), nullptr);
}

TEST_F(WorldLibraryTest, ClearDeletesRootsAndPrototypesButKeepsTheIndex)
{
    KObjectLibrary library;
    library.entries.push_back(kdata::SingleObjectEntry("vol", {BoxVolumeChunk()}));
    WriteLibrary("vol.g", library);
    world->OpenLibraries();
    GNode* node = world->Instantiate("vol", 0, 0);
    ASSERT_NE(node, nullptr);
    // Placing is what puts the volume into the context's list; without it the null check after
    // Clear would prove nothing.
    node->PlaceObjects(nullptr, nullptr);
    EXPECT_NE(world->context.boxVolumes, nullptr);
    // A null view still counts, which gives Clear something to remove.
    world->AddView(nullptr);
    world->Clear();
    EXPECT_EQ(world->Roots(), nullptr);
    EXPECT_EQ(world->ViewCount(), 0);
    EXPECT_EQ(world->context.boxVolumes, nullptr);   // the placed volume left with its tree
    // The entry itself must survive Clear, with its prototype pointer reset; a pointer left behind
    // would lead the next Instantiate to a deleted node.
    EXPECT_EQ(world->FindEntry("vol")->prototype, nullptr);
    EXPECT_NE(world->Instantiate("vol", 0, 0), nullptr);   // loads again on demand
}

TEST(WorldHash, BucketsOfNamesIgnoreCase)
{
    EXPECT_EQ(GWorld::HashName("Tree"), GWorld::HashName("TREE"));
    EXPECT_EQ(GWorld::HashName(""), 0);
    // Worked out: 0x4100 ^ 0x42 is 0x4142, or 16706, which falls in bucket 6 of 100.
    EXPECT_EQ(GWorld::HashName("ab"), ('A' << 8) ^ 'B');
    // High bytes are taken unsigned, giving one bucket for insertion and lookup.
    EXPECT_GE(GWorld::HashName("\xE9t\xE9") % 100, 0);
}

} // namespace
