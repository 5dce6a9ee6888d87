/*
 * Tests a driving graph of nodes and one-way links in four areas: its file form, its generation
 * from race markers, path search and following, and its debug drawing. The fixture wires a
 * scripted race and the game parameters into a rigid-body world and works on that world's own
 * graph, so a test changes markers, mode or parameters first and then calls the graph. Links only
 * become usable for paths once they carry driving statistics, which the helpers supply. Searches
 * hand out numbered path slots that stay taken until they are freed. The last test runs the same
 * machinery over the two demo levels and checks their stored graphs against freshly placed ones.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kdata/KAIGraphWriter.h"
#include "kdata/KDemoAIGraph.h"
#include "kdata/KDemoArena.h"
#include "kdata/KDemoMeshes.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KDemoWorld.h"
#include "core/GLog.h"
#include "render/RecordingRend.h"
#include "sim/CAIGraph.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "support/EngineTest.h"
#include "support/TestSupport.h"
#include "sys/SysFile.h"
#include "world/GView.h"
#include "world/GWorldContext.h"

namespace {

using kdata::KAIGraphDesc;
using kdata::KAILinkDesc;
using kdata::KAINodeDesc;

// Builds an unrotated placement, so a node or marker made from it has its second axis, the forward
// direction, along +y. The checkpoint test relies on this.
Matrix34 At(float x, float y, float z)
{
    Matrix34 m{};
    m.R.SetIdentity();
    m.t = {x, y, z};
    return m;
}

// Markers by group, the game mode: what the graph reads of a race.
struct MarkerRace : CCarRace {
    // Indexed directly by group number, 0 to 8. The graph takes nodes from groups 2, 0, 8 and 1;
    // what is put in other groups must leave it unchanged.
    std::vector<Matrix34> markers[9];
    int mode = 0;
    int GraphGameMode() override { return mode; }
    int GraphMarkerCount(int group) override { return static_cast<int>(markers[group].size()); }
    int GraphMarker(int group, int index, Matrix34& matrix) override
    {
        // A bad index answers 0 and leaves the caller's matrix untouched.
        if (index < 0 || index >= GraphMarkerCount(group)) return 0;
        matrix = markers[group][static_cast<size_t>(index)];
        return 1;
    }
};

// The link targets of a node in list order.
std::vector<int> Targets(const CAIGraph& graph, int node)
{
    std::vector<int> out;
    // Follows the links through their next index until a negative one ends the list. The result
    // keeps list order, which several tests compare exactly: AddLink and reading put new links in
    // front, while BuildLinks leaves the nearest first.
    for (int l = graph.Node(node).firstLink; l >= 0; l = graph.Link(l).next) out.push_back(graph.Link(l).target);
    return out;
}

// A link as driven: `successes` of `attempts` taking `seconds` each.
void Drive(AILink& link, int successes, int attempts, float seconds)
{
    // The time sum covers successful runs only, so averageTime comes out as `seconds` again. The
    // ratios are stored in the link rather than worked out on use, so RecomputeStats has to follow
    // every change to the counts or sums.
    link.successes = static_cast<uint16_t>(successes);
    link.attempts = static_cast<uint16_t>(attempts);
    link.timeSum = seconds * static_cast<float>(successes);
    link.RecomputeStats();
}

size_t Lines(const std::string& text)
{
    // Each warning takes one line of the log, so counting newlines counts warnings.
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Holds one world with its race and parameters, plus a fresh folder for the graph file. Extra
// graphs built with &bodies see the same race and parameters; those built without it serve for
// reading, writing and the empty search, which need neither.
class AIGraphTest : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it prepares the log the warning checks read. Race
        // and parameters must be attached before a test places nodes, since the graph reads both
        // through the world.
        WarningLogTest::SetUp();
        dir = testsupport::FreshDir("level");
        bodies.race = &race;
        bodies.params = &params;
    }
    // Writes "<dir>/track.ai" and loads it through a graph whose world folder is dir.
    int LoadBytes(CAIGraph& graph, const std::vector<uint8_t>& bytes)
    {
        testsupport::WriteFile(dir / "track.ai", std::string(bytes.begin(), bytes.end()));
        return LoadTrack(graph);
    }
    int LoadTrack(CAIGraph& graph)
    {
        // Load takes a bare level name and looks under the current directory, so the directory is
        // switched for the length of this call. The full path set afterwards keeps a later Save
        // independent of where the process stands.
        testsupport::ScopedCurrentDir here(dir);
        const int result = graph.Load("track");
        graph.SetFilePath((dir / "track.ai").string());
        return result;
    }

    std::filesystem::path dir;
    MarkerRace race;
    GameParams params;
    CRigidBodyWorld bodies;
    CAIGraph& graph = bodies.aiGraph;
};

// ---- the file ----

TEST_F(AIGraphTest, AnOldFormatFileGivesPositionsWithIdentityRotationsAndNoFlags)
{
    KAIGraphDesc desc;
    // Format 0 carries neither rotation nor flags, so the reader has to fill in both.
    desc.format = 0;
    desc.nodes.resize(2);
    desc.nodes[0].position = {1, 2, 3};
    desc.nodes[0].links = {{1, 5.0f, 0, 0, 0, 0}};
    desc.nodes[1].position = {4, 5, 6};
    desc.nodes[1].links = {{0, 5.0f, 0, 0, 0, 0}};
    ASSERT_EQ(LoadBytes(graph, kdata::AIGraphFile(desc)), 1);
    ASSERT_EQ(graph.NodeCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(graph.Node(i).flags, 0);
        // Indices 0, 4 and 8 are the diagonal of the 3x3 rotation, the only places where k % 4 is
        // 0 below 9.
        for (int k = 0; k < 9; ++k) EXPECT_EQ(graph.Node(i).matrix.R.m[k], k % 4 == 0 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(graph.Node(1).Position().y, 5.0f);
    // Reading also fills in the inverse matrix. With no rotation it is just the negated position,
    // so z = 6 gives -6.
    EXPECT_EQ(graph.Node(1).inverse.t.z, -6.0f);
    EXPECT_EQ(Warnings(), "");
}

TEST_F(AIGraphTest, ReadLinksCarryTheirDerivedStatistics)
{
    KAIGraphDesc desc;
    desc.nodes.resize(2);
    // The fields are target, length, time sum, damage sum, successes and attempts. The first link
    // therefore has 3 successes in 4 attempts over 12 s with 0.6 damage: ratio 3/4 = 0.75, time
    // 12/3 = 4 and damage 0.6/3 = 0.2. The averages divide by successes, not attempts.
    desc.nodes[0].links = {{1, 10.0f, 12.0f, 0.6f, 3, 4}, {1, 10.0f, 0.0f, 0.0f, 0, 0}};
    desc.nodes[1].links = {{0, 10.0f, 7.0f, 0.0f, 0, 2}};
    ASSERT_EQ(LoadBytes(graph, kdata::AIGraphFile(desc)), 1);
    // The list is the file's order reversed.
    const AILink& driven = graph.Link(graph.Link(graph.Node(0).firstLink).next);
    EXPECT_FLOAT_EQ(driven.successRatio, 0.75f);
    EXPECT_FLOAT_EQ(driven.averageTime, 4.0f);
    EXPECT_FLOAT_EQ(driven.averageDamage, 0.2f);
    const AILink& never = graph.Link(graph.Node(0).firstLink);
    // -1 stands for "not known" and is kept apart from 0. A link never attempted has no ratio at
    // all, while one that failed twice has a true ratio of 0 but still no averages, as there is no
    // success to divide by.
    EXPECT_EQ(never.successRatio, -1.0f);
    EXPECT_EQ(never.averageTime, -1.0f);
    const AILink& failed = graph.Link(graph.Node(1).firstLink);
    EXPECT_EQ(failed.successRatio, 0.0f);
    EXPECT_EQ(failed.averageTime, -1.0f);
    EXPECT_EQ(failed.averageDamage, -1.0f);
}

TEST_F(AIGraphTest, WritingReversesEachListAndTwiceGivesTheFileBack)
{
    KAIGraphDesc desc;
    desc.nodes.resize(3);
    desc.nodes[0].flags = 1;
    // A quarter turn and uneven flags and statistics, so that a swapped or dropped field shows up
    // in the byte comparison.
    desc.nodes[0].rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    desc.nodes[0].position = {10, 20, 30};
    desc.nodes[0].links = {{1, 3.5f, 1, 2, 3, 4}, {2, 4.5f, 5, 6, 7, 8}};
    desc.nodes[1].flags = 3;
    // Three links, one of them back to node 1 itself. Reading puts each in front of the last, so
    // file order 2, 0, 1 becomes list order 1, 0, 2.
    desc.nodes[1].links = {{2, 1, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}, {1, 3, 0, 0, 0, 0}};
    desc.nodes[2].links = {{0, 9, 0, 0, 0, 1}};
    const std::vector<uint8_t> input = kdata::AIGraphFile(desc);
    ASSERT_EQ(LoadBytes(graph, input), 1);
    EXPECT_EQ(Targets(graph, 1), (std::vector<int>{1, 0, 2}));

    std::string once;
    ASSERT_EQ(graph.Write(once), 1);
    KAIGraphDesc reversed = desc;
    // Write walks the list from its head, and the list is already the reverse of the file, so the
    // expected bytes come from the same description with each node's links turned round.
    for (KAINodeDesc& node : reversed.nodes) std::reverse(node.links.begin(), node.links.end());
    const std::vector<uint8_t> expected = kdata::AIGraphFile(reversed);
    EXPECT_EQ(std::vector<uint8_t>(once.begin(), once.end()), expected);

    CAIGraph again;
    // A second read and write reverses the lists again, which restores the input byte for byte. A
    // single round trip is not expected to be identical.
    ASSERT_EQ(again.Read(reinterpret_cast<const uint8_t*>(once.data()), once.size()), 1);
    std::string twice;
    ASSERT_EQ(again.Write(twice), 1);
    EXPECT_EQ(std::vector<uint8_t>(twice.begin(), twice.end()), input);
}

TEST_F(AIGraphTest, EveryLinkTargetIsWrittenThoughItHasNoLinks)
{
    graph.AddNode(At(0, 0, 0), 0);
    graph.AddNode(At(5, 0, 0), 0);   // no links, not a target: left out
    graph.AddNode(At(9, 0, 0), 2);   // a target without links of its own
    // Leaving out node 1 renumbers what follows: node 2 becomes record 1 in the file, and the
    // link's target has to be rewritten from 2 to 1 to match. The x of 9 and the flags of 2 below
    // show it is the right node.
    graph.AddLink(0, 2, 9.0f);
    std::string bytes;
    ASSERT_EQ(graph.Write(bytes), 1);
    CAIGraph back;
    ASSERT_EQ(back.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
    ASSERT_EQ(back.NodeCount(), 2);
    EXPECT_EQ(Targets(back, 0), std::vector<int>{1});
    EXPECT_EQ(back.Node(1).Position().x, 9.0f);
    EXPECT_EQ(back.Node(1).flags, 2);
}

TEST_F(AIGraphTest, MoreNodesThanAFileCanIndexAreNotWritten)
{
    // The <= adds one node more than the limit. The chain of links matters too, because nodes that
    // neither have links nor are targets are not written and so would not count against it.
    for (int i = 0; i <= CAIGraph::kMaxSavedNodes; ++i) graph.AddNode(At(static_cast<float>(i), 0, 0), 0);
    for (int i = 0; i < CAIGraph::kMaxSavedNodes; ++i) graph.AddLink(i, i + 1, 1.0f);
    std::string bytes;
    EXPECT_EQ(graph.Write(bytes), 0);
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(Warnings().find("32768 nodes"), std::string::npos) << Warnings();

    // One node fewer fits.
    CAIGraph fits;
    for (int i = 0; i < CAIGraph::kMaxSavedNodes; ++i) fits.AddNode(At(static_cast<float>(i), 0, 0), 0);
    // The last node gets no link of its own but is still written as the target of the one before,
    // so exactly kMaxSavedNodes records are needed.
    for (int i = 0; i + 1 < CAIGraph::kMaxSavedNodes; ++i) fits.AddLink(i, i + 1, 1.0f);
    EXPECT_EQ(fits.Write(bytes), 1);
}

TEST_F(AIGraphTest, AFailedSaveKeepsTheOldFileAndWarns)
{
    graph.AddNode(At(0, 0, 0), 0);
    graph.AddNode(At(3, 0, 0), 0);
    graph.AddLink(0, 1, 3.0f);
    graph.SetFilePath((dir / "track.ai").string());
    testsupport::WriteFile(dir / "track.ai", "old graph");
    // The fault makes the save fail as on a full disk. It is switched off straight after, so that
    // reading the file back and the second Save run normally.
    sys::SetFileFault(sys::kFileFullDisk, 0);
    EXPECT_EQ(graph.Save(), 0);
    sys::SetFileFault(sys::kFileFaultNone, 0);
    // A failed save must not have touched the earlier content, so the file can't simply be
    // truncated and rewritten in place.
    EXPECT_EQ(testsupport::ReadFile(dir / "track.ai"), "old graph");
    EXPECT_FALSE(Warnings().empty());
    EXPECT_EQ(graph.Save(), 1);
    CAIGraph back;
    ASSERT_EQ(LoadTrack(back), 1);
    EXPECT_EQ(back.LinkCount(), 1);
}

TEST_F(AIGraphTest, AMissingFileLeavesTheGraphEmptyWithoutAWarning)
{
    // A node is put in first to show that Load empties the graph even when there is no file to
    // read. A missing file is an ordinary case and gives no warning, unlike a damaged one.
    graph.AddNode(At(0, 0, 0), 0);
    EXPECT_EQ(LoadTrack(graph), 0);
    EXPECT_EQ(graph.NodeCount(), 0);
    EXPECT_EQ(Warnings(), "");
}

// A sound two-node file the damaged cases start from.
KAIGraphDesc SoundPair()
{
    // Loads without complaint as it stands, so each damaged case fails only for the one field it
    // changes.
    KAIGraphDesc desc;
    desc.nodes.resize(2);
    desc.nodes[0].position = {0, 0, 0};
    desc.nodes[0].links = {{1, 10.0f, 4.0f, 0.1f, 1, 1}};
    desc.nodes[1].position = {10, 0, 0};
    desc.nodes[1].links = {{0, 10.0f, 4.0f, 0.1f, 1, 1}};
    return desc;
}

TEST_F(AIGraphTest, DamagedFilesGiveAnEmptyGraphAndOneWarning)
{
    struct Case {
        const char* what;
        void (*damage)(KAIGraphDesc&);
    };
    // Each entry breaks one rule of the reader. With two nodes the valid targets are 0 and 1, so 2
    // is the first one past the end. Link counts are signed 16-bit values, so 0xFFFF reads as -1
    // and 0x7FFF as 32767. The huge counts must be refused by comparing them with the bytes left,
    // before anything is sized from them.
    const Case cases[] = {
        {"target past the records", [](KAIGraphDesc& d) { d.nodes[1].links[0].target = 2; }},
        {"negative target", [](KAIGraphDesc& d) { d.nodes[0].links[0].target = -1; }},
        {"negative node count", [](KAIGraphDesc& d) { d.forceCount = true, d.nodeCountOverride = -1; }},
        {"node count past the bytes", [](KAIGraphDesc& d) { d.nodeCountOverride = 3; }},
        {"huge node count", [](KAIGraphDesc& d) { d.nodeCountOverride = 0x7FFFFFFF; }},
        {"negative link count", [](KAIGraphDesc& d) { d.nodes[0].linkCountOverride = 0xFFFF; }},
        {"link count past the bytes", [](KAIGraphDesc& d) { d.nodes[1].linkCountOverride = 2; }},
        {"huge link count", [](KAIGraphDesc& d) { d.nodes[0].linkCountOverride = 0x7FFF; }},
        {"negative length", [](KAIGraphDesc& d) { d.nodes[0].links[0].length = -1.0f; }},
        {"not-a-number time", [](KAIGraphDesc& d) { d.nodes[0].links[0].timeSum = std::numeric_limits<float>::quiet_NaN(); }},
        {"negative time", [](KAIGraphDesc& d) { d.nodes[1].links[0].timeSum = -4.0f; }},
        {"infinite damage", [](KAIGraphDesc& d) { d.nodes[0].links[0].damageSum = std::numeric_limits<float>::infinity(); }},
        {"negative damage", [](KAIGraphDesc& d) { d.nodes[1].links[0].damageSum = -0.5f; }},
        {"position not a number", [](KAIGraphDesc& d) { d.nodes[1].position[2] = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const Case& c : cases) {
        KAIGraphDesc desc = SoundPair();
        c.damage(desc);
        // The log is emptied before each load, so the count of one below belongs to this case
        // alone.
        ClearWarnings();
        EXPECT_EQ(LoadBytes(graph, kdata::AIGraphFile(desc)), 0) << c.what;
        EXPECT_EQ(graph.NodeCount(), 0) << c.what;
        EXPECT_EQ(graph.LinkCount(), 0) << c.what;
        EXPECT_EQ(Lines(Warnings()), 1u) << c.what << ": " << Warnings();
    }
    // Cut anywhere, the file is refused the same way.
    const std::vector<uint8_t> whole = kdata::AIGraphFile(SoundPair());
    // Starts at 0, so an empty file is covered as well: it exists, and is therefore damaged and
    // warned about rather than treated as missing.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        ClearWarnings();
        EXPECT_EQ(LoadBytes(graph, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut))), 0) << cut;
        EXPECT_EQ(graph.NodeCount(), 0) << cut;
        EXPECT_EQ(Lines(Warnings()), 1u) << cut;
    }
    ClearWarnings();
    // The same graph object takes the whole file after all the refusals, so a refused load leaves
    // nothing behind that blocks a later one.
    EXPECT_EQ(LoadBytes(graph, whole), 1);
    EXPECT_EQ(graph.NodeCount(), 2);
    EXPECT_EQ(Warnings(), "");
}

// ---- generation ----

TEST_F(AIGraphTest, NodesComeFromGroupsTwoZeroEightOneAndNoneWithinAMetre)
{
    // The groups are filled in a different order from the one expected, so the order of the nodes
    // can only come from PlaceNodes. Of the six markers in the four groups, the one 0.9 m from its
    // neighbour is dropped and the one exactly 1 m away is kept, which leaves five.
    race.markers[1] = {At(100, 0, 0)};
    race.markers[8] = {At(50, 0, 0), At(50.0f, 0.9f, 0)};
    race.markers[0] = {At(20, 0, 0), At(20, 1.0f, 0)};
    race.markers[2] = {At(0, 0, 0)};
    race.markers[6] = {At(300, 0, 0)};   // items are no markers of the graph
    graph.PlaceNodes();
    ASSERT_EQ(graph.NodeCount(), 5);
    const float xs[5] = {0, 20, 20, 50, 100};
    // The flags tell which group a node came from: group 2 gives 0, group 0 gives 1, group 8 gives
    // 2 and group 1 gives 3.
    const int flags[5] = {0, 1, 1, 2, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(graph.Node(i).Position().x, xs[i]) << i;
        EXPECT_EQ(graph.Node(i).flags, flags[i]) << i;
        EXPECT_EQ(graph.Node(i).saveIndex, i);
        EXPECT_EQ(graph.Node(i).firstLink, -1);
    }
    // Placing again adds nothing: every marker is on a node.
    graph.PlaceNodes();
    EXPECT_EQ(graph.NodeCount(), 5);
}

TEST_F(AIGraphTest, OfCandidatesWithinTheAngleOnlyTheNearestIsLinked)
{
    params[GP_AI_GRAPH_ANGLE] = 20.0f;
    auto direction = [](float degrees, float dist) {
        const float r = degrees * 3.14159265f / 180.0f;
        return At(dist * std::cos(r), dist * std::sin(r), 0);
    };
    // One direction at 10, 20 and 30 m: the nearest only.
    graph.AddNode(At(0, 0, 0), 0);
    // Added out of order, so the 10 m node has index 2. A builder that kept the first one added
    // instead of the nearest would give 1.
    for (float d : {30.0f, 10.0f, 20.0f}) graph.AddNode(direction(0, d), 0);
    graph.BuildLinks();
    EXPECT_EQ(Targets(graph, 0), std::vector<int>{2});

    // 0, 15 and 30 degrees: the 15 is within 20 of the kept 0; the 30 is compared with it alone.
    CAIGraph fan(&bodies);
    fan.AddNode(At(0, 0, 0), 0);
    fan.AddNode(direction(0, 10), 0);
    fan.AddNode(direction(15, 20), 0);
    fan.AddNode(direction(30, 30), 0);
    fan.BuildLinks();
    // Node 2 at 15 degrees is dropped because of node 1. Node 3 is 30 degrees from node 1 and
    // stays; were it also compared with the dropped node 2, only 15 degrees away, it would be
    // lost.
    EXPECT_EQ(Targets(fan, 0), (std::vector<int>{1, 3}));
    EXPECT_FLOAT_EQ(fan.Link(fan.Node(0).firstLink).length, 10.0f);
    // Every target links on, as writing needs.
    for (int i = 0; i < fan.NodeCount(); ++i) EXPECT_NE(fan.Node(i).firstLink, -1) << i;
}

TEST_F(AIGraphTest, OnlyTheEightyNearestWithinTheDistanceAreCandidates)
{
    params[GP_AI_GRAPH_ANGLE] = 0.0f;   // nothing pruned by direction
    params[GP_AI_GRAPH_MAX_DIST] = 500.0f;
    graph.AddNode(At(0, 0, 0), 0);
    for (int k = 0; k < 100; ++k) {
        const float a = static_cast<float>(k) * 0.0625f;
        // 37 and 100 share no factor, so k * 37 % 100 takes each value from 0 to 99 once and every
        // distance is different. The angles stay below a full turn (99 * 0.0625 = 6.19 radians),
        // so no two nodes share a direction either.
        const float d = 10.0f + static_cast<float>((k * 37) % 100);   // distances 10..109, shuffled
        graph.AddNode(At(d * std::cos(a), d * std::sin(a), 0), 0);
    }
    graph.AddNode(At(600, 0, 0), 0);   // beyond the distance
    graph.BuildLinks();
    const std::vector<int> targets = Targets(graph, 0);
    ASSERT_EQ(targets.size(), 80u);
    float last = 0.0f;
    for (int t : targets) {
        const float d = std::sqrt(graph.Node(t).Position().LengthSq());
        EXPECT_LT(d, 90.0f);   // 10..89: the 80 nearest
        EXPECT_GE(d, last);    // nearest first
        last = d;
    }
}

TEST_F(AIGraphTest, GenerateLogsAndSavesTheGraph)
{
    race.markers[0] = {At(0, 0, 0), At(40, 0, 0), At(40, 40, 0)};
    // Generate saves the graph itself, so the path must be set before the call. Loading into a
    // second graph then proves that the file was written.
    graph.SetFilePath((dir / "track.ai").string());
    graph.Generate();
    EXPECT_EQ(graph.NodeCount(), 3);
    EXPECT_GT(graph.LinkCount(), 0);
    CAIGraph back;
    ASSERT_EQ(LoadTrack(back), 1);
    EXPECT_EQ(back.NodeCount(), 3);
    EXPECT_EQ(back.LinkCount(), graph.LinkCount());
}

// ---- paths ----

// A line of nodes 10 m apart along x, each linked both ways, driven reliably in `seconds`.
void Line(CAIGraph& graph, int count, float seconds = 1.0f)
{
    // Expects an empty graph, as the links use node numbers from 0. One success in one attempt
    // gives every link the ratio 1, because the search passes over links without statistics.
    for (int i = 0; i < count; ++i) graph.AddNode(At(10.0f * static_cast<float>(i), 0, 0), 0);
    for (int i = 0; i + 1 < count; ++i) {
        Drive(graph.Link(graph.AddLink(i, i + 1, 10.0f)), 1, 1, seconds);
        Drive(graph.Link(graph.AddLink(i + 1, i, 10.0f)), 1, 1, seconds);
    }
}

TEST_F(AIGraphTest, TheSearchTakesTheFastestReliableLinksOnly)
{
    // 0 -> 1 -> 3 is quick but one link is unreliable; 0 -> 2 -> 3 is slower and sound.
    graph.AddNode(At(0, 0, 0), 0);
    graph.AddNode(At(10, 10, 0), 0);
    graph.AddNode(At(10, -10, 0), 0);
    graph.AddNode(At(20, 0, 0), 0);
    // The quick way costs 1 + 1 = 2 s and the slow one 5 + 5 = 10 s, so only the poor ratio of the
    // second link can make the search prefer the slow one.
    Drive(graph.Link(graph.AddLink(0, 1, 14)), 5, 5, 1.0f);
    Drive(graph.Link(graph.AddLink(1, 3, 14)), 1, 20, 1.0f);   // 0.05
    Drive(graph.Link(graph.AddLink(0, 2, 14)), 1, 1, 5.0f);
    Drive(graph.Link(graph.AddLink(2, 3, 14)), 1, 1, 5.0f);
    // A second link between the same nodes, without statistics, must not open the quick way in
    // place of the unreliable one.
    graph.AddLink(1, 3, 14);   // never driven
    const int slot = graph.FindPath({-1, 0, 0}, {21, 1, 0});
    ASSERT_GE(slot, 0);
    EXPECT_EQ(graph.Path(slot).nodes, (std::vector<int32_t>{0, 2, 3}));
    // The path keeps the point the caller gave, not the position of node 0, because following
    // begins on the stretch from that point to the first node.
    EXPECT_EQ(graph.Path(slot).start.x, -1.0f);

    // Made reliable, the quick way wins.
    graph.FreePath(slot);
    // Link 1 is the second one added, from 1 to 3. At 2 of 20 its ratio rises from 0.05 to 0.1,
    // which is enough for the search to use it.
    Drive(graph.Link(1), 2, 20, 1.0f);
    const int quick = graph.FindPath({-1, 0, 0}, {21, 1, 0});
    ASSERT_GE(quick, 0);
    EXPECT_EQ(graph.Path(quick).nodes, (std::vector<int32_t>{0, 1, 3}));
}

TEST_F(AIGraphTest, AGraphNeverDrivenHasNoPaths)
{
    race.markers[0] = {At(0, 0, 0), At(40, 0, 0), At(80, 0, 0)};
    graph.PlaceNodes();
    graph.BuildLinks();
    EXPECT_EQ(graph.FindPath({0, 0, 0}, {80, 0, 0}), -1);
    EXPECT_EQ(graph.FindPath({0, 0, 0}, {1, 0, 0}), -1);   // start node = goal node
    CAIGraph empty;
    EXPECT_EQ(empty.FindPath({0, 0, 0}, {80, 0, 0}), -1);
}

TEST_F(AIGraphTest, TenSlotsThenNoneUntilOneIsFreed)
{
    Line(graph, 3);
    // Slots are handed out lowest number first, and each stays taken although all the paths are
    // the same. When all are in use the search answers -1.
    for (int i = 0; i < CAIGraph::kPathSlots; ++i) EXPECT_EQ(graph.FindPath({0, 0, 0}, {20, 0, 0}), i);
    EXPECT_EQ(graph.FindPath({0, 0, 0}, {20, 0, 0}), -1);
    // FreePath returns 0 for a valid slot and for one out of range alike, so its result does not
    // tell whether anything was freed.
    EXPECT_EQ(graph.FreePath(4), 0);
    EXPECT_EQ(graph.FreePath(10), 0);   // out of range: ignored
    EXPECT_EQ(graph.FindPath({0, 0, 0}, {20, 0, 0}), 4);
    graph.ResetPaths();
    EXPECT_EQ(graph.FindPath({0, 0, 0}, {20, 0, 0}), 0);
}

TEST_F(AIGraphTest, APathLongerThanAHundredNodesIsHeldWhole)
{
    Line(graph, 150);
    const int slot = graph.FindPath({0, 0, 0}, {1490, 0, 0});
    ASSERT_GE(slot, 0);
    // The length counts nodes, both ends included, so 150 nodes stand for 149 links.
    ASSERT_EQ(graph.Path(slot).length, 150);
    for (int i = 0; i < 150; ++i) EXPECT_EQ(graph.Path(slot).nodes[static_cast<size_t>(i)], i);
}

TEST_F(AIGraphTest, FollowingMovesOnNearANodeNeverPastTheLastAndEndsOutsideTheCorridor)
{
    // The switch distance decides when the target moves on to the next node; the brake distance is
    // how far the truck may stray from the current segment before following fails.
    params[GP_AI_GRAPH_SWITCH_DIST] = 3.0f;
    params[GP_AI_GRAPH_BRAKE_DIST] = 5.0f;
    Line(graph, 3);
    const int slot = graph.FindPath({-4, 0, 0}, {20, 0, 0});
    ASSERT_GE(slot, 0);
    GVector point{};
    // Heading for node 0 from the start point.
    ASSERT_EQ(graph.PathTarget(slot, {-4, 1, 0}, point), 1);
    EXPECT_EQ(point.x, 0.0f);
    // Within 3 m of node 0: on to node 1.
    ASSERT_EQ(graph.PathTarget(slot, {-1, 0, 0}, point), 1);
    EXPECT_EQ(point.x, 10.0f);
    ASSERT_EQ(graph.PathTarget(slot, {9, 0, 0}, point), 1);
    EXPECT_EQ(point.x, 20.0f);
    // At the last node the index stays.
    ASSERT_EQ(graph.PathTarget(slot, {19.5f, 0, 0}, point), 1);
    ASSERT_EQ(graph.PathTarget(slot, {20, 0, 0}, point), 1);
    EXPECT_EQ(point.x, 20.0f);
    EXPECT_EQ(graph.Path(slot).current, 2);
    // On the segment's line, 5.5 m past its end: out of the corridor. Beside it within 5 m: not.
    EXPECT_EQ(graph.PathTarget(slot, {25.5f, 0, 0}, point), 0);
    // Follows a call that answered 0 on the same slot: leaving the corridor neither frees the path
    // nor ends it, and a truck back inside is guided again.
    EXPECT_EQ(graph.PathTarget(slot, {15, 4.9f, 0}, point), 1);
    EXPECT_EQ(graph.PathTarget(slot, {15, 5.1f, 0}, point), 0);
    // A freed or unknown slot answers 0.
    graph.FreePath(slot);
    // The caller may hold a slot number that is no longer in use, so freed, negative and too large
    // slots have to answer 0 without reading a path.
    EXPECT_EQ(graph.PathTarget(slot, {15, 0, 0}, point), 0);
    EXPECT_EQ(graph.PathTarget(-1, {15, 0, 0}, point), 0);
    EXPECT_EQ(graph.PathTarget(CAIGraph::kPathSlots, {15, 0, 0}, point), 0);
}

TEST_F(AIGraphTest, InDizozEreviTheDriverAimsBesideACheckpointOnItsSide)
{
    params[GP_AI_CIRCUIT_ANGLE] = 45.0f;
    params[GP_AI_CIRCUIT_DIST] = 0.5f;
    params[GP_AI_CIRCUIT_DIST_MAX] = 20.0f;
    // Wide enough that each truck position below, up to 20 m past the checkpoint, stays inside the
    // corridor, so only the aiming is tested.
    params[GP_AI_GRAPH_BRAKE_DIST] = 100.0f;
    graph.AddNode(At(0, -10, 0), 0);
    graph.AddNode(At(0, 30, 0), 1);   // a checkpoint facing +y
    Drive(graph.Link(graph.AddLink(0, 1, 40)), 1, 1, 4.0f);
    struct Case {
        GVector truck;
        float angle;   // degrees from the checkpoint's y axis towards its x axis
    };
    // Angles are measured from the checkpoint's forward axis and limited to 45 degrees either side
    // of straight ahead or straight behind. The truck at (20, 29) is at about 93 degrees; mirrored
    // to the front that is 87, limited to 45, and mirrored back 135.
    const Case cases[] = {
        {{0, 50, 0}, 0.0f},       // in front: straight on
        {{10, 40, 0}, 45.0f},     // in front at 45: as it is
        {{20, 31, 0}, 45.0f},     // in front at ~87: clamped to 45
        {{20, 29, 0}, 135.0f},    // behind at ~93: mirrored, clamped, mirrored back
        {{0, 10, 0}, 180.0f},     // straight behind
    };
    params[GP_AI_GRAPH_SWITCH_DIST] = 1000.0f;   // straight on to the checkpoint
    for (const Case& c : cases) {
        race.mode = 1;
        const int slot = graph.FindPath({0, -10, 0}, {0, 30, 0});
        ASSERT_GE(slot, 0);
        GVector point{};
        ASSERT_EQ(graph.PathTarget(slot, c.truck, point), 1);
        ASSERT_EQ(graph.Path(slot).current, 1);
        const float dx = c.truck.x, dy = c.truck.y - 30.0f;
        // The aim point lies at half the truck's distance from the checkpoint, at most 20 m. For
        // the truck at (10, 40) the distance is 14.14, so the radius is 7.07 and at 45 degrees the
        // point is (5, 35).
        const float r = std::min(0.5f * std::sqrt(dx * dx + dy * dy), 20.0f);
        const float a = c.angle * 3.14159265f / 180.0f;
        // The fast length is within 0.7 %.
        EXPECT_NEAR(point.x, r * std::sin(a), 0.01f * r) << c.truck.x << "," << c.truck.y;
        EXPECT_NEAR(point.y, 30.0f + r * std::cos(a), 0.01f * r) << c.truck.x << "," << c.truck.y;
        // In another game mode the point is the checkpoint itself.
        race.mode = 0;
        ASSERT_EQ(graph.PathTarget(slot, c.truck, point), 1);
        EXPECT_EQ(point.x, 0.0f);
        EXPECT_EQ(point.y, 30.0f);
        graph.FreePath(slot);
    }
}

// ---- the editor display ----

uint32_t Rgb(const RecordingRend::Vtx& v) { return static_cast<uint32_t>(v.r) << 16 | static_cast<uint32_t>(v.g) << 8 | v.b; }

TEST_F(AIGraphTest, TheDisplayColoursLinksByReliabilityAndShowsPathsAndTheOptimiser)
{
    params[GP_AI_GRAPH_MIN_PERCENT] = 0.5f;
    graph.AddNode(At(0, 0, 0), 0);
    graph.AddNode(At(10, 0, 0), 0);
    graph.AddNode(At(0, 10, 0), 0);
    graph.AddNode(At(-10, 0, 0), 0);
    Drive(graph.Link(graph.AddLink(0, 1, 10)), 3, 4, 1.0f);   // reliable both ways: yellow
    Drive(graph.Link(graph.AddLink(1, 0, 10)), 1, 1, 1.0f);
    Drive(graph.Link(graph.AddLink(0, 2, 10)), 3, 5, 1.0f);   // 0.6 one way: two halves
    graph.AddLink(0, 3, 10);                                   // never driven: white
    Drive(graph.Link(graph.AddLink(3, 0, 10)), 1, 2, 1.0f);   // 0.5, not above: left out

    RecordingRend rend;
    GWorldContext context;
    context.rend = &rend;
    GView view(&context);
    graph.DrawDebug(&view);
    ASSERT_EQ(rend.prims.size(), 2u);   // nodes 0 and 1; node 3's only link is left out
    const std::vector<RecordingRend::Vtx>& v = rend.prims[0].vertices;
    EXPECT_EQ(rend.prims[0].type, kPrimLines);
    // The link to 1 is a single line of 2 vertices, as both directions are reliable. The links to
    // 3 and 2 are each drawn as two halves meeting at the midpoint, 4 vertices apiece.
    ASSERT_EQ(v.size(), 2u + 4u + 4u);
    // List order: newest first, so the never-driven link to 3, then to 2, then to 1.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Rgb(v[static_cast<size_t>(i)]), 0xFFFFFFu) << i;
    EXPECT_EQ(v[1].x, -5.0f);   // the midpoint
    // The two halves have red and blue swapped, so the picture shows which end the one-way link
    // starts from: the reddish half is at node 0 and the bluish one at node 2.
    const uint32_t nearHalf = 153u << 16 | 115u << 8 | 115u, farHalf = 115u << 16 | 115u << 8 | 153u;
    EXPECT_EQ(Rgb(v[4]), nearHalf);
    EXPECT_EQ(Rgb(v[5]), nearHalf);
    EXPECT_EQ(Rgb(v[6]), farHalf);
    EXPECT_EQ(Rgb(v[7]), farHalf);
    EXPECT_EQ(v[5].y, 5.0f);
    EXPECT_EQ(Rgb(v[8]), 0xFFFF00u);
    EXPECT_EQ(Rgb(v[9]), 0xFFFF00u);
    EXPECT_EQ(v[9].x, 10.0f);
    for (const auto& vertex : v) EXPECT_EQ(vertex.a, 255);
    ASSERT_EQ(rend.prims[1].vertices.size(), 2u);   // node 1's link back, yellow too
    EXPECT_EQ(Rgb(rend.prims[1].vertices[0]), 0xFFFF00u);

    // A path in slot 1 at its second node, and the optimiser at node 0 driving the link to 1.
    CAIGraph line(&bodies);
    Line(line, 3);
    // The first search takes slot 0 so that the next gets slot 1. Slot 0 is then freed, leaving
    // one path to draw at a height that depends on its slot number.
    line.FindPath({0, 0, 0}, {20, 0, 0});
    const int slot = line.FindPath({0, 0, 0}, {20, 0, 0});
    ASSERT_EQ(slot, 1);
    line.FreePath(0);
    GVector point{};
    params[GP_AI_GRAPH_SWITCH_DIST] = 3.0f;
    // Standing on node 0, within the switch distance, moves the path on to node 1. That gives the
    // strip a part up to the current node and a part after it.
    ASSERT_EQ(line.PathTarget(slot, {0, 0, 0}, point), 1);
    line.optActive = 1;
    line.optNode = 0;
    line.optLink = line.Node(0).firstLink;
    rend.Reset();
    line.DrawDebug(&view);
    ASSERT_GE(rend.prims.size(), 2u);
    // Counted from the end, because the links of the nodes are drawn first and their number does
    // not matter here. The crosses come next to last and the path strip last.
    const RecordingRend::Prim& crosses = rend.prims[rend.prims.size() - 2];
    // Two crosses of three lines each make 12 vertices: red at the node being driven from, blue at
    // the link's target. The arms reach 100 m, so the second cross starts at 10 - 100 = -90.
    ASSERT_EQ(crosses.vertices.size(), 12u);
    EXPECT_EQ(Rgb(crosses.vertices[0]), 0xFF0000u);
    EXPECT_EQ(crosses.vertices[0].x, -100.0f);
    EXPECT_EQ(Rgb(crosses.vertices[6]), 0x0000FFu);
    EXPECT_EQ(crosses.vertices[6].x, 10.0f - 100.0f);
    const RecordingRend::Prim& strip = rend.prims.back();
    EXPECT_EQ(strip.type, kPrimLineStrip);
    // Three nodes give four vertices because the current node is entered twice, once in each
    // colour. This makes the change from green to red sharp at x = 10.
    ASSERT_EQ(strip.vertices.size(), 4u);
    EXPECT_EQ(Rgb(strip.vertices[0]), 0x008000u);
    EXPECT_EQ(Rgb(strip.vertices[1]), 0x008000u);
    EXPECT_EQ(Rgb(strip.vertices[2]), 0xFF0000u);
    EXPECT_EQ(Rgb(strip.vertices[3]), 0xFF0000u);
    EXPECT_EQ(strip.vertices[1].x, 10.0f);
    EXPECT_EQ(strip.vertices[2].x, 10.0f);
    for (const auto& vertex : strip.vertices) EXPECT_EQ(vertex.z, 3.0f);   // slot 1 + 2 m
}

} // namespace

// ---- the demo level's graph ----

namespace {

// Of the valley and of the quarry arena alike.
TEST_F(AIGraphTest, TheDemoGraphsStandOnTheMarkersAndLeadRoundTheLapAndToEveryWreck)
{
    const struct {
        const char* level;
        std::vector<kdata::KDemoTrackPoint> points;
        std::function<float(float, float)> height;
        std::vector<kdata::KDemoObstacle> obstacles;
        kdata::KAIGraphDesc graph;
        int checkpoints;
        std::function<bool(const std::string&)> write;
    } cases[] = {
        {kdata::kDemoLevelName, kdata::DemoTrackPoints(), kdata::DemoValleyHeight, kdata::DemoObstacles(),
         kdata::DemoAIGraph(), kdata::kDemoLapCheckpoints, [](const std::string& d) { return kdata::WriteDemoAIGraph(d); }},
        {kdata::kDemoArenaName, kdata::DemoArenaPoints(), kdata::DemoArenaHeight, kdata::DemoArenaObstacles(),
         kdata::DemoArenaAIGraph(), kdata::kDemoArenaGates, [](const std::string& d) { return kdata::WriteDemoArena(d, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Markers of the level before would otherwise add nodes of their own to this one's graph.
        for (std::vector<Matrix34>& group : race.markers) group.clear();
        for (const kdata::KDemoTrackPoint& p : c.points) {
            // Keeps groups 0, 1, 2 and 8, the ones PlaceNodes reads.
            if (p.group > 2 && p.group != 8) continue;
            const float hx = p.heading[0], hy = p.heading[1];
            Matrix34 m{};
            // The rows are the marker's side, forward and up axes. A heading of (0, 1) gives the
            // identity.
            m.R = Matrix33{{hy, -hx, 0.0f, hx, hy, 0.0f, 0.0f, 0.0f, 1.0f}};
            // The graph's nodes stand higher than the level's markers, clear of the ground.
            m.t = {p.at[0], p.at[1], c.height(p.at[0], p.at[1]) + kdata::kDemoAIGraphLift};
            race.markers[p.group].push_back(m);
        }
        CAIGraph placed(&bodies);
        placed.PlaceNodes();
        CAIGraph loaded(&bodies);
        ASSERT_EQ(LoadBytes(loaded, kdata::AIGraphFile(c.graph)), 1);
        ASSERT_EQ(loaded.NodeCount(), placed.NodeCount());
        for (int i = 0; i < loaded.NodeCount(); ++i) {
            EXPECT_EQ(loaded.Node(i).flags, placed.Node(i).flags) << i;
            // Compared bit for bit, so the stored graph has to come from the same sums as the
            // markers here. Any change to the lift, the ground height or the rotation on one side
            // only will fail this.
            EXPECT_EQ(std::memcmp(&loaded.Node(i).matrix, &placed.Node(i).matrix, sizeof(Matrix34)), 0) << i;
        }
        // Every checkpoint reaches the next, and every wreck, over links with driven statistics.
        std::vector<GVector> checkpoints, wrecks;
        for (const kdata::KDemoTrackPoint& p : c.points) {
            if (p.group == 0) checkpoints.push_back({p.at[0], p.at[1], 0.0f});
            if (p.group == 8) wrecks.push_back({p.at[0], p.at[1], 0.0f});
        }
        ASSERT_EQ(checkpoints.size(), static_cast<size_t>(c.checkpoints));
        for (size_t i = 0; i < checkpoints.size(); ++i) {
            std::vector<GVector> goals = wrecks;
            // The remainder takes the last checkpoint back to the first, which closes the lap.
            goals.push_back(checkpoints[(i + 1) % checkpoints.size()]);
            for (const GVector& goal : goals) {
                const int slot = loaded.FindPath(checkpoints[i], goal);
                ASSERT_GE(slot, 0) << i << " to " << goal.x << "," << goal.y;
                const AIPath& path = loaded.Path(slot);
                for (int k = 0; k + 1 < path.length; ++k) {
                    const GVector a = loaded.Node(path.nodes[static_cast<size_t>(k)]).Position();
                    const GVector b = loaded.Node(path.nodes[static_cast<size_t>(k + 1)]).Position();
                    // Checks each straight stretch between neighbouring nodes in plan view, so a
                    // path that exists but passes too close to an obstacle fails too.
                    EXPECT_GE(kdata::WayClearance({a.x, a.y}, {b.x, b.y}, c.obstacles), kdata::kDemoAIGraphClearance);
                }
                // There are only ten slots, and these loops run more searches than that over a lap
                // with its wrecks unless each one is given back.
                loaded.FreePath(slot);
            }
        }
        // The file is the one the level is written with.
        ASSERT_TRUE(c.write(dir.string()));
        CAIGraph written;
        // The level's graph is loaded by name, so the folder it was just written to must be the
        // current one.
        testsupport::ScopedCurrentDir here(dir);
        EXPECT_EQ(written.Load(c.level), 1);
        EXPECT_EQ(written.LinkCount(), loaded.LinkCount());
    }
}

} // namespace
