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

// Runs the static constructors the compiler recorded (machine_dos.cpp;
// machine_dos86.cpp in the 8086 build).
void crt_run_constructors();

// CLI and STI, for a step no interrupt may split.
void interrupts_off();
void interrupts_on();

// Called by crt_before_exit when the kit is linked in.
extern "C" void kit_before_exit() __attribute__((weak));
