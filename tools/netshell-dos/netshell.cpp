// NETSHELL: a network shell emulator for DOS. Resident, it answers the
// shell's INT 21h calls that the pop-up uses (default capture flags in
// their 25-byte and longer forms, LPT capture, the server name table,
// default and preferred connection), maps opens of SYS: paths into a local
// folder, and writes the captured port's output to a file per print job in
// that folder: INT 17h, DOS function 05h, the standard printer handle and
// handles opened on LPT1 to LPT3 or PRN. The capture flags act as a
// shell's: byte 21 picks the captured port (0 for LPT1), bytes 22-23 the
// timeout in timer ticks, high byte first, after which the next output
// starts a new job, and byte 24, nonzero, ends the job when the program
// closes its printer handle. A program that ends resets the preferred
// connection.
//
//   NETSHELL server... [/D:folder] [/C:n] [/F:hex]   load
//   NETSHELL STATUS                                  print the resident state
//   NETSHELL UNLOAD                                  remove the resident copy
//   NETSHELL /?                                      the usage
#include <stdint.h>

#include "machine/machine.h"
#include "machine/pc.h"
#include "platform/netshell.h"
#include "rt/format.h"
#include "rt/startup.h"
#include "rt/text.h"

#include "entry_frame.h"

namespace {

constexpr uint8_t kServers = SERVER_ENTRIES;
constexpr uint8_t kNameWidth = SERVER_NAME_SIZE;
constexpr uint8_t kFlagBytes = sizeof(CaptureFlags);
// The longer form of the record (CX up to 3Fh): the 25 bytes, the page
// bytes (19h-29h, kept), then the capture's state, which a set leaves.
constexpr uint8_t kTableSize = CAPTURE_TABLE_SIZE;
constexpr uint8_t kStateAt = CAPTURE_LPT_ON;
constexpr uint8_t kPageBytes = kStateAt - kFlagBytes;
constexpr uint16_t kJobNumbers = 999;
constexpr uint16_t kFolderSize = 65;
constexpr uint16_t kPathSize = 128;
constexpr uint16_t kPendingSize = 512;
constexpr uint8_t kPrinterHandles = 8;
constexpr uint16_t kSignature = 0x4E53;  // "SN": private call AH=DAh, BX
constexpr uint8_t kPrivate = 0xDA;

// The emulator's whole state; STATUS copies it out of the resident copy.
struct NsState {
    uint8_t flags[kFlagBytes];
    uint8_t page[kPageBytes];
    char table[kServers][kNameWidth];
    uint8_t default_conn;
    uint8_t preferred;
    uint8_t capture_on;
    uint8_t capture_conn;
    uint8_t capture_printer;
    uint16_t starts;
    uint16_t ends;
    uint16_t lost;
    uint32_t printed;
    char folder[kFolderSize];
    uint16_t jobs;        // print jobs started
    uint16_t job;         // the number of the last one, 1 to 999
    uint8_t job_open;
    uint8_t job_written;  // its file was made
    uint8_t job_printer;
    uint32_t job_tick;    // the BIOS tick of its last output
};

NsState state = {
    // status, print flags (banner, tabs), tab size 8, printer 0, 1 copy,
    // form 0, reserved, banner text LPT1 (as the workstation's shell),
    // reserved, local printer 00h (LPT1), timeout 0000h (none), device
    // close 00h (closing the printer does not end the job).
    {0x00, 0xC0, 0x08, 0x00, 0x01, 0x00, 0x00, 'L', 'P', 'T', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00},
    // 66 lines of 132 characters, big-endian; no form name.
    {0x00, 66, 0x00, 132},
    {{0}},
    1, 0, 0, 0, 0, 0, 0, 0, 0,
    {'C', ':', '\\', 'N', 'E', 'T', 0},
    0, 0, 0, 0, 0, 0};

char path_buffer[kPathSize];
char pending[kPendingSize];
uint16_t pending_length = 0;
// Where a new job begins in pending when the old one ended (its timeout)
// while DOS could not be entered; kPendingSize for none.
uint16_t pending_split = kPendingSize;
uint8_t depth = 0;  // > 0 while the emulator's own code runs
FarPtr in_dos = {0, 0};

// Handles that programs opened on the printer device, by PSP; psp 0 is a
// free slot.
struct PrinterHandle {
    uint16_t psp;
    uint16_t handle;
    uint8_t port;  // 0 for LPT1 (and PRN), 1 for LPT2, 2 for LPT3
};
PrinterHandle printer_handles[kPrinterHandles];

}  // namespace


