#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/GMessageQueue.h"

namespace {

// A queue whose clock the test moves by hand.
struct ClockedQueue {
    ClockedQueue(uint64_t start = 1000) : now(start)
    {
        queue.SetClock([this] { return now; });
    }
    // Everything deliverable at the current time, as "id" or "id:arg1", blank-separated.
    std::string Drain()
    {
        std::string out;
        GMessage m;
        while (queue.Get(m)) {
            if (!out.empty()) out += ' ';
            out += std::to_string(m.id);
            if (m.arg1) out += ':' + std::to_string(m.arg1);
        }
        return out;
    }
    GMessageQueue queue;
    uint64_t now;
};

struct Step {
    enum Kind { Post, Delay, Advance, Inactive, Drain } kind;
    int id = 0;
    uint64_t value = 0;   // delay, time step or argument 1
    const char* expect = "";
};

Step P(int id, uint64_t arg = 0) { return {Step::Post, id, arg}; }
Step D(int id, uint64_t delay) { return {Step::Delay, id, delay}; }
Step A(uint64_t ms) { return {Step::Advance, 0, ms}; }
Step I(uint64_t ms) { return {Step::Inactive, 0, ms}; }
Step T(const char* expect) { return {Step::Drain, 0, 0, expect}; }

struct OrderCase {
    const char* name;
    uint64_t start;
    std::vector<Step> steps;
};

TEST(MessageQueue, DeliversInTheSpecifiedOrder)
{
    const std::vector<OrderCase> cases = {
        {"priority first, then immediate in order", 1000, {P(1), P(2), P(108), P(3), T("108 1 2 3")}},
        {"a second 108 replaces the first", 1000, {P(108, 1), P(108, 2), P(5), T("108:2 5")}},
        {"delayed only when due", 1000, {D(10, 100), P(1), T("1"), A(99), T(""), A(1), T("10")}},
        {"due delayed before immediate, earliest due first", 1000,
         {D(10, 300), D(11, 100), P(1), P(2), A(300), T("11 10 1 2")}},
        {"equal due times in posting order", 1000, {D(10, 100), D(11, 100), D(12, 50), A(100), T("12 10 11")}},
        // The first record's slot is reused by a later post with the same due time as an older one.
        {"ties keep posting order after a slot is reused", 1000,
         {D(20, 10), D(21, 500), A(10), T("20"), D(22, 490), A(490), T("21 22")}},
        {"inactive time moves delayed messages later", 1000,
         {D(10, 100), I(5000), A(5099), T(""), A(1), T("10")}},
        {"priority overtakes a due delayed message", 1000, {D(10, 5), A(5), P(108), T("108 10")}},
        // On a 32-bit millisecond clock this due time would wrap to 0, the mark of a free record.
        {"a due time past 2^32 neither wraps nor reads as free", 0xFFFFFFF0ull,
         {D(10, 0x10), P(1), T("1"), A(0xF), T(""), A(1), T("10")}},
        {"a delay of 0 posts at once", 1000, {D(7, 0), P(8), T("7 8")}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClockedQueue q(c.start);
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case Step::Post: q.queue.Post(s.id, static_cast<intptr_t>(s.value)); break;
            case Step::Delay: q.queue.PostDelayed(s.id, static_cast<uint32_t>(s.value)); break;
            case Step::Advance: q.now += s.value; break;
            case Step::Inactive: q.queue.DelayPending(s.value); break;
            case Step::Drain: EXPECT_EQ(q.Drain(), s.expect); break;
            }
        }
    }
}

