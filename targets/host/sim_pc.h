// The simulated PC: memory, BIOS, DOS, the network shell and the resident
// kit, at the register level the program relies on. One object per test,
// or one reset between runs; the host machine layer talks to the current
// one.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/pc.h"

namespace sim {

// Thrown through the program when it ends; caught by run_program.
struct ProgramExit {
    int code;
};
struct ProgramResident {
    uint16_t paragraphs;
};
// Thrown when a test's key script runs dry while the program waits.
struct KeysExhausted : std::runtime_error {
    KeysExhausted() : std::runtime_error("the program waits for a key and none is left") {}
};

enum class Output { Stdout, Stderr, Console };

struct OutputChunk {
    Output stream;
    std::string text;
};

struct RunResult {
    bool resident = false;
    int exit_code = 0;
    std::vector<OutputChunk> output;
    // Lines as "stdout: text", in the order written.
    std::vector<std::string> lines() const;
};

struct ShellCall {
    Regs regs;                     // as the program passed them
    std::vector<uint8_t> flags;    // the 25 bytes of the flags calls
};

class NetShell;
class Kit;

// The PIT's input clock: 1,193,182 a second, 65,536 a timer tick.
enum : uint32_t { PIT_CLOCKS_PER_TICK = 0x10000 };

// One sound of the speaker: PIT channel 2's divisor, and the time (PIT
// clocks since the PC started) the speaker port turned it on and off.
struct SpeakerTone {
    uint16_t divisor;
    uint64_t start;
    uint64_t end;
    double ticks() const { return static_cast<double>(end - start) / PIT_CLOCKS_PER_TICK; }
};

// Shift byte bits.
enum : uint8_t {
    SHIFT_RIGHT = 0x01,
    SHIFT_LEFT = 0x02,
    SHIFT_CTRL = 0x04,
    SHIFT_ALT = 0x08,
    SHIFT_SCROLL = 0x10,
    SHIFT_NUM = 0x20,
    SHIFT_CAPS = 0x40,
    SHIFT_INSERT = 0x80,
};

// What a PC holds besides its memory, shell and kit, each member with the
// value a new PC starts with: reset puts it back by assigning a fresh one.
// The public members are SimPC's settings and records for tests.
class SimPCState {
public:
    uint64_t retrace_reads = 0;  // port 3DAh; also the state of its bits
    // Supplies keys while a program waits: called on every DOS idle call.
    std::function<void()> idle_hook;
    uint64_t idle_calls = 0;
    // Timer ticks for which DOS stays busy: InDOS set, no idle calls.
    int busy_ticks = 0;

    // DOS state the kit looks at.
    uint8_t in_dos = 0;
    uint8_t critical_error = 0;
    uint16_t current_psp = 0x0100;  // the command interpreter
    FarPtr dta{0x80, 0};
    bool break_checking = true;
    bool verify = false;
    uint16_t extended_error = 0;

    // The SYS: volume's host folder.
    std::string volume_dir;
    // Fault injection for tests: the next seek fails with this DOS error;
    // reads fail once the file position reaches fail_read_at.
    int16_t fail_next_seek = 0;
    int64_t fail_read_at = -1;
    // Calls of open_file, and of read_file on an open handle, so far; the
    // failed ones included. The nth of fail_open and fail_read counts them.
    uint32_t file_opens = 0;
    uint32_t file_reads = 0;
    // The file position of the first read that one of the faults failed;
    // -1 while none has. The file reads as if it ended there.
    int64_t first_read_fault_at = -1;

    // Output of the running program.
    std::vector<OutputChunk> output;
    std::vector<std::string> beeps;  // "tone" or "bel", in order

