// The program's heap: one arena from heap_base, first fit, free blocks
// merged. It holds heap_reserve bytes, and more while the stack leaves
// room above them (machine_heap_headroom). Everything the pop-up
// allocates comes from here.
#pragma once
#include <stdint.h>

extern uint16_t heap_reserve;
// The heap reserve at load, before the program fixes its own; none for a
// program that goes resident with a start-up part, which its heap
// overlays (crt0.S).
enum { STARTUP_HEAP_RESERVE = 128 };
// The heap reserve a program fixes at start-up unless it sizes its own.
enum { DEFAULT_HEAP_RESERVE = 4096 };

// What the blocks cost on a target: each starts with a header, and every
// block's size is a multiple of the alignment (its payload is aligned for
// any record of the program, pointers included).
struct HeapCosts {
    uint16_t header;
    uint16_t align;
};
// A pointer's alignment is its size on every target; at least 4, so that
// blocks cost the same in the DOS programs of both compilers.
constexpr uint16_t HEAP_ALIGN = sizeof(void*) > 4 ? sizeof(void*) : 4;
// This target's costs.
constexpr uint16_t HEAP_HEADER = HEAP_ALIGN > 4 ? HEAP_ALIGN : 4;
constexpr HeapCosts HEAP_COSTS = {HEAP_HEADER, HEAP_ALIGN};
// The DOS program's, which the checker reports on wherever it runs.
constexpr uint16_t DOS_HEAP_HEADER = 4, DOS_HEAP_ALIGN = 4;
constexpr HeapCosts DOS_HEAP_COSTS = {DOS_HEAP_HEADER, DOS_HEAP_ALIGN};

// Arena bytes a block of size bytes takes, its header included; the
// second form stops at 0xFFFF. (These cost rules are inlined, so that a
// target's own costs fold to constants.)
__attribute__((always_inline)) inline constexpr uint32_t heap_block_cost_wide(uint16_t size, HeapCosts c = HEAP_COSTS) {
    return (static_cast<uint32_t>(size == 0 ? 1 : size) + c.header + c.align - 1u) & ~static_cast<uint32_t>(c.align - 1u);
}
__attribute__((always_inline)) inline constexpr uint16_t heap_block_cost(uint16_t size, HeapCosts c = HEAP_COSTS) {
    return heap_block_cost_wide(size, c) > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(heap_block_cost_wide(size, c));
}
// The payload of the largest block that leaves at least leave bytes of
// room bytes free (heap_alloc_leaving); 0 when none fits.
__attribute__((always_inline)) inline constexpr uint16_t heap_leaving_payload(uint16_t room, uint16_t leave, HeapCosts c = HEAP_COSTS) {
    return room < leave || room - leave < c.header + c.align
               ? 0
               : static_cast<uint16_t>(((room - leave) & ~(c.align - 1u)) - c.header);
}

// Forgets every block: the arena is empty again, and sized by
// heap_reserve and the stack once more.
void heap_reset();
// heap_reserve back to its value at load.
void heap_reserve_reset();
// Fixes the arena at exactly this many bytes, whatever heap_reserve and
// the stack leave; for working out what another setting would hold.
void heap_set_size(uint16_t bytes);
// Null when no free block or the rest of the arena can serve.
void* heap_alloc(uint16_t size);
void heap_free(void* block);
// Arena bytes still free above the highest block: the largest block cost
// that can be had there now.
uint16_t heap_top_room();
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
