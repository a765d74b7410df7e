#include "rt/heap.h"

#include "machine/machine.h"

uint16_t heap_reserve = STARTUP_HEAP_RESERVE;

namespace {

// Each block starts with a header; size counts header and payload and is a
// multiple of kAlign (HEAP_COSTS).
struct BlockHeader {
    uint16_t size;
    uint16_t used;
};

constexpr uint16_t kAlign = HEAP_ALIGN;
constexpr uint16_t kHeader = HEAP_HEADER;
constexpr uint16_t kMinSplit = kHeader + kAlign;
static_assert(sizeof(BlockHeader) <= kHeader && kHeader % kAlign == 0 && sizeof(void*) <= kAlign,
              "a payload after the header is aligned for any record");
static_assert(sizeof(void*) > 4 || (kHeader == DOS_HEAP_HEADER && kAlign == DOS_HEAP_ALIGN),
              "the DOS program's blocks cost what DOS_HEAP_COSTS says");

uint16_t top = 0;         // arena bytes handed out as blocks, free or used
uint16_t high_water = 0;
uint16_t used_bytes = 0;
uint16_t fail_countdown = 0;
uint16_t alloc_count = 0;
uint16_t fixed_size = 0;  // 0: heap_reserve and the stack's headroom

uint8_t* arena() { return machine_heap_memory(); }

BlockHeader* block_at(uint16_t offset) {
    return reinterpret_cast<BlockHeader*>(arena() + offset);
}

// Merges runs of free blocks, and gives a free block at the top back to
// the unallocated rest of the arena.
void coalesce() {
    uint16_t offset = 0;
    // 0xFFFF means no free run is open; it cannot be an offset, since block sizes are multiples of
    // an even alignment.
    uint16_t last_free = 0xFFFF;
    while (offset < top) {
        BlockHeader* b = block_at(offset);
        if (!b->used) {
            if (last_free != 0xFFFF) {
                // The run's first block absorbs this one, whose header then lies inside it. The
                // walk still steps by this block's own size, so it goes on at the right place.
                block_at(last_free)->size = static_cast<uint16_t>(block_at(last_free)->size + b->size);
            } else {
                last_free = offset;
            }
        } else {
            last_free = 0xFFFF;
        }
        offset = static_cast<uint16_t>(offset + b->size);
    }
    // A run still open here reaches up to top, because a used block would have closed it.
    if (last_free != 0xFFFF) top = last_free;
}

uint32_t block_cost(uint16_t size) { return heap_block_cost_wide(size); }

uint32_t arena_limit() {
    if (fixed_size != 0) return fixed_size;
    return static_cast<uint32_t>(heap_reserve) + machine_heap_headroom();
}

}  // namespace

void heap_reset() {
    top = 0;
    high_water = 0;
    used_bytes = 0;
    fail_countdown = 0;
    alloc_count = 0;
    fixed_size = 0;
}

void heap_reserve_reset() { heap_reserve = STARTUP_HEAP_RESERVE; }

void heap_set_size(uint16_t bytes) { fixed_size = bytes; }

uint16_t heap_top_room() {
    uint32_t limit = arena_limit();
    // The limit moves with the stack's headroom, so it can lie below blocks handed out earlier.
    if (limit <= top) return 0;
    uint32_t room = limit - top;
    return room > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(room);
}

void* heap_alloc_leaving(uint16_t leave, uint16_t* size) {
    *size = 0;
    // With a 4-byte header and alignment, 1000 bytes of room and 200 to leave give a payload of
    // 796, whose block costs exactly 800.
    uint16_t payload = heap_leaving_payload(heap_top_room(), leave);
    if (payload == 0) return nullptr;
    void* block = heap_alloc(payload);
    if (block != nullptr) *size = payload;
    return block;
}

void heap_shrink(void* block, uint16_t size) {
    if (block == nullptr) return;
    BlockHeader* b = reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(block) - kHeader);
    uint32_t keep = block_cost(size);
    // A tail too small for a block stays with its owner. The same test turns away a size larger
    // than the block, so this never grows one.
    if (!b->used || keep + kMinSplit > b->size) return;
    BlockHeader* rest = reinterpret_cast<BlockHeader*>(reinterpret_cast<uint8_t*>(b) + keep);
    rest->size = static_cast<uint16_t>(b->size - keep);
    rest->used = 0;
    b->size = static_cast<uint16_t>(keep);
    used_bytes = static_cast<uint16_t>(used_bytes - rest->size);
    coalesce();
}

void* heap_alloc(uint16_t size) {
    // Counted before any failure, so requests that return null are included.
    ++alloc_count;
    if (fail_countdown > 0 && --fail_countdown == 0) return nullptr;
    uint32_t need32 = block_cost(size);
    uint32_t limit = arena_limit();
    if (need32 > limit) return nullptr;
    uint16_t need = static_cast<uint16_t>(need32);

    for (uint16_t offset = 0; offset < top;) {
        BlockHeader* b = block_at(offset);
        if (!b->used && b->size >= need) {
            // With a 4-byte header and alignment, a need of 16 met by a free block of 20 leaves 4,
            // less than the 8 a split takes, so the whole block is handed out.
            if (b->size - need >= kMinSplit) {
                BlockHeader* rest = block_at(static_cast<uint16_t>(offset + need));
                rest->size = static_cast<uint16_t>(b->size - need);
                rest->used = 0;
                b->size = need;
            }
            b->used = 1;
            // Adds the block's real size, not the need, because heap_free subtracts the same
            // field.
            used_bytes = static_cast<uint16_t>(used_bytes + b->size);
            return arena() + offset + kHeader;
        }
        offset = static_cast<uint16_t>(offset + b->size);
    }
    // Added in 32 bits: a 16-bit sum could wrap and seem to fit.
    if (static_cast<uint32_t>(top) + need > limit) return nullptr;
    BlockHeader* b = block_at(top);
    b->size = need;
    b->used = 1;
    void* payload = arena() + top + kHeader;
    top = static_cast<uint16_t>(top + need);
    if (top > high_water) high_water = top;
    used_bytes = static_cast<uint16_t>(used_bytes + need);
    return payload;
}

void heap_free(void* block) {
    if (block == nullptr) return;
    BlockHeader* b = reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(block) - kHeader);
    if (!b->used) return;
    b->used = 0;
    used_bytes = static_cast<uint16_t>(used_bytes - b->size);
    coalesce();
}

uint16_t heap_used() { return used_bytes; }
uint16_t heap_high_water() { return high_water; }
void heap_fail_nth(uint16_t n) { fail_countdown = n; }
uint16_t heap_alloc_count() { return alloc_count; }