TEST(MessageQueue, FullRingGrowsAndKeepsEveryMessageInOrder)
{
    ClockedQueue q;
    GMessage m;
    // Take a few first so the ring wraps before it fills.
    for (int i = 0; i < 100; ++i) q.queue.Post(1);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(q.queue.Get(m));
    for (int i = 0; i < 500; ++i) q.queue.Post(2, i);
    EXPECT_EQ(q.queue.RingCapacity(), 750);
    for (int i = 500; i < 800; ++i) q.queue.Post(2, i);
    EXPECT_EQ(q.queue.RingCapacity(), 1000);
    for (int i = 0; i < 800; ++i) {
        ASSERT_TRUE(q.queue.Get(m));
        ASSERT_EQ(m.arg1, i);
    }
    EXPECT_FALSE(q.queue.Get(m));
}

TEST(MessageQueue, DelayedPoolGrowsBeyondItsFirstSize)
{
    ClockedQueue q;
    for (int i = 0; i < 700; ++i) q.queue.PostDelayed(3, 1000 - i, i);
    EXPECT_EQ(q.queue.DelayedCapacity(), 750);
    EXPECT_EQ(q.queue.PendingDelayed(), 700);
    q.now += 1000;
    GMessage m;
    for (int i = 699; i >= 0; --i) {
        ASSERT_TRUE(q.queue.Get(m));
        ASSERT_EQ(m.arg1, i);
    }
    EXPECT_EQ(q.queue.PendingDelayed(), 0);
}

TEST(MessageQueue, SelectiveRemovalKeepsTheOrderOfTheRest)
{
    ClockedQueue q;
    q.queue.Post(109);
    q.queue.Post(1);
    q.queue.Post(109);
    q.queue.Post(2);
    q.queue.Post(3, 7);
    q.queue.Post(3, 8);
    q.queue.Post(109);
    q.queue.RemoveAll(109);

    GMessage m;
    ASSERT_TRUE(q.queue.TakeFirst(m, 3));
    EXPECT_EQ(m.arg1, 7);
    EXPECT_FALSE(q.queue.TakeFirst(m, 42));
    ASSERT_TRUE(q.queue.Peek(m));
    EXPECT_EQ(m.id, 1);
    EXPECT_EQ(q.Drain(), "1 2 3:8");
}

TEST(MessageQueue, PrioritySlotIsTakenAndClearedById)
{
    ClockedQueue q;
    GMessage m;
    EXPECT_FALSE(q.queue.TakeFirst(m, 108));
    q.queue.Post(108, 4);
    q.queue.Post(1);
    ASSERT_TRUE(q.queue.TakeFirst(m, 108));
    EXPECT_EQ(m.arg1, 4);
    q.queue.Post(108, 5);
    q.queue.RemoveAll(108);
    EXPECT_EQ(q.Drain(), "1");
}

TEST(MessageQueue, CancelAndTakeDueWorkOnTheDelayedPool)
{
    ClockedQueue q;
    q.queue.PostDelayed(30, 100);
    q.queue.PostDelayed(31, 50);
    q.queue.PostDelayed(30, 10);
    q.queue.CancelDelayed(99);   // no such record: nothing changes
    EXPECT_EQ(q.queue.PendingDelayed(), 3);
    q.queue.CancelDelayed(30);
    EXPECT_EQ(q.queue.PendingDelayed(), 1);

    // TakeDue takes the earliest whether it is due or not.
    GMessage m;
    ASSERT_TRUE(q.queue.TakeDue(m));
    EXPECT_EQ(m.id, 31);
    EXPECT_FALSE(q.queue.TakeDue(m));
}

TEST(MessageQueue, PurgeDropsEveryMessageNamingTheObject)
{
    ClockedQueue q;
    int widget = 0, other = 0;
    q.queue.PostObject(151, &widget);
    q.queue.PostObject(151, &other);
    q.queue.Post(151, reinterpret_cast<intptr_t>(&widget));   // a plain number, not a reference
    GMessage delayed;
    delayed.id = 3177;
    delayed.flag = kMsgObjectArg;
    delayed.arg1 = reinterpret_cast<intptr_t>(&widget);
    q.queue.PushDelayed(delayed, 10);
    q.queue.PostObject(108, &widget);

    q.queue.PurgeObject(&widget);
    EXPECT_EQ(q.queue.PendingDelayed(), 0);
    GMessage m;
    ASSERT_TRUE(q.queue.Get(m));
    EXPECT_EQ(m.arg1, reinterpret_cast<intptr_t>(&other));
    EXPECT_EQ(m.flag, kMsgObjectArg);
    ASSERT_TRUE(q.queue.Get(m));
    EXPECT_EQ(m.flag, 0);
    q.now += 10;
    EXPECT_FALSE(q.queue.Get(m));
}

