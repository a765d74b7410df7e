#include "rt/startup.h"

#include "rt/heap.h"

namespace {

// Until the start-up code sets them: the DOS image's heap base and stack
// length at this writing.
constexpr uint16_t kHeapBase = 0x140C;
constexpr uint16_t kStackLength = 4096;

}  // namespace

uint16_t heap_base = kHeapBase;
uint16_t stack_length = kStackLength;
uint16_t psp_segment = 0;
FarPtr rt_saved_divide = {0, 0};
bool rt_divide_taken = false;

void rt_reset() {
    heap_base = kHeapBase;
    stack_length = kStackLength;
    psp_segment = 0;
    rt_saved_divide = far_ptr(0, 0);
    rt_divide_taken = false;
}

namespace {

void write_divide(FarPtr value) {
    pokew(0, 0, value.off);
    pokew(0, 2, value.seg);
}

}  // namespace

uint16_t popup_stack_top() {
    return static_cast<uint16_t>(heap_base + heap_reserve + stack_length - ENTRY_STACK_BYTES);
}

uint16_t background_stack_top() { return static_cast<uint16_t>(heap_base + heap_reserve + stack_length); }

void rt_take_vectors() {
    rt_saved_divide = far_ptr(peekw(0, 0), peekw(0, 2));
    write_divide(machine_divide_handler());
    rt_divide_taken = true;
}

bool rt_vectors_ours() {
    FarPtr handler = machine_divide_handler();
    return peekw(0, 0) == handler.off && peekw(0, 2) == handler.seg;
}

void rt_restore_vectors() {
    if (rt_vectors_ours()) rt_exit_vectors();
}

void rt_exit_vectors() {
    if (!rt_divide_taken) return;
    write_divide(rt_saved_divide);
    rt_divide_taken = false;
}