extern "C" FarPtr ns_old21, ns_old17;
extern "C" void ns_int21();
extern "C" void ns_int17();
extern "C" uint16_t ns_on_int21(EntryFrame* f);
extern "C" uint16_t ns_on_int17(EntryFrame* f);

namespace {

enum { kChain = 0, kServed = 1 };

uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

uint16_t ax_of(const EntryFrame* f) { return f->eax.low; }
void set_al(EntryFrame* f, uint8_t v) { f->eax.low = make_word(hi_byte(f->eax.low), v); }
void set_ah(EntryFrame* f, uint8_t v) { f->eax.low = make_word(v, lo_byte(f->eax.low)); }

// The carry flag the caller sees, in the flags word of its IRET frame.
void set_carry(EntryFrame* f, bool on) {
    uint16_t sp = static_cast<uint16_t>(f->user_esp.low + 4);
    uint16_t flags = peekw(f->user_ss, sp);
    flags = on ? static_cast<uint16_t>(flags | FLAG_CARRY) : static_cast<uint16_t>(flags & ~FLAG_CARRY);
    pokew(f->user_ss, sp, flags);
}

char* append(char* out, char* end, const char* text) {
    while (*text != 0 && out < end) *out++ = *text++;
    return out;
}

// folder\NAME_Pn.JJJ for the open job: NAME the server's name cut so
// that the base name keeps to eight characters, characters DOS refuses
// replaced by '_', n the printer and JJJ the job's number.
void job_file_name(char* out, uint16_t size) {
    char suffix[8];
    uint16_t suffix_length = format(suffix, sizeof suffix, "_P%u", static_cast<unsigned>(state.job_printer));
    char base[9];
    uint16_t n = 0;
    uint8_t conn = state.capture_conn;
    const char* server = conn >= 1 && conn <= kServers ? state.table[conn - 1] : "";
    while (server[n] != 0 && n + suffix_length < 8) {
        char c = ascii_upper(server[n]);
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        base[n++] = ok ? c : '_';
    }
    base[n] = 0;
    format(out, size, "%s\\%s%s.%03u", state.folder, base, suffix, static_cast<unsigned>(state.job));
}

void begin_job() {
    state.job = static_cast<uint16_t>(state.job % kJobNumbers + 1);
    ++state.jobs;
    state.job_open = 1;
    state.job_written = 0;
    state.job_printer = state.capture_printer;
}

uint16_t call_dx(uint16_t ax, const void* dx, uint16_t cx = 0, uint16_t bx = 0, uint16_t* flags = nullptr) {
    Regs r = regs_new();
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = near_offset(dx);
    intr(0x21, &r);
    if (flags != nullptr) *flags = r.flags;
    return r.ax;
}

// Writes n bytes of pending from at to the open job's file, which its
// first bytes make. Only called while DOS may be entered.
void write_job(uint16_t at, uint16_t n) {
    if (n == 0) return;
    char name[kPathSize];
    job_file_name(name, sizeof name);
    uint16_t flags = FLAG_CARRY;
    uint16_t handle = 0;
    if (state.job_written) handle = call_dx(0x3D01, name, 0, 0, &flags);
    if (flags & FLAG_CARRY) handle = call_dx(0x3C00, name, 0, 0, &flags);
    if (flags & FLAG_CARRY) {
        state.lost = static_cast<uint16_t>(state.lost + n);
        return;
    }
    state.job_written = 1;
    Regs r = regs_new();
    r.ax = 0x4202;
    r.bx = handle;
    intr(0x21, &r);
    uint16_t written = call_dx(0x4000, pending + at, n, handle, &flags);
    if (flags & FLAG_CARRY) written = 0;
    state.printed += written;
    state.lost = static_cast<uint16_t>(state.lost + n - written);
    r = regs_new();
    r.ax = 0x3E00;
    r.bx = handle;
    intr(0x21, &r);
}

// Appends the pending output to its jobs' files. Only called while DOS may
// be entered.
void flush_pending() {
    if (pending_length == 0) return;
    uint16_t split = pending_split < pending_length ? pending_split : pending_length;
    write_job(0, split);
    if (split < pending_length) {
        begin_job();
        write_job(split, static_cast<uint16_t>(pending_length - split));
    }
    pending_length = 0;
    pending_split = kPendingSize;
}

// The open job ends: its output goes to its file, the next output starts
// another. Only called while DOS may be entered.
void end_job() {
    flush_pending();
    state.job_open = 0;
}

uint32_t bios_ticks() { return static_cast<uint32_t>(peekw(0x40, 0x6E)) << 16 | peekw(0x40, 0x6C); }

uint16_t timeout_ticks() { return make_word(state.flags[22], state.flags[23]); }

// The open job has had no output for its timeout (bytes 22-23, high byte
// first, in timer ticks; 0: none). The BIOS count starts again at midnight.
bool job_timed_out() {
    uint16_t timeout = timeout_ticks();
    if (!state.job_open || timeout == 0) return false;
    uint32_t now = bios_ticks();
    uint32_t idle = now >= state.job_tick ? now - state.job_tick : now + 0x1800B0u - state.job_tick;
    return idle >= timeout;
}

bool dos_idle() { return in_dos.seg == 0 || peekb(in_dos.seg, in_dos.off) == 0; }

// A byte for the captured port: the open job's, or the first of a new one
// when none is open or the open one timed out.
void capture_byte(uint8_t c) {
    if (job_timed_out()) {
        if (pending_length == 0) state.job_open = 0;
        else if (pending_split == kPendingSize) pending_split = pending_length;
    }
    if (!state.job_open) begin_job();
    state.job_tick = bios_ticks();
    if (pending_length < kPendingSize) {
        pending[pending_length++] = static_cast<char>(c);
    } else {
        ++state.lost;
    }
}

// SYS:rest -> folder\rest in path_buffer; false when the result does not
// fit (or the source has no end within a path's length).
bool map_sys_path(uint16_t seg, uint16_t off, bool* mapped) {
    *mapped = false;
    static const char kVolume[] = "SYS:";
    for (uint16_t i = 0; i < 4; ++i) {
        if (ascii_upper(static_cast<char>(peekb(seg, static_cast<uint16_t>(off + i)))) != kVolume[i]) return true;
    }
    *mapped = true;
    uint16_t src = static_cast<uint16_t>(off + 4);
    if (peekb(seg, src) == '\\' || peekb(seg, src) == '/') ++src;
    char* out = path_buffer;
    char* end = path_buffer + kPathSize - 1;
    out = append(out, end, state.folder);
    if (out < end) *out++ = '\\';
    for (uint16_t i = 0;; ++i) {
        char c = static_cast<char>(peekb(seg, static_cast<uint16_t>(src + i)));
        if (c == 0) break;
        if (out >= end) return false;
        *out++ = c;
    }
    *out = 0;
    return true;
}

// AH=3Dh (path at DS:DX) and AH=6Ch (path at DS:SI) on a SYS: path.
uint16_t serve_open(EntryFrame* f, bool extended) {
    uint16_t off = extended ? f->esi.low : f->edx.low;
    bool mapped = false;
    if (!map_sys_path(f->ds, off, &mapped)) {
        f->eax.low = 3;  // path not found
        set_carry(f, true);
        return kServed;
    }
    if (!mapped) return kChain;
    Regs r = regs_new();
    r.ax = ax_of(f);
    r.bx = f->ebx.low;
    r.cx = f->ecx.low;
    r.dx = extended ? f->edx.low : near_offset(path_buffer);
    if (extended) r.si = near_offset(path_buffer);
    intr(0x21, &r);
    f->eax.low = r.ax;
    f->ecx.low = r.cx;
    set_carry(f, (r.flags & FLAG_CARRY) != 0);
    return kServed;
}

// AX=B800h and B801h with CX up to 3Fh: the record in its longer form.
// The bytes from 2Ah on are the capture's state, which a set leaves.
uint16_t serve_flags(EntryFrame* f) {
    uint8_t al = lo_byte(ax_of(f));
    if (al > 1) return kChain;
    uint8_t table[kTableSize];
    mem_copy(table, state.flags, kFlagBytes);
    mem_copy(table + kFlagBytes, state.page, kPageBytes);
    mem_fill(table + kStateAt, 0, kTableSize - kStateAt);
    if (state.capture_on) {
        table[0x2A] = 0xFF;  // LPT captured
        table[0x35] = state.capture_conn;
    }
    if (state.job_open && !job_timed_out()) {
        table[0x2C] = timeout_ticks() != 0 ? 0xFF : 0x00;  // the timeout counter runs
        table[0x36] = 0xFF;                               // capture in progress
        table[0x38] = 0xFF;                               // print job valid
        table[0x3D] = hi_byte(state.job);                 // its number, big-endian
        table[0x3E] = lo_byte(state.job);
    }
    uint16_t n = f->ecx.low < kTableSize ? f->ecx.low : kTableSize;
    uint16_t off = f->ebx.low;
    for (uint16_t i = 0; i < n; ++i) {
        uint16_t at = static_cast<uint16_t>(off + i);
        if (al == 0) pokeb(f->es, at, table[i]);
        else if (i < kStateAt) table[i] = peekb(f->es, at);
    }
    if (al == 1) {
        mem_copy(state.flags, table, kFlagBytes);
        mem_copy(state.page, table + kFlagBytes, kPageBytes);
        // The record is the captured port's: its next job goes to the
        // printer it names now.
        if (state.capture_on) state.capture_printer = state.flags[3];
    }
    set_al(f, 0);
    set_carry(f, false);
    return kServed;
}

// The connection requests go to now: the preferred one while it names an
// attached server, else the default one.
uint8_t connection_in_use() {
    uint8_t p = state.preferred;
    if (p >= 1 && p <= kServers && state.table[p - 1][0] != 0) return p;
    return state.default_conn;
}

// AH=DFh: DL=00h starts, 01h ends (the job prints), 02h cancels (the job
// and its file are dropped), 03h flushes (the job ends, the capture goes
// on).
uint16_t serve_capture(EntryFrame* f) {
    uint8_t dl = lo_byte(f->edx.low);
    if (dl > 3) return kChain;
    if (dl == 0) {
        uint8_t conn = connection_in_use();
        if (conn < 1 || conn > kServers || state.table[conn - 1][0] == 0) {
            set_al(f, 0xFF);
            return kServed;
        }
        end_job();
        state.capture_on = 1;
        state.capture_conn = conn;
        state.capture_printer = state.flags[3];
        ++state.starts;
    } else if (dl == 2) {
        flush_pending();
        if (state.job_open && state.job_written) {
            char name[kPathSize];
            job_file_name(name, sizeof name);
            call_dx(0x4100, name);
        }
        state.job_open = 0;
        state.capture_on = 0;
        ++state.ends;
    } else {
        end_job();
        if (dl == 1) {
            state.capture_on = 0;
            ++state.ends;
        }
    }
    set_al(f, 0);
    return kServed;
}

uint16_t serve_connection(EntryFrame* f) {
    uint8_t al = lo_byte(ax_of(f));
    if (al == 0) {
        uint8_t id = lo_byte(f->edx.low);
        if (id <= kServers) state.preferred = id;
    } else if (al == 1) {
        set_al(f, state.preferred);
    } else if (al == 2) {
        set_al(f, connection_in_use());
    } else {
        return kChain;
    }
    return kServed;
}

// A write to the printer while the capture runs.
uint16_t serve_printer_write(EntryFrame* f) {
    uint16_t n = f->ecx.low;
    uint16_t off = f->edx.low;
    for (uint16_t i = 0; i < n; ++i) {
        if (pending_length == kPendingSize) flush_pending();
        capture_byte(peekb(f->ds, static_cast<uint16_t>(off + i)));
    }
    flush_pending();
    f->eax.low = n;
    set_carry(f, false);
    return kServed;
}

uint16_t current_psp() {
    Regs r = regs_new();
    r.ax = 0x6200;
    intr(0x21, &r);
    return r.bx;
}

// The slot is free again.
void forget(PrinterHandle* p) {
    p->psp = p->handle = 0;
    p->port = 0;
}

PrinterHandle* find_printer_handle(uint16_t psp, uint16_t handle) {
    for (PrinterHandle* p = printer_handles; p != printer_handles + kPrinterHandles; ++p)
        if (p->psp == psp && p->handle == handle) return p;
    return nullptr;
}

// The printer port the path at seg:off names, 0 to 2, or -1: LPT1 to LPT3
// or PRN (LPT1) after any drive and folders, in any case, with or without
// a colon at the end (*colon says which).
int8_t printer_name(uint16_t seg, uint16_t off, bool* colon) {
    uint16_t start = 0, end = 0;
    for (;; ++end) {
        char c = static_cast<char>(peekb(seg, static_cast<uint16_t>(off + end)));
        if (c == 0 || end == kPathSize) break;
        if (c == '\\' || c == '/' || (c == ':' && end == 1)) start = static_cast<uint16_t>(end + 1);
    }
    *colon = end > start && peekb(seg, static_cast<uint16_t>(off + end - 1)) == ':';
    uint16_t length = static_cast<uint16_t>(end - start - (*colon ? 1 : 0));
    static const char* const kNames[] = {"LPT1", "LPT2", "LPT3", "PRN"};
    for (int8_t k = 0; k < 4; ++k) {
        const char* name = kNames[k];
        uint16_t i = 0;
        while (i < length && name[i] != 0 &&
               ascii_upper(static_cast<char>(peekb(seg, static_cast<uint16_t>(off + start + i)))) == name[i])
            ++i;
        if (i == length && name[i] == 0) return static_cast<int8_t>(k == 3 ? 0 : k);
    }
    return -1;
}

// Output to port is the capture's.
bool captured(int8_t port) { return state.capture_on && port == state.flags[21]; }

// AH=3Ch, 3Dh and 6Ch on the printer device: DOS opens it and the handle
// is remembered, so that its writes are captured while a capture runs.
// While none runs the call reaches DOS unchanged; during one, a name with
// a colon opens the device without it (DOSBox knows no "LPT1:").
uint16_t serve_printer_open(EntryFrame* f, bool extended, bool colon, int8_t port) {
    if (colon && !captured(port)) return kChain;
    uint16_t off = extended ? f->esi.low : f->edx.low;
    Regs r = regs_new();
    r.ax = ax_of(f);
    r.bx = f->ebx.low;
    r.cx = f->ecx.low;
    r.dx = f->edx.low;
    r.si = f->esi.low;
    r.ds = f->ds;
    if (colon) {
        uint16_t n = 0;
        while (n < kPathSize - 1 && peekb(f->ds, static_cast<uint16_t>(off + n)) != 0) {
            path_buffer[n] = static_cast<char>(peekb(f->ds, static_cast<uint16_t>(off + n)));
            ++n;
        }
        path_buffer[n - 1] = 0;
        r.ds = machine_data_segment();
        if (extended) r.si = near_offset(path_buffer);
        else r.dx = near_offset(path_buffer);
    }
    intr(0x21, &r);
    f->eax.low = r.ax;
    f->ecx.low = r.cx;
    bool failed = (r.flags & FLAG_CARRY) != 0;
    set_carry(f, failed);
    if (!failed) {
        uint16_t psp = current_psp();
        PrinterHandle* slot = find_printer_handle(psp, r.ax);
        if (slot == nullptr) slot = find_printer_handle(0, 0);
        if (slot != nullptr) {
            slot->psp = psp;
            slot->handle = r.ax;
            slot->port = static_cast<uint8_t>(port);
        }
    }
    return kServed;
}

// The printer port a write to this handle goes to, or -1: the standard
// printer handle is PRN's, one opened on a port is that port's while it
// still is a device (a handle number the program reused for a file is
// forgotten).
int8_t printer_handle(uint16_t handle) {
    if (handle == 4) return 0;
    PrinterHandle* p = find_printer_handle(current_psp(), handle);
    if (p == nullptr) return -1;
    Regs r = regs_new();
    r.ax = 0x4400;
    r.bx = handle;
    intr(0x21, &r);
    if (!(r.flags & FLAG_CARRY) && (r.dx & 0x80)) return static_cast<int8_t>(p->port);
    forget(p);
    return -1;
}

// AH=3Eh: a printer handle is forgotten; DOS closes it. Closing the
// captured port ends the job when byte 24 is nonzero.
uint16_t serve_close(EntryFrame* f) {
    uint16_t handle = f->ebx.low;
    int8_t port = printer_handle(handle);
    PrinterHandle* p = find_printer_handle(current_psp(), handle);
    if (p != nullptr) forget(p);
    if (captured(port) && state.flags[24] != 0) end_job();
    return kChain;
}

// AH=05h, one character to the printer: captured while a capture runs,
// else written to the standard printer handle, as DOS would (DOSBox's DOS
// does not know the call).
uint16_t serve_print_char(EntryFrame* f) {
    uint8_t c = lo_byte(f->edx.low);
    if (captured(0)) {
        if (pending_length == kPendingSize) flush_pending();
        capture_byte(c);
        return kServed;
    }
    char byte = static_cast<char>(c);
    Regs r = regs_new();
    r.ax = 0x4000;
    r.bx = 4;
    r.cx = 1;
    r.dx = near_offset(&byte);
    intr(0x21, &r);
    return kServed;
}

// AH=00h and 4Ch: the program ends. Its printer handles are forgotten and
// the preferred connection is reset (end of job); DOS ends it.
uint16_t serve_end(EntryFrame*) {
    flush_pending();
    uint16_t psp = current_psp();
    for (PrinterHandle* p = printer_handles; p != printer_handles + kPrinterHandles; ++p)
        if (p->psp == psp) forget(p);
    state.preferred = 0;
    return kChain;
}

bool vector_is(uint8_t n, void (*handler)()) {
    return peekw(0, static_cast<uint16_t>(n * 4)) == near_offset(reinterpret_cast<const void*>(handler)) &&
           peekw(0, static_cast<uint16_t>(n * 4 + 2)) == machine_data_segment();
}

void set_vector(uint8_t n, FarPtr p) {
    Regs r = regs_new();
    r.ax = make_word(0x25, n);
    r.ds = p.seg;
    r.dx = p.off;
    intr(0x21, &r);
}

// Private call: AL=00h finds the resident copy (AX = signature, ES:DI its
// state), AL=01h removes it when its vectors are still its own (AX = 0,
// ES = its PSP, for the caller to free; else AX = 1).
uint16_t serve_private(EntryFrame* f) {
    if (f->ebx.low != kSignature) return kChain;
    uint8_t al = lo_byte(ax_of(f));
    if (al == 0) {
        flush_pending();
        f->eax.low = kSignature;
        f->es = machine_data_segment();
        f->edi.low = near_offset(&state);
        return kServed;
    }
    if (al == 1) {
        if (!vector_is(0x21, ns_int21) || !vector_is(0x17, ns_int17)) {
            f->eax.low = 1;
            return kServed;
        }
        flush_pending();
        set_vector(0x17, ns_old17);
        set_vector(0x21, ns_old21);
        f->eax.low = 0;
        f->es = psp_segment;
        return kServed;
    }
    return kChain;
}

uint16_t dispatch21(EntryFrame* f) {
    uint16_t ax = ax_of(f);
    uint8_t ah = hi_byte(ax);
    if (ah == 0x3C || ah == 0x3D || ah == 0x6C) {
        bool extended = ah == 0x6C;
        bool colon = false;
        int8_t port = printer_name(f->ds, extended ? f->esi.low : f->edx.low, &colon);
        if (port >= 0) return serve_printer_open(f, extended, colon, port);
    }
    switch (ah) {
    case 0x00:
    case 0x4C: return serve_end(f);
    case 0x05: return serve_print_char(f);
    case 0x3D: return serve_open(f, false);
    case 0x6C: return serve_open(f, true);
    case 0x3E: return serve_close(f);
    case 0x40:
        if (state.capture_on && captured(printer_handle(f->ebx.low))) return serve_printer_write(f);
        return kChain;
    case SHELL_CAPTURE_FLAGS: return serve_flags(f);
    case SHELL_CAPTURE: return serve_capture(f);
    case SHELL_TABLES:
        if (lo_byte(ax) != 0x04) return kChain;
        f->es = machine_data_segment();
        f->esi.low = near_offset(state.table);
        f->eax.low = 0;
        return kServed;
    case SHELL_CONNECTION: return serve_connection(f);
    case kPrivate: return serve_private(f);
    default: return kChain;
    }
}

}  // namespace