TEST(MessageQueue, ClearEmptiesEveryStore)
{
    ClockedQueue q;
    q.queue.Post(1);
    q.queue.Post(108);
    q.queue.PostDelayed(2, 5);
    q.queue.Clear();
    q.now += 5;
    EXPECT_EQ(q.Drain(), "");
    q.queue.PostDelayed(3, 1);
    q.queue.Post(4);
    q.now += 1;
    EXPECT_EQ(q.Drain(), "3 4");
}

// News that must outlive a mode (a network session left) stays through the clears of a mode's
// start and end, in its order, and moves behind what a new mode posts as it opens.
TEST(MessageQueue, LastingMessagesOutliveAClearAndMoveBehindTheRest)
{
    ClockedQueue q;
    q.queue.Post(1);
    q.queue.PostLasting(20, 7);
    q.queue.Post(2);
    q.queue.PostLasting(21);
    q.queue.PostDelayed(3, 5);
    q.queue.Clear();
    q.queue.Post(4);
    q.queue.Post(5);
    q.queue.RequeueLasting();
    q.now += 5;
    EXPECT_EQ(q.Drain(), "4 5 20:7 21");
    // Taken once, they are gone like any other.
    q.queue.Clear();
    EXPECT_EQ(q.Drain(), "");
}

// Two threads post (one immediate, one delayed) while the main thread takes: every message
// arrives exactly once, and each thread's messages in the order it posted them.
TEST(MessageQueueStress, TwoPostersAndOneTakerLoseNothing)
{
    constexpr int kCount = 10000;
    std::atomic<uint64_t> now{0};
    GMessageQueue queue;
    queue.SetClock([&now] { return now.load(); });

    std::thread immediate([&queue] {
        for (int i = 0; i < kCount; ++i) queue.Post(127, i);
    });
    std::thread delayed([&queue] {
        for (int i = 0; i < kCount; ++i) queue.PostDelayed(128, 1 + i % 3, i);
    });

    std::vector<int> seen[2] = {std::vector<int>(kCount, 0), std::vector<int>(kCount, 0)};
    int nextImmediate = 0;
    int received = 0;
    bool ordered = true;
    int strange = 0;
    GMessage m;
    // The clock moves on every turn, so delayed messages fall due while the posters still run.
    for (long turn = 0; received < 2 * kCount && turn < 100000000; ++turn) {
        now.fetch_add(1);
        if (!queue.Get(m)) continue;
        // No ASSERT while the posters run: leaving the test would abandon joinable threads.
        if ((m.id != 127 && m.id != 128) || m.arg1 < 0 || m.arg1 >= kCount) {
            ++strange;
            continue;
        }
        int who = m.id == 127 ? 0 : 1;
        ++seen[who][m.arg1];
        // Immediate messages arrive in posting order. Delayed ones may be overtaken by later
        // posts with an earlier due time, so they are checked by count alone.
        if (who == 0 && m.arg1 != nextImmediate++) ordered = false;
        ++received;
    }
    immediate.join();
    delayed.join();
    now.fetch_add(10);
    EXPECT_FALSE(queue.Get(m)) << "a message arrived twice";

    EXPECT_EQ(strange, 0);
    EXPECT_EQ(received, 2 * kCount);
    EXPECT_TRUE(ordered);
    for (int who = 0; who < 2; ++who)
        for (int i = 0; i < kCount; ++i) ASSERT_EQ(seen[who][i], 1) << who << " " << i;
}

} // namespace
