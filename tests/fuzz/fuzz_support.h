// What the fuzzers share: one simulated PC for the whole run, reset to a
// new one before every input; the I/O fault an input asks for; checks
// that abort naming what failed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim_pc.h"

namespace fuzz {

// The run's PC, reset, with every module of the program at its start state.
sim::SimPC& fresh_pc();

// Aborts with "fuzzer: what" on standard error unless ok.
void check(bool ok, const char* what);
void set_name(const char* fuzzer);

// The input's bytes, read as a header then a rest; bytes past the end
// read as 0.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t at(size_t i) const { return i < size_ ? data_[i] : 0; }
    uint16_t word(size_t i) const { return static_cast<uint16_t>(at(i) | (at(i + 1) << 8)); }
    const uint8_t* rest(size_t from) const { return data_ + (from < size_ ? from : size_); }
    size_t rest_size(size_t from) const { return from < size_ ? size_ - from : 0; }

private:
    const uint8_t* data_;
    size_t size_;
};

// A failed open, a failed read, or a read fault at a file position, as
// three header bytes give it: kind in bits 0-1 of the first, the DOS error
// in bits 2-4, then a 16-bit count or position. Where a read fault struck
// the PC records (first_read_fault_at).
struct Fault {
    enum Kind : uint8_t { NONE, OPEN, READ, READ_AT } kind;
    int16_t error;
    uint32_t nth;       // OPEN, READ: counted from 1
    int64_t position;   // READ_AT
    uint32_t opens_before;  // the PC's count when armed
};
// Opens are counted up to most_opens, reads up to 64.
Fault decode_fault(const Bytes& bytes, size_t at, uint32_t most_opens);
void arm(sim::SimPC& pc, Fault& fault);
// Whether an OPEN fault has struck by now.
bool open_failed(const sim::SimPC& pc, const Fault& fault);

// Everything written to standard error so far.
std::string standard_error(const sim::SimPC& pc);

}  // namespace fuzz
