/*
 * Exercises the heap's allocation, freeing, trimming, sizing and injected failures. Tests that
 * need an arena of known size set heap_reserve before they allocate. heap_used and heap_top_room
 * count whole blocks, so expected sums go through heap_block_cost instead of the requested sizes.
 * The randomised tests use fixed seeds, which keeps the drawn sizes the same from run to run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "rt/heap.h"
#include "sim_test.h"

namespace {

class HeapTest : public test::SimTest {};

TEST_F(HeapTest, EmptyAfterEveryBlockIsFreedInAnyOrder) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<void*> blocks;
        for (int i = 0; i < 20; ++i) {
            void* p = heap_alloc(static_cast<uint16_t>(1 + random() % 200));
            // A null result is accepted here, since the test is about what comes back and not
            // about how much fits.
            if (p != nullptr) blocks.push_back(p);
        }
        std::shuffle(blocks.begin(), blocks.end(), random);
        for (void* p : blocks) heap_free(p);
        ASSERT_EQ(heap_used(), 0u) << "round " << round;
    }
}

// The largest block that leaves room above it, trimmed afterwards: the
// room is left, the trimmed tail serves later blocks, contents stay.
TEST_F(HeapTest, BlockLeavingRoomThenTrimmed) {
    heap_reserve = 1000;
    void* below = heap_alloc(40);
    ASSERT_NE(below, nullptr);
    // With 0 and 100 a block can be had. 999 cannot be left, because the 40-byte block below
    // already takes more than one byte of the 1000.
    for (uint16_t leave : {0, 100, 999}) {
        SCOPED_TRACE(leave);
        uint16_t size = 0;
        uint8_t* block = static_cast<uint8_t*>(heap_alloc_leaving(leave, &size));
        if (leave == 999) {
            EXPECT_EQ(block, nullptr);
            EXPECT_EQ(size, 0u);
            continue;
        }
        ASSERT_NE(block, nullptr);
        EXPECT_GE(heap_top_room(), leave);
        // The room beyond what was asked for is less than the smallest block costs, which shows
        // that the block is as large as it can be.
        EXPECT_LT(heap_top_room(), leave + heap_block_cost(1));
        // Distinct values from 1 to 30 show whether trimming moved or overwrote the part that is
        // kept.
        for (uint16_t i = 0; i < 30; ++i) block[i] = static_cast<uint8_t>(i + 1);
        heap_shrink(block, 30);
        EXPECT_EQ(heap_top_room(), 1000 - heap_block_cost(40) - heap_block_cost(30));
        EXPECT_EQ(heap_used(), heap_block_cost(40) + heap_block_cost(30));
        for (uint16_t i = 0; i < 30; ++i) EXPECT_EQ(block[i], i + 1);
        void* after = heap_alloc(200);
        EXPECT_EQ(static_cast<uint8_t*>(after), block + heap_block_cost(30)) << "the trimmed tail serves the next block";
        heap_free(after);
        // Both blocks go back before the next pass, which counts on only the 40-byte block being
        // in use.
        heap_free(block);
        EXPECT_EQ(heap_used(), heap_block_cost(40));
    }
    heap_free(below);
}

// A fixed size overrides the reserve until the next reset.
TEST_F(HeapTest, FixedSizeUntilReset) {
    heap_reserve = 4096;
    heap_set_size(600);
    EXPECT_EQ(heap_top_room(), 600u);
    // 1000 bytes would fit the reserve of 4096, so the null shows that the fixed 600 is in force.
    EXPECT_EQ(heap_alloc(1000), nullptr);
    heap_reset();
    EXPECT_EQ(heap_top_room(), 4096u);
}

// Each block is filled with one random byte, which is checked when the block is freed or at the
// end. If two blocks overlapped, filling the later one would spoil the earlier one's bytes, unless
// both drew the same value.
TEST_F(HeapTest, BlocksDoNotOverlapAndKeepTheirContents) {
    std::mt19937 random(11);
    struct Live {
        uint8_t* p;
        uint16_t size;
        uint8_t fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 3000; ++step) {
        // About one step in three frees a block, so allocation outpaces freeing and new blocks
        // also have to go into gaps between live ones.
        if (!live.empty() && random() % 3 == 0) {
            size_t k = random() % live.size();
            for (uint16_t i = 0; i < live[k].size; ++i) ASSERT_EQ(live[k].p[i], live[k].fill);
            heap_free(live[k].p);
            live.erase(live.begin() + static_cast<long>(k));
            continue;
        }
        uint16_t size = static_cast<uint16_t>(1 + random() % 300);
        uint8_t* p = static_cast<uint8_t*>(heap_alloc(size));
        // A full arena is no failure here; later steps free blocks and make room again.
        if (p == nullptr) continue;
        uint8_t fill = static_cast<uint8_t>(random());
        for (uint16_t i = 0; i < size; ++i) p[i] = fill;
        live.push_back({p, size, fill});
    }
    for (const Live& l : live)
        for (uint16_t i = 0; i < l.size; ++i) ASSERT_EQ(l.p[i], l.fill);
}

TEST_F(HeapTest, NullWhenTheArenaCannotServeAndFreeBlocksMerge) {
    heap_reserve = 1000;
    void* a = heap_alloc(400);
    void* b = heap_alloc(400);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Two blocks of 400 leave at most 200 of the 1000 bytes.
    EXPECT_EQ(heap_alloc(400), nullptr);
    heap_free(a);
    heap_free(b);
    // Two neighbouring free blocks serve one larger request.
    void* c = heap_alloc(900);
    // Neither freed block could hold 900 bytes alone.
    EXPECT_NE(c, nullptr);
    heap_free(c);
    EXPECT_EQ(heap_used(), 0u);
}

// The block b stays in use between the two freed ones, so a and c cannot merge. Both gaps could
// hold 50 bytes, and the one at the lower address must be taken.
TEST_F(HeapTest, FirstFitReusesTheLowestFreeBlock) {
    void* a = heap_alloc(100);
    void* b = heap_alloc(100);
    void* c = heap_alloc(100);
    heap_free(a);
    heap_free(c);
    EXPECT_EQ(heap_alloc(50), a);
    (void)b;
}

TEST_F(HeapTest, ReserveGrowsAfterStartAndFaultInjectionFailsOneAllocation) {
    heap_reserve = 128;
    EXPECT_EQ(heap_alloc(512), nullptr);
    // A failed request must not fix the arena at the old size: the same 512 bytes fit once the
    // reserve is raised.
    heap_reserve = 4096;
    void* big = heap_alloc(512);
    EXPECT_NE(big, nullptr);
    // The count starts at this call, so the allocation of big is not included, and the failure
    // happens once: the third request succeeds again.
    heap_fail_nth(2);
    void* first = heap_alloc(10);
    void* second = heap_alloc(10);
    void* third = heap_alloc(10);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
}

}  // namespace
