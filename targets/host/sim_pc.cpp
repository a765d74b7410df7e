/*
 * Keeps the memory of a simulated PC and serves its interrupts, timer and speaker ports and text
 * screen. Cursor, mode and cells live in the PC's own memory at their real addresses, so these
 * methods and a program that writes there directly see the same state. Writes mark the 4 KB pages
 * they touch, and reset copies just those back from an image built once per process. A new PC
 * becomes the current one, and its end hands that role back to the PC before it.
 */
#include "sim_pc.h"

#include <cstring>
#include <type_traits>

#include "kit.h"
#include "netshell.h"
#include "rt/heap.h"

namespace sim {

namespace {

constexpr uint16_t kDefaultPsp = 0x0E00;
constexpr uint16_t kCodeParagraphs = 0x0180;

}  // namespace

// Each stream gathers its own unfinished line, so chunks of two streams may interleave inside a
// line. A line takes its place in the result when its line feed arrives: stdout "ab", stderr
// "x\n", stdout "c\n" gives "stderr: x" and then "stdout: abc".
std::vector<std::string> RunResult::lines() const {
    std::vector<std::string> out;
    std::string pending[3];
    const char* names[3] = {"stdout: ", "stderr: ", "console: "};
    for (const OutputChunk& chunk : output) {
        int k = static_cast<int>(chunk.stream);
        for (char c : chunk.text) {
            if (c == '\n') {
                out.push_back(names[k] + pending[k]);
                pending[k].clear();
            } else if (c != '\r') {
                pending[k] += c;
            }
        }
    }
    // Text without a final line feed comes last, in the order stdout, stderr, console, whichever
    // was written first.
    for (int k = 0; k < 3; ++k)
        if (!pending[k].empty()) out.push_back(names[k] + pending[k]);
    return out;
}

SimPC::SimPC()
    : SimPC(Memory{new_memory_image(), std::vector<uint8_t>(kHeapSize, 0), {}}, false) {}

SimPC::SimPC(Memory&& memory, bool building)
    : memory_(std::move(memory)),
      psp_segment_(kDefaultPsp),
      data_segment_(static_cast<uint16_t>(kDefaultPsp + 0x10 + kCodeParagraphs)),
      shell_(new NetShell(*this)),
      kit_(new Kit(*this)),
      previous_(current_pc_) {
    current_pc_ = this;
    if (building) {
        // Every vector points at an IRET in the BIOS segment.
        for (int n = 0; n < 256; ++n) {
            write16(0, static_cast<uint16_t>(n * 4), static_cast<uint16_t>(0xFF00 + n));
            write16(0, static_cast<uint16_t>(n * 4 + 2), 0xF800);
        }
        write16(BDA_SEG, BDA_KBD_HEAD, BDA_KBD_START);
        write16(BDA_SEG, BDA_KBD_TAIL, BDA_KBD_START);
        set_mode(3);
        std::memset(memory_.dirty, 0, sizeof memory_.dirty);
    } else {
        restore_memory();
    }
    heap_reset();
}

// The image is built on the first call and kept for the process. The building PC must not take the
// restore_memory branch: that calls back into this function while the static is still being
// initialized. Its bytes are copied out before it is destroyed, and its destructor makes the
// earlier PC current again.
const std::vector<uint8_t>& SimPC::new_memory_image() {
    static const std::vector<uint8_t> image = [] {
        SimPC pc(Memory{std::vector<uint8_t>(kMemorySize, 0), std::vector<uint8_t>(kHeapSize, 0), {}}, true);
        return pc.memory_.bytes;
    }();
    return image;
}

// A write at B800:0000 is linear 0xB8000, page 0xB8, and brings back bytes 0xB8000 to 0xB8FFF. The
// heap has no marks, so all of its 64 KB are zeroed each time.
void SimPC::restore_memory() {
    const std::vector<uint8_t>& image = new_memory_image();
    for (uint32_t page = 0; page < kPages; ++page) {
        if (memory_.dirty[page] == 0) continue;
        size_t start = static_cast<size_t>(page) << kPageShift;
        std::memcpy(&memory_.bytes[start], &image[start], size_t{1} << kPageShift);
    }
    std::memset(memory_.dirty, 0, sizeof memory_.dirty);
    std::memset(memory_.heap.data(), 0, memory_.heap.size());
}

static_assert(std::is_nothrow_move_assignable<SimPCState>::value, "reset assigns the state without a throw");

void SimPC::reset() {
    // What may throw comes first: a throw leaves this PC whole.
    SimPCState fresh;
    std::unique_ptr<NetShell> shell(new NetShell(*this));
    std::unique_ptr<Kit> kit(new Kit(*this));
    // The host files must be closed before the assignment below, which drops the map that holds
    // their pointers.
    close_files();
    // The cast assigns the base part alone; memory, segments and previous_ stay, so the destructor
    // still returns to the PC that was current at construction.
    static_cast<SimPCState&>(*this) = std::move(fresh);
    shell_ = std::move(shell);
    kit_ = std::move(kit);
    current_pc_ = this;
    restore_memory();
    heap_reset();
}

// Leaves the closed pointers in files_, so a caller must discard the map or the whole PC next, as
// reset and the destructor do.
void SimPC::close_files() {
    for (auto& f : files_)
        if (f.second.host != nullptr) std::fclose(f.second.host);
}

// PCs that overlap in time must be destroyed in the reverse order of their creation, or
// current_pc_ ends up at one that is gone.
SimPC::~SimPC() {
    close_files();
    current_pc_ = previous_;
}

SimPC* SimPC::current_pc_ = nullptr;

void SimPC::no_current_pc() { throw std::logic_error("no simulated PC"); }

// Only the start of a block is known here, so keeping off inside the block is the caller's part.
uint8_t* SimPC::aperture(uint16_t seg, uint16_t off) {
    size_t slot = seg - kApertureBase;
    if (slot < aperture_.size())
        return const_cast<uint8_t*>(static_cast<const uint8_t*>(aperture_[slot])) + off;
    throw std::logic_error("access through an unknown aperture segment");
}

// length must be at least 1, since the last byte is first + length - 1. Two bytes at 0x12FFF mark
// pages 0x12 and 0x13; a range past the 1 MiB is clamped to the last page.
void SimPC::mark_written(uint32_t first, uint32_t length) {
    uint32_t last = first + length - 1;
    if (last >= kMemorySize) last = kMemorySize - 1;
    for (uint32_t page = first >> kPageShift; page <= last >> kPageShift; ++page)
        memory_.dirty[page] = 1;
}

// Writes through the returned pointer are not seen, so the pages are marked in advance, up to 17
// of them. reset clears the marks: a pointer kept across it must be fetched again before writing.
uint8_t* SimPC::address(uint16_t seg, uint16_t off) {
    if (in_aperture(seg)) return aperture(seg, off);
    // The caller may write anywhere up to the end of the segment.
    uint32_t first = linear(seg, off);
    mark_written(first, 0x10000u - off);
    return &memory_.bytes[first];
}

uint8_t* SimPC::text_page(uint16_t seg) {
    uint32_t first = linear(seg, 0);
    mark_written(first, 80 * 25 * 2);
    return &memory_.bytes[first];
}

void SimPC::write_bytes(uint16_t seg, uint16_t off, const void* data, uint16_t n) {
    if (n == 0) return;
    if (static_cast<uint32_t>(off) + n > 0x10000u) throw std::logic_error("a block past the end of its segment");
    if (in_aperture(seg)) {
        std::memcpy(aperture(seg, off), data, n);
        return;
    }
    uint32_t first = linear(seg, off);
    if (first + n > kMemorySize) throw std::logic_error("a block past the end of memory");
    mark_written(first, n);
    std::memcpy(&memory_.bytes[first], data, n);
}

// The same address gets the same segment again while the table lasts. The 257th block empties the
// table and starts over at F000h, so a far pointer from here is good only until then.
FarPtr SimPC::aperture_for(const void* p) {
    for (size_t i = 0; i < aperture_.size(); ++i)
        if (aperture_[i] == p) return FarPtr{0, static_cast<uint16_t>(kApertureBase + i)};
    if (aperture_.size() >= kApertureSlots) aperture_.clear();
    aperture_.push_back(p);
    return FarPtr{0, static_cast<uint16_t>(kApertureBase + aperture_.size() - 1)};
}

void SimPC::interrupt(uint8_t n, Regs& r) {
    switch (n) {
    case 0x10: int10(r); break;
    case 0x16: int16(r); break;
    case 0x21: int21(r); break;
    case 0x28: dos_idle(); break;
    case 0x2F: kit_->int2f(r); break;
    default: break;  // an IRET
    }
}

// The PIT's control word for channel 2 (bits 7-6 = 2) starts a divisor,
// low byte first; port 61h turns the speaker on and off.
void SimPC::port_out(uint16_t port, uint8_t value) {
    if (port == 0x43 && (value >> 6) == 2) {
        // The control word makes the next byte at port 42h the low one, whatever was half sent
        // before. 0xA9 and then 0x04 give the divisor 0x04A9 = 1193.
        channel2_high_next_ = false;
    } else if (port == 0x42) {
        if (channel2_high_next_) channel2_divisor = static_cast<uint16_t>((channel2_divisor & 0x00FF) | (value << 8));
        else channel2_divisor = static_cast<uint16_t>((channel2_divisor & 0xFF00) | value);
        channel2_high_next_ = !channel2_high_next_;
    } else if (port == 0x61) {
        bool was_on = (speaker_port & 0x03) == 0x03;
        bool on = (value & 0x03) == 0x03;
        speaker_port = value;
        // Only the edges count: a write that leaves both bits set neither ends the sound nor moves
        // its start. The tone keeps the divisor in force when it ends.
        if (on && !was_on) tone_start_ = pit_clocks;
        if (was_on && !on) {
            tones.push_back(SpeakerTone{channel2_divisor, tone_start_, pit_clocks});
            beeps.push_back("bel");
        }
    }
}

void SimPC::elapse(uint64_t clocks) {
    // Counts the 65,536-clock boundaries crossed, not whole ticks elapsed: from 65,500, 64 clocks
    // more cross one. Boundaries passed while the timer is stopped are not made up later.
    uint64_t ticks = (pit_clocks + clocks) / PIT_CLOCKS_PER_TICK - pit_clocks / PIT_CLOCKS_PER_TICK;
    pit_clocks += clocks;
    if (ticks == 0 || timer_stopped) return;
    uint32_t count = static_cast<uint32_t>(read16(BDA_SEG, BDA_TICKS) | (read16(BDA_SEG, BDA_TICKS + 2) << 16));
    count = static_cast<uint32_t>(count + ticks);
    write16(BDA_SEG, BDA_TICKS, static_cast<uint16_t>(count));
    write16(BDA_SEG, BDA_TICKS + 2, static_cast<uint16_t>(count >> 16));
}

// Video ------------------------------------------------------------------

uint8_t SimPC::mode() const { return memory_.bytes[0x400 + BDA_VIDEO_MODE]; }

bool SimPC::text_mode() const {
    uint8_t m = mode();
    return m <= 3 || m == 7;
}

void SimPC::set_mode(uint8_t new_mode) {
    write8(BDA_SEG, BDA_VIDEO_MODE, new_mode);
    write16(BDA_SEG, BDA_COLUMNS, new_mode <= 1 ? 40 : 80);
    write16(BDA_SEG, BDA_CURSOR_POS, 0);
    write16(BDA_SEG, BDA_CURSOR_SHAPE, new_mode == 7 ? 0x0B0C : 0x0607);
    for (uint16_t seg : {uint16_t(0xB000), uint16_t(0xB800)}) {
        uint8_t* video = text_page(seg);
        for (int i = 0; i < 80 * 25; ++i) {
            video[2 * i] = 0x20;
            video[2 * i + 1] = 0x07;
        }
    }
}

uint16_t SimPC::cell(int column, int row) {
    return read16(screen_segment(), static_cast<uint16_t>(row * 160 + column * 2));
}

void SimPC::set_cell(int column, int row, uint16_t value) {
    write16(screen_segment(), static_cast<uint16_t>(row * 160 + column * 2), value);
}

std::vector<uint16_t> SimPC::screen_cells() {
    std::vector<uint16_t> cells(80 * 25);
    const uint8_t* video = at(screen_segment(), 0);  // the page lies inside its segment
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = static_cast<uint16_t>(video[2 * i] | (video[2 * i + 1] << 8));
    return cells;
}

void SimPC::cursor(int* column, int* row) const {
    uint16_t pos = static_cast<uint16_t>(memory_.bytes[0x400 + BDA_CURSOR_POS] | (memory_.bytes[0x401 + BDA_CURSOR_POS] << 8));
    *column = pos & 0xFF;
    *row = pos >> 8;
}

uint16_t SimPC::cursor_shape() const {
    return static_cast<uint16_t>(memory_.bytes[0x400 + BDA_CURSOR_SHAPE] | (memory_.bytes[0x401 + BDA_CURSOR_SHAPE] << 8));
}

void SimPC::set_cursor_shape(uint16_t shape) { write16(BDA_SEG, BDA_CURSOR_SHAPE, shape); }

// Bounds are inclusive. lines = 0 blanks the whole window, as in the BIOS, and so does a count of
// its height or more.
void SimPC::scroll(bool up, uint8_t lines, uint8_t attr, int top, int left, int bottom, int right) {
    if (!text_mode()) return;
    if (bottom > 24) bottom = 24;
    if (right > 79) right = 79;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines == 0 || lines >= height) lines = static_cast<uint8_t>(height);
    uint8_t* video = text_page(screen_segment());
    auto row_at = [&](int row) { return video + row * 160 + left * 2; };
    size_t width = static_cast<size_t>(right - left + 1) * 2;
    auto move_or_blank = [&](int row, int from) {
        if (from >= top && from <= bottom) {
            std::memcpy(row_at(row), row_at(from), width);
            return;
        }
        uint8_t* p = row_at(row);
        for (size_t i = 0; i < width; i += 2) {
            p[i] = 0x20;
            p[i + 1] = attr;
        }
    };
    // Each source row must be read before it is overwritten: scrolling up works from the top down,
    // scrolling down from the bottom up. With rows 0 to 24 going up by 1, row 24 asks for row 25,
    // outside the window, and is blanked.
    if (up) {
        for (int row = top; row <= bottom; ++row) move_or_blank(row, row + lines);
    } else {
        for (int row = bottom; row >= top; --row) move_or_blank(row, row - lines);
    }
}

