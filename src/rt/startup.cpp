#include "rt/startup.h"

#include "rt/heap.h"

uint16_t heap_base = 0x140C;
uint16_t stack_length = 4096;
uint16_t psp_segment = 0;
FarPtr rt_saved_vectors[4];

namespace {

const uint8_t kTakenVectors[4] = {0x00, 0x04, 0x05, 0x06};

FarPtr read_vector(uint8_t n) {
    return FarPtr{peekw(0, static_cast<uint16_t>(n * 4)), peekw(0, static_cast<uint16_t>(n * 4 + 2))};
}

void write_vector(uint8_t n, FarPtr value) {
    pokew(0, static_cast<uint16_t>(n * 4), value.off);
    pokew(0, static_cast<uint16_t>(n * 4 + 2), value.seg);
}

}  // namespace

uint16_t popup_stack_top() {
    return static_cast<uint16_t>(heap_base + heap_reserve + stack_length / 2 - 16);
}

uint16_t background_stack_top() {
    return static_cast<uint16_t>(heap_base + heap_reserve + stack_length - 16);
}

void rt_take_vectors() {
    for (uint16_t i = 0; i < 4; ++i) rt_saved_vectors[i] = read_vector(kTakenVectors[i]);
    write_vector(0x00, machine_divide_handler());
}

void rt_restore_vectors() {
    for (uint16_t i = 0; i < 4; ++i) write_vector(kTakenVectors[i], rt_saved_vectors[i]);
}

