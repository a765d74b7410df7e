// LINKSEND PATTERN...: sends over the serial link (link.h) every file the
// patterns match (INT 21h 4Eh, a folder allowed in front: NET\*.*) that
// was written since it was last sent, i.e. has the archive attribute, and
// clears the attribute. Each goes as "file NAME SIZE", a line end and its
// bytes, NAME with the pattern's folder. Lets the harness read files while
// DOS runs on a platform whose disk it cannot see then.
#include "dos_calls.h"
#include "link.h"
#include "machine/machine.h"
#include "rt/startup.h"
#include "rt/format.h"
#include "rt/text.h"

namespace {

constexpr uint8_t kArchive = 0x20;

#pragma pack(push, 1)
struct FindData {
    uint8_t reserved[21];
    uint8_t attribute;
    uint16_t time, date;
    uint32_t size;
    char name[13];
};
#pragma pack(pop)
static_assert(sizeof(FindData) == 43, "DOS find data");

FindData found;
char path[128];
uint8_t buffer[512];

uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// The pattern's folder part, up to and including its last \ or :.
uint16_t folder_length(const char* pattern) {
    uint16_t n = 0;
    for (uint16_t i = 0; pattern[i]; ++i)
        if (pattern[i] == '\\' || pattern[i] == ':') n = static_cast<uint16_t>(i + 1);
    return n;
}

void send_file(const char* name, uint32_t size) {
    Regs r = regs_new();
    r.ax = 0x3D00;
    r.dx = near_offset(name);
    intr(0x21, &r);
    if (r.flags & FLAG_CARRY) return;
    uint16_t handle = r.ax;
    link_file_header(name, size);
    uint32_t left = size;
    while (left > 0) {
        Regs q = regs_new();
        q.ax = 0x3F00;
        q.bx = handle;
        q.cx = left < sizeof buffer ? static_cast<uint16_t>(left) : static_cast<uint16_t>(sizeof buffer);
        q.dx = near_offset(buffer);
        intr(0x21, &q);
        uint16_t got = (q.flags & FLAG_CARRY) ? 0 : q.ax;
        if (got == 0) {
            // Shorter than its directory entry: pad, so the stream stays framed.
            mem_fill(buffer, 0, sizeof buffer);
            got = q.cx;
        }
        link_send(buffer, got);
        left -= got;
    }
    dos_close(handle);
    r = regs_new();
    r.ax = 0x4301;
    r.cx = found.attribute & static_cast<uint8_t>(~kArchive);
    r.dx = near_offset(name);
    intr(0x21, &r);
}

}  // namespace

int program_main(int argc, char** argv) {
    if (link_port() == 0) return 0;
    Regs r = regs_new();
    r.ax = 0x1A00;
    r.dx = near_offset(&found);
    intr(0x21, &r);
    for (int k = 1; k < argc; ++k) {
        uint16_t folder = folder_length(argv[k]);
        r = regs_new();
        r.ax = 0x4E00;
        r.cx = 0;
        r.dx = near_offset(argv[k]);
        for (intr(0x21, &r); !(r.flags & FLAG_CARRY); r = regs_new(), r.ax = 0x4F00, intr(0x21, &r)) {
            if (!(found.attribute & kArchive) || folder + text_length(found.name) >= sizeof path) continue;
            mem_copy(path, argv[k], folder);
            text_copy(path + folder, found.name, static_cast<uint16_t>(sizeof path - folder));
            send_file(path, found.size);
        }
    }
    return 0;
}
