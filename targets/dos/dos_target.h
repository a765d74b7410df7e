// Internals shared by the files of the dos target.
#pragma once
#include <stdint.h>

// Puts back what the start-up code and the kit took over, before the
// program ends (vectors 00h-06h of the runtime, the kit's fallback
// multiplex handler).
void crt_before_exit();

// The top of the stack at load (crt0.S); the kit sets it to 0 as the
// program goes resident, when that stack is left for good.
extern "C" uint16_t crt_stack_top;

// Called by crt_before_exit when the kit is linked in.
extern "C" void kit_before_exit() __attribute__((weak));