    // Time, in PIT clocks since the PC started. A timer tick moves it on to
    // the next tick; so does the program itself, by PIT clocks for each
    // port it reads: io_clocks is the processor's speed as a program that
    // polls sees it. The BIOS tick count (0040:006C) counts every tick
    // boundary passed, unless timer_stopped (the timer's interrupt masked);
    // the kit's and DOS's part of a tick run only at timer_tick.
    uint64_t pit_clocks = 0;
    uint32_t io_clocks = 64;
    bool timer_stopped = false;
    // Port 61h: bit 0 gates PIT channel 2, bit 1 sends its output to the
    // speaker, which sounds while both are set. Channel 2's divisor as the
    // last control word and bytes at port 42h set it.
    uint8_t speaker_port = 0;
    uint16_t channel2_divisor = 0;
    // Each sound the speaker port turned on and off again, in order; each
    // is also a "bel" in beeps.
    std::vector<SpeakerTone> tones;

protected:
    struct OpenFile {
        std::FILE* host;       // null for a file in memory
        const uint8_t* data;
        size_t size;
        size_t position;
    };
    struct ServedFile {
        std::string path;  // upper case, \ between names
        const uint8_t* data;
        size_t size;
    };
    std::vector<const void*> aperture_;
    int alt_keypad_ = -1;  // code being typed with Alt and the keypad
    std::map<uint16_t, OpenFile> files_;  // SimPC closes their host files
    std::vector<ServedFile> served_;
    uint16_t next_handle_ = 5;
    uint32_t opens_to_fault_ = 0;
    int16_t open_fault_ = 0;
    uint32_t reads_to_fault_ = 0;
    int16_t read_fault_ = 0;
    bool program_running_ = false;
    bool channel2_high_next_ = false;
    uint64_t tone_start_ = 0;
};

class SimPC : public SimPCState {
public:
    SimPC();
    ~SimPC();
    SimPC(const SimPC&) = delete;
    SimPC& operator=(const SimPC&) = delete;

    static SimPC& current() {
        if (__builtin_expect(current_pc_ == nullptr, 0)) no_current_pc();
        return *current_pc_;
    }

    // Puts the PC back into exactly the state a new one has: memory, the
    // shell, the kit, DOS and every setting below, the program's heap
    // emptied. Cheaper than a new PC: only the memory written since is
    // copied back. The PC becomes the current one.
    void reset();

    // Memory, with the host aperture for the program's own data. A pointer
    // from address may be written up to the end of its segment.
    uint8_t* address(uint16_t seg, uint16_t off);
    uint8_t read8(uint16_t seg, uint16_t off) { return *at(seg, off); }
    void write8(uint16_t seg, uint16_t off, uint8_t v) { *at_for_write(seg, off) = v; }
    uint16_t read16(uint16_t seg, uint16_t off) {
        return static_cast<uint16_t>(read8(seg, off) | (read8(seg, static_cast<uint16_t>(off + 1)) << 8));
    }
    void write16(uint16_t seg, uint16_t off, uint16_t v) {
        write8(seg, off, static_cast<uint8_t>(v));
        write8(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v >> 8));
    }
    // n bytes from seg:off on, within the segment.
    void write_bytes(uint16_t seg, uint16_t off, const void* data, uint16_t n);
    FarPtr aperture_for(const void* p);
    uint16_t data_segment() const { return data_segment_; }
    uint16_t psp_segment() const { return psp_segment_; }
    uint8_t* heap_memory() { return memory_.heap.data(); }

    // Software interrupts and ports.
    void interrupt(uint8_t n, Regs& r);
    // Port 3DAh: bits 0 and 3 change at every read, set at the odd ones.
    // Port 61h: speaker_port. Every read takes io_clocks.
    uint8_t port_in(uint16_t port) {
        elapse(io_clocks);
        if (port == 0x61) return speaker_port;
        if (port != 0x3DA) return 0xFF;
        return (++retrace_reads & 1) ? 0x09 : 0x00;
    }
    // Time passes: the BIOS counts the tick boundaries passed.
    void elapse(uint64_t clocks);
    void port_out(uint16_t port, uint8_t value);

    // Video.
    void set_mode(uint8_t mode);
    uint8_t mode() const;
    bool text_mode() const;
    uint16_t screen_segment() const { return mode() == 7 ? 0xB000 : 0xB800; }
    uint16_t cell(int column, int row);
    void set_cell(int column, int row, uint16_t cell);
    std::vector<uint16_t> screen_cells();  // 80 x 25, row by row
    void cursor(int* column, int* row) const;
    uint16_t cursor_shape() const;
    void set_cursor_shape(uint16_t shape);
    void teletype(char c);

    // Keyboard: scan codes through the INT 09h path.
    void key_event(uint8_t scan, bool release, bool extended = false);
    uint8_t shift_flags() const;
    bool key_buffer_empty() const;
    // INT 28h: the kit's chance to pop up, then the idle hook.
    void dos_idle();
    // One timer tick (INT 08h), then a DOS idle call unless DOS is busy.
    void timer_tick();