extern "C" uint16_t ns_on_int21(EntryFrame* f) {
    if (depth > 0) return kChain;
    ++depth;
    if (pending_length > 0) flush_pending();
    uint16_t result = dispatch21(f);
    --depth;
    return result;
}

// INT 17h on LPT1 while the capture runs: the byte is kept and written to
// the capture file as soon as DOS may be entered.
extern "C" uint16_t ns_on_int17(EntryFrame* f) {
    if (f->edx.low > 2 || !captured(static_cast<int8_t>(f->edx.low))) return kChain;
    uint8_t ah = hi_byte(ax_of(f));
    if (ah > 2) return kChain;
    if (ah == 0) {
        capture_byte(lo_byte(ax_of(f)));
        if (depth == 0 && dos_idle()) {
            ++depth;
            flush_pending();
            --depth;
        }
    }
    set_ah(f, 0x90);  // selected, not busy
    return kServed;
}

namespace {

bool word_is(const char* arg, const char* word) { return text_equal_nocase(arg, word) != 0; }

int hex_digit(char c) {
    c = ascii_upper(c);
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The resident copy's segment and state offset, or false.
bool find_resident(uint16_t* seg, uint16_t* off) {
    Regs r = regs_new();
    r.ax = make_word(kPrivate, 0);
    r.bx = kSignature;
    intr(0x21, &r);
    if (r.ax != kSignature) return false;
    *seg = r.es;
    *off = r.di;
    return true;
}

void print_state(const NsState& s) {
    out_text("servers");
    for (uint8_t k = 0; k < kServers; ++k) {
        if (s.table[k][0] != 0) out_printf(" %s", s.table[k]);
    }
    out_line("");
    out_printf("default %u\n", static_cast<unsigned>(s.default_conn));
    out_printf("preferred %u\n", static_cast<unsigned>(s.preferred));
    if (s.capture_on) {
        const char* server = s.capture_conn >= 1 && s.capture_conn <= kServers ? s.table[s.capture_conn - 1] : "?";
        out_printf("capture on %s %u\n", server, static_cast<unsigned>(s.capture_printer));
    } else {
        out_line("capture off");
    }
    out_text("flags");
    for (uint8_t i = 0; i < kFlagBytes; ++i) out_printf(" %02X", static_cast<unsigned>(s.flags[i]));
    out_line("");
    out_printf("starts %u\n", static_cast<unsigned>(s.starts));
    out_printf("jobs %u\n", static_cast<unsigned>(s.jobs));
    out_printf("ends %u\n", static_cast<unsigned>(s.ends));
    out_printf("printed %lu\n", static_cast<unsigned long>(s.printed));
    out_printf("lost %u\n", static_cast<unsigned>(s.lost));
    out_printf("folder %s\n", s.folder);
}

int show_status() {
    uint16_t seg = 0, off = 0;
    if (!find_resident(&seg, &off)) {
        out_line("NETSHELL is not resident");
        return 1;
    }
    NsState copy;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&copy);
    for (uint16_t i = 0; i < sizeof copy; ++i) bytes[i] = peekb(seg, static_cast<uint16_t>(off + i));
    copy.folder[kFolderSize - 1] = 0;
    for (uint8_t k = 0; k < kServers; ++k) copy.table[k][kNameWidth - 1] = 0;
    print_state(copy);
    return 0;
}

int unload() {
    uint16_t seg = 0, off = 0;
    if (!find_resident(&seg, &off)) {
        out_line("NETSHELL is not resident");
        return 1;
    }
    Regs r = regs_new();
    r.ax = make_word(kPrivate, 1);
    r.bx = kSignature;
    intr(0x21, &r);
    if (r.ax != 0) {
        out_line("NETSHELL cannot be unloaded: a later program hooked its vectors");
        return 1;
    }
    uint16_t resident_psp = r.es;
    r = regs_new();
    r.ax = 0x4900;
    r.es = resident_psp;
    intr(0x21, &r);
    out_line("NETSHELL unloaded");
    return 0;
}

int usage(const char* why) {
    out_line(why);
    out_line("usage: NETSHELL server... [/D:folder] [/C:n] [/F:hex] | STATUS | UNLOAD | /?");
    return 1;
}

int full_usage() {
    out_text(
        "NETSHELL: a network shell emulator. Resident, it answers the shell calls\n"
        "Quayline makes, maps SYS: to a folder and writes each captured print job\n"
        "to a file of its own in that folder (SERVER_Pn.001, .002...).\n"
        "\n"
        "NETSHELL server... [/D:folder] [/C:n] [/F:hex]\n"
        "                  load it with up to 8 file servers (connections 1 to 8)\n"
        "  /D:folder       the folder that stands for SYS: (default C:\\NET)\n"
        "  /C:n            the default connection (default 1)\n"
        "  /F:hex          the first bytes of the default capture flags, in hex\n"
        "NETSHELL STATUS   the servers, connections, capture and capture flags\n"
        "NETSHELL UNLOAD   remove the resident copy (unload later programs first)\n"
        "NETSHELL /?       this text\n");
    return 0;
}

int load(int argc, char** argv) {
    uint8_t servers = 0;
    int default_conn = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] == '/' && a[1] != 0 && a[2] == ':') {
            char option = ascii_upper(a[1]);
            const char* value = a + 3;
            if (option == 'D') {
                uint16_t n = text_length(value);
                if (n == 0 || n >= kFolderSize) return usage("folder name missing or too long");
                text_copy(state.folder, value, kFolderSize);
                if (n > 1 && state.folder[n - 1] == '\\') state.folder[n - 1] = 0;
            } else if (option == 'C') {
                default_conn = static_cast<int>(text_to_long(value));
            } else if (option == 'F') {
                uint16_t n = text_length(value);
                if (n % 2 != 0 || n / 2 > kFlagBytes) return usage("flags: up to 25 bytes in hex digit pairs");
                for (uint16_t k = 0; k < n / 2; ++k) {
                    int hi = hex_digit(value[2 * k]);
                    int lo = hex_digit(value[2 * k + 1]);
                    if (hi < 0 || lo < 0) return usage("flags: hex digits only");
                    state.flags[k] = static_cast<uint8_t>(hi * 16 + lo);
                }
            } else {
                return usage("unknown option");
            }
            continue;
        }
        if (servers == kServers) return usage("at most 8 servers");
        if (text_length(a) >= kNameWidth) return usage("server name longer than 47 characters");
        text_copy(state.table[servers], a, kNameWidth);
        text_upper(state.table[servers]);
        ++servers;
    }
    if (servers == 0) return usage("no server named");
    if (default_conn < 1 || default_conn > servers) return usage("default connection outside the servers named");
    state.default_conn = static_cast<uint8_t>(default_conn);

    Regs r = regs_new();
    r.ax = 0x3400;
    intr(0x21, &r);
    in_dos = far_ptr(r.bx, r.es);

    print_state(state);
    out_line("NETSHELL resident");
    // A standard handle redirected to a file is closed, so that the file is
    // complete now and not held open by the resident copy. Devices stay.
    for (uint16_t handle = 0; handle < 5; ++handle) {
        r = regs_new();
        r.ax = 0x4400;
        r.bx = handle;
        intr(0x21, &r);
        if ((r.flags & FLAG_CARRY) || (r.dx & 0x80)) continue;
        r = regs_new();
        r.ax = 0x3E00;
        r.bx = handle;
        intr(0x21, &r);
    }

    // The environment is not needed resident.
    uint16_t env = peekw(psp_segment, PSP_ENVIRONMENT);
    if (env != 0) {
        r = regs_new();
        r.ax = 0x4900;
        r.es = env;
        intr(0x21, &r);
        pokew(psp_segment, PSP_ENVIRONMENT, 0);
    }

    r = regs_new();
    r.ax = 0x3521;
    intr(0x21, &r);
    ns_old21 = far_ptr(r.bx, r.es);
    r = regs_new();
    r.ax = 0x3517;
    intr(0x21, &r);
    ns_old17 = far_ptr(r.bx, r.es);
    // Vector 00h goes back to what it was: the resident copy keeps none of
    // the runtime's vectors.
    rt_restore_vectors();
    set_vector(0x17, far_from_near(reinterpret_cast<const void*>(&ns_int17)));
    set_vector(0x21, far_from_near(reinterpret_cast<const void*>(&ns_int21)));

    r = regs_new();
    r.ax = 0x3100;
    r.dx = static_cast<uint16_t>((static_cast<uint32_t>(heap_base) + 15) >> 4);
    intr(0x21, &r);
    return 1;
}

}  // namespace

int program_main(int argc, char** argv) {
    uint16_t seg = 0, off = 0;
    if (argc >= 2 && text_compare(argv[1], "/?") == 0) return full_usage();
    if (argc >= 2 && word_is(argv[1], "STATUS")) return show_status();
    if (argc >= 2 && word_is(argv[1], "UNLOAD")) return unload();
    if (find_resident(&seg, &off)) {
        out_line("NETSHELL is already resident");
        return 1;
    }
    return load(argc, argv);
}