void SimPC::teletype(char c) {
    // As the BIOS does it: at the cursor, wherever it is. A cursor parked
    // below the screen writes into memory past the visible page, and only
    // a line feed on the last row scrolls.
    if (!text_mode()) return;
    int col, row;
    cursor(&col, &row);
    // The mask keeps a write within the first 32 KB of the screen segment: row 255, column 79 is
    // offset 40958, written at 8190.
    auto at = [&](int column, int line) { return static_cast<uint16_t>((line * 160 + column * 2) & 0x7FFF); };
    bool line_feed = false;
    switch (c) {
    case '\r': col = 0; break;
    case '\n': line_feed = true; break;
    case '\b': if (col > 0) --col; break;
    case '\a': beeps.push_back("bel"); break;
    default: {
        uint16_t off = at(col, row);
        write8(screen_segment(), off, static_cast<uint8_t>(c));
        if (++col >= 80) {
            col = 0;
            line_feed = true;
        }
    }
    }
    if (line_feed) {
        if (row == 24) {
            uint8_t attr = static_cast<uint8_t>(cell(79, 24) >> 8);
            scroll(true, 1, attr, 0, 0, 24, 79);
        } else {
            row = (row + 1) & 0xFF;
        }
    }
    write16(BDA_SEG, BDA_CURSOR_POS, static_cast<uint16_t>((row << 8) | col));
}

void SimPC::int10(Regs& r) {
    uint8_t ah = hi_byte(r.ax);
    switch (ah) {
    case 0x00: set_mode(lo_byte(r.ax) & 0x7F); break;
    case 0x01: set_cursor_shape(r.cx); break;
    case 0x02: write16(BDA_SEG, BDA_CURSOR_POS, r.dx); break;
    case 0x03: {
        r.dx = read16(BDA_SEG, BDA_CURSOR_POS);
        r.cx = cursor_shape();
        break;
    }
    case 0x06:
    case 0x07:
        scroll(ah == 0x06, lo_byte(r.ax), hi_byte(r.bx), hi_byte(r.cx), lo_byte(r.cx), hi_byte(r.dx),
               lo_byte(r.dx));
        break;
    case 0x08: {
        int col, row;
        cursor(&col, &row);
        r.ax = text_mode() && row < 25 && col < 80 ? cell(col, row) : 0;
        break;
    }
    case 0x0E: teletype(static_cast<char>(lo_byte(r.ax))); break;
    case 0x0F: r.ax = make_word(static_cast<uint8_t>(read16(BDA_SEG, BDA_COLUMNS)), mode()); r.bx &= 0x00FF; break;
    default: break;
    }
}

}  // namespace sim
