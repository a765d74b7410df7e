/*
 * Exchanges files and "go" lines with the harness by polling COM1, without interrupts. Sending and
 * receiving both pass through ready_port, which sets up the UART on first use and yields 0 when
 * the BIOS lists no port, which turns the link off. A partly received line stays in static storage
 * between calls, so a program can poll link_go repeatedly.
 */
#include "link.h"

#include "dos_calls.h"
#include "machine/machine.h"
#include "rt/format.h"
#include "rt/text.h"

namespace {

// 8250/16550 registers from the base port.
constexpr uint16_t kFifoControl = 2;
constexpr uint16_t kLineControl = 3;
constexpr uint16_t kLineStatus = 5;
constexpr uint8_t kDataReady = 0x01;
constexpr uint8_t kTransmitEmpty = 0x20;

char line[80];
uint16_t line_length;
bool set_up;

uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

uint16_t ready_port() {
    uint16_t port = link_port();
    if (port != 0 && !set_up) {
        // The divisor is not written, so the line speed stays as it was.
        outportb(static_cast<uint16_t>(port + kLineControl), 0x03);   // 8 data bits, divisor latch off
        // The FIFO on (a 16550 clears it only when this bit changes): a
        // whole line of the harness's arrives at once.
        outportb(static_cast<uint16_t>(port + kFifoControl), 0x01);
        set_up = true;
    }
    return port;
}

uint32_t ticks() { return (static_cast<uint32_t>(peekw(0x40, 0x6E)) << 16) | peekw(0x40, 0x6C); }

}  // namespace

uint16_t link_port() { return peekw(0x40, 0x00); }

void link_send(const void* data, uint16_t n) {
    uint16_t port = ready_port();
    if (port == 0) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (uint16_t i = 0; i < n; ++i) {
        uint32_t start = ticks();
        // The limit is per byte: 18 ticks of about 55 ms make a second, after which the rest of
        // the data is dropped.
        while (!(inportb(static_cast<uint16_t>(port + kLineStatus)) & kTransmitEmpty))
            if (ticks() - start > 18) return;
        outportb(port, p[i]);
    }
}

void link_send_text(const char* text) { link_send(text, text_length(text)); }

bool link_pending() {
    uint16_t port = ready_port();
    return port != 0 && (inportb(static_cast<uint16_t>(port + kLineStatus)) & kDataReady);
}

// The result points into line, so it holds only until a later call stores new bytes. "go A" and
// its line end yield "A"; other lines are discarded, and bytes after a match are left in the port
// for the next call.
const char* link_go() {
    uint16_t port = ready_port();
    if (port == 0) return nullptr;
    while (inportb(static_cast<uint16_t>(port + kLineStatus)) & kDataReady) {
        char c = static_cast<char>(inportb(port));
        if (c == '\r') continue;
        if (c != '\n') {
            // Characters past the 79th are dropped, which leaves room for the terminator.
            if (line_length < sizeof line - 1) line[line_length++] = c;
            continue;
        }
        line[line_length] = 0;
        line_length = 0;
        if (line[0] == 'g' && line[1] == 'o' && line[2] == ' ') return line + 3;
    }
    return nullptr;
}

bool go_given(const char* name, const char* go) {
    if (go != nullptr && text_equal_nocase(go, name)) return true;
    Regs r = regs_new();
    r.ax = 0x3D00;
    r.dx = near_offset(name);
    intr(0x21, &r);
    if (r.flags & FLAG_CARRY) return false;
    dos_close(r.ax);
    // With the file deleted, the next wait for this name needs it made again; a match through go
    // returned above without touching it.
    r = regs_new();
    r.ax = 0x4100;
    r.dx = near_offset(name);
    intr(0x21, &r);
    return true;
}

void link_file_header(const char* name, uint32_t size) {
    char header[96];
    format(header, sizeof header, "file %s %lu\n", name, static_cast<unsigned long>(size));
    link_send_text(header);
}

void write_and_send(const char* name, const char* text) {
    uint16_t n = text_length(text);
    dos_write_file(name, text, n);
    if (link_port() == 0) return;
    link_file_header(name, n);
    link_send(text, n);
}