    // Files through the SYS: volume (volume_dir).
    int16_t open_file(const std::string& dos_path, uint16_t* handle);
    int16_t read_file(uint16_t handle, void* buffer, uint16_t length, uint16_t* got);
    int16_t seek_file(uint16_t handle, int32_t offset, uint8_t whence, int32_t* position);
    int16_t close_file(uint16_t handle);
    size_t open_file_count() const { return files_.size(); }
    // A file held in memory, found before the volume: a SYS: path (any
    // letter case, \ or /) and bytes that must stay valid while the PC may
    // read them. Its folders exist for the other files' paths; opening one
    // of them is refused as opening any folder is.
    void serve_file(const std::string& dos_path, const void* data, size_t size);
    // Fault injection for tests: the nth open, or read, from now (1: the
    // next) fails with this DOS error and changes nothing; n = 0 turns the
    // fault off.
    void fail_open(uint32_t nth, int16_t error);
    void fail_read(uint32_t nth, int16_t error);
    // A host path for a DOS path, "" when it does not map.
    std::string host_path(const std::string& dos_path) const;

    // Output of the running program.
    void write_output(Output stream, const char* text, uint16_t length);

    // Programs.
    RunResult run_program(const std::vector<std::string>& args);
    [[noreturn]] void terminate_resident(uint16_t paragraphs);
    bool program_running() const { return program_running_; }

    NetShell& shell() { return *shell_; }
    Kit& kit() { return *kit_; }

private:
    static SimPC* current_pc_;
    [[noreturn]] static void no_current_pc();

    // The 1 MiB and the program's heap, kept by reset: memory written
    // since the PC was new is marked page by page.
    static constexpr uint32_t kMemorySize = 1u << 20;
    static constexpr uint32_t kHeapSize = 0x10000;
    static constexpr uint32_t kPageShift = 12;
    static constexpr uint32_t kPages = kMemorySize >> kPageShift;
    // Segments F000h up to F0FFh stand for blocks of the program's own
    // data (see aperture_for); the rest is the 1 MiB of the PC.
    static constexpr uint16_t kApertureBase = 0xF000;
    static constexpr uint16_t kApertureSlots = 0x100;
    struct Memory {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> heap;
        uint8_t dirty[kPages];  // 1: written; a byte, so that marking is a store alone
    };
    // building: lays out the memory of a new PC from nothing (the image
    // every later PC starts from); otherwise memory holds that image, or
    // what a PC left of it with the pages it wrote marked.
    SimPC(Memory&& memory, bool building);
    static const std::vector<uint8_t>& new_memory_image();
    static uint32_t linear(uint16_t seg, uint16_t off) { return ((static_cast<uint32_t>(seg) << 4) + off) & 0xFFFFF; }
    static bool in_aperture(uint16_t seg) { return seg >= kApertureBase && seg < kApertureBase + kApertureSlots; }
    uint8_t* at(uint16_t seg, uint16_t off) {
        if (in_aperture(seg)) return aperture(seg, off);
        return &memory_.bytes[linear(seg, off)];
    }
    uint8_t* at_for_write(uint16_t seg, uint16_t off) {
        if (in_aperture(seg)) return aperture(seg, off);
        uint32_t a = linear(seg, off);
        memory_.dirty[a >> kPageShift] = 1;
        return &memory_.bytes[a];
    }
    uint8_t* aperture(uint16_t seg, uint16_t off);
    void mark_written(uint32_t linear_address, uint32_t length);
    // The 80 x 25 text page at seg (B000h, B800h), marked as written.
    uint8_t* text_page(uint16_t seg);
    // The memory of a new PC: the pages written copied back from the
    // image, none marked, the heap zeroed.
    void restore_memory();

    int16_t open_served(const std::string& path, uint16_t* handle);

    void int10(Regs& r);
    void int16(Regs& r);
    void int21(Regs& r);
    void scroll(bool up, uint8_t lines, uint8_t attr, int top, int left, int bottom, int right);
    void bios_key(uint8_t scan, bool release, bool extended);
    void put_key(uint16_t key);

    void close_files();  // the host files open

    Memory memory_;
    uint16_t psp_segment_;
    uint16_t data_segment_;
    std::unique_ptr<NetShell> shell_;
    std::unique_ptr<Kit> kit_;
    SimPC* previous_;
};

}  // namespace sim
