// The program's heap: one arena from heap_base, first fit, free blocks
// merged. It holds heap_reserve bytes, and more while the stack leaves
// room above them (machine_heap_headroom). Everything the pop-up
// allocates comes from here.
#pragma once
#include <stdint.h>

extern uint16_t heap_reserve;

// Forgets every block: the arena is empty again, and sized by
// heap_reserve and the stack once more.
void heap_reset();
// Fixes the arena at exactly this many bytes, whatever heap_reserve and
// the stack leave; for working out what another setting would hold.
void heap_set_size(uint16_t bytes);
// Null when no free block or the rest of the arena can serve.
void* heap_alloc(uint16_t size);
void heap_free(void* block);
// Arena bytes a block of size bytes takes, its header included.
uint16_t heap_block_cost(uint16_t size);
// Arena bytes still free above the highest block: the largest block cost
// that can be had there now.
uint16_t heap_top_room();
// The largest block cost that one allocation can have now: of a free
// block, or of the room above the highest block.
uint16_t heap_largest_block();
// The largest block that leaves at least `leave` bytes free above the
// highest block; its size in *size. Null (and *size 0) when none fits.
void* heap_alloc_leaving(uint16_t leave, uint16_t* size);
// Keeps the first size bytes of a block and gives the rest back.
void heap_shrink(void* block, uint16_t size);
// Bytes of the arena held by live blocks, headers included.
uint16_t heap_used();
// The highest end of the arena reached since the last heap_reset.
uint16_t heap_high_water();

// Fault injection: when n > 0, the n-th allocation from now fails.
void heap_fail_nth(uint16_t n);
// Allocations asked for since the last heap_reset.
uint16_t heap_alloc_count();
