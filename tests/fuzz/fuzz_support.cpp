/*
 * Carries out what the fuzzers share: preparing the simulated PC, turning input bytes into an I/O
 * fault, arming it, and aborting on a failed check. A run calls fresh_pc first, then arm, and asks
 * open_failed only after the program has tried its opens.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "rt/doserr.h"
#include "sim_test.h"

namespace fuzz {

namespace {

const char* fuzzer_name = "fuzz";

// Errors a real open or read can end with.
const int16_t kOpenErrors[8] = {DOS_FILE_NOT_FOUND, DOS_PATH_NOT_FOUND, DOS_TOO_MANY_FILES, DOS_ACCESS_DENIED,
                                0x0C, 0x15, DOS_GENERAL_FAILURE, 0x20};
const int16_t kReadErrors[8] = {DOS_READ_FAULT, DOS_GENERAL_FAILURE, 0x17, 0x15,
                                DOS_ACCESS_DENIED, DOS_INVALID_HANDLE, 0x1B, DOS_SEEK_ERROR};

}  // namespace

void set_name(const char* fuzzer) { fuzzer_name = fuzzer; }

// Aborting makes the fuzzing engine stop and keep the input.
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s\n", fuzzer_name, what);
    std::abort();
}

sim::SimPC& fresh_pc() {
    // Never destroyed: the run ends with exit, not by unwinding.
    static sim::SimPC* pc = new sim::SimPC;
    // The PC and the program's own globals are both reset, or one input could affect the next.
    pc->reset();
    test::reset_program_state();
    return *pc;
}

// Any bytes give a valid fault, provided most_opens is not 0. First byte 05h, count 10 and
// most_opens 8 give OPEN, the second open error, and nth = 1 + 10 % 8 = 3.
Fault decode_fault(const Bytes& bytes, size_t at, uint32_t most_opens) {
    uint8_t choice = bytes.at(at);
    uint16_t n = bytes.word(at + 1);
    Fault f{static_cast<Fault::Kind>(choice & 3), 0, 0, -1, 0};
    switch (f.kind) {
    case Fault::NONE: break;
    case Fault::OPEN:
        f.error = kOpenErrors[(choice >> 2) & 7];
        f.nth = 1 + n % most_opens;
        break;
    case Fault::READ:
        f.error = kReadErrors[(choice >> 2) & 7];
        f.nth = 1 + n % 64;
        break;
    case Fault::READ_AT:
        f.error = DOS_READ_FAULT;
        f.position = n;
        break;
    }
    return f;
}

void arm(sim::SimPC& pc, Fault& fault) {
    // Opens made before arming must not count towards nth.
    fault.opens_before = pc.file_opens;
    if (fault.kind == Fault::OPEN) pc.fail_open(fault.nth, fault.error);
    if (fault.kind == Fault::READ) pc.fail_read(fault.nth, fault.error);
    if (fault.kind == Fault::READ_AT) pc.fail_read_at = fault.position;
}

bool open_failed(const sim::SimPC& pc, const Fault& fault) {
    return fault.kind == Fault::OPEN && pc.file_opens - fault.opens_before >= fault.nth;
}

std::string standard_error(const sim::SimPC& pc) {
    std::string text;
    for (const sim::OutputChunk& chunk : pc.output)
        if (chunk.stream == sim::Output::Stderr) text += chunk.text;
    return text;
}

}  // namespace fuzz
