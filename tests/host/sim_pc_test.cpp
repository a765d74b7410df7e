// The simulated PC itself: a reset PC is a new PC, files served from
// memory, folders refused, and the open and read faults.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit.h"
#include "netshell.h"
#include "popup_driver.h"
#include "rt/doserr.h"
#include "rt/heap.h"
#include "sim_test.h"

namespace {

std::string sample_volume() { return std::string(QUAYLINE_SOURCE_DIR) + "/samples/sys"; }

// A segment and offset for a linear address. Segments F000h to F0FFh are
// the aperture: their bytes are reached from E100h.
bool in_aperture(uint32_t a) { return a >= 0xF0000 && a < 0xF1000; }
// An ordinary address such as 12345h becomes 1234:0005. F0010h lies in the aperture and becomes
// E100:F010, which adds up to the same address. Segment and offset must be taken from the same
// address, as each function chooses its own branch.
uint16_t seg_of(uint32_t a) { return in_aperture(a) ? 0xE100 : static_cast<uint16_t>(a >> 4); }
uint16_t off_of(uint32_t a) { return static_cast<uint16_t>(in_aperture(a) ? a - 0xE1000 : a & 15); }

// What can be seen of a PC from outside. Observing changes it, so a PC is
// observed once, last.
struct Observed {
    std::vector<uint8_t> memory;
    std::vector<uint8_t> heap;
    // Each entry is a name and a value in one string, so an unequal entry tells by itself what
    // differs.
    std::vector<std::string> facts;
};

Observed observe(sim::SimPC& pc) {
    Observed o;
    // The full megabyte is read before anything else, because the probes at the end change the PC.
    o.memory.resize(1u << 20);
    for (uint32_t a = 0; a < (1u << 20); ++a) o.memory[a] = pc.read8(seg_of(a), off_of(a));
    o.heap.assign(pc.heap_memory(), pc.heap_memory() + 0x10000);
    auto fact = [&](const std::string& name, long long value) { o.facts.push_back(name + " " + std::to_string(value)); };
    fact("retrace_reads", static_cast<long long>(pc.retrace_reads));
    fact("idle_hook", pc.idle_hook ? 1 : 0);
    fact("idle_calls", static_cast<long long>(pc.idle_calls));
    fact("busy_ticks", pc.busy_ticks);
    fact("in_dos", pc.in_dos);
    fact("critical_error", pc.critical_error);
    fact("current_psp", pc.current_psp);
    // Segment and offset are packed side by side, not added, so two far pointers to the same byte
    // still count as different. 0010:2000 gives 102000h.
    fact("dta", pc.dta.seg * 65536LL + pc.dta.off);
    fact("break_checking", pc.break_checking);
    fact("verify", pc.verify);
    fact("extended_error", pc.extended_error);
    o.facts.push_back("volume_dir " + pc.volume_dir);
    fact("fail_next_seek", pc.fail_next_seek);
    fact("fail_read_at", pc.fail_read_at);
    fact("output chunks", static_cast<long long>(pc.output.size()));
    fact("beeps", static_cast<long long>(pc.beeps.size()));
    fact("program_running", pc.program_running());
    fact("open files", static_cast<long long>(pc.open_file_count()));
    fact("file opens", pc.file_opens);
    fact("file reads", pc.file_reads);
    fact("first read fault at", pc.first_read_fault_at);
    fact("data_segment", pc.data_segment());
    fact("psp_segment", pc.psp_segment());
    fact("heap used", heap_used());

    sim::Kit& kit = pc.kit();
    fact("kit resident", kit.our_copy_resident());
    fact("kit released", kit.our_copy_released());
    fact("kit active", kit.popup_active());
    fact("kit pending", kit.popup_pending());
    fact("kit fail_init", kit.fail_init);
    fact("kit popups", kit.popups);
    fact("kit busy_attempts", kit.busy_attempts());
    fact("kit ctrl_breaks", kit.ctrl_breaks);
    fact("kit removals", kit.removals);
    fact("kit popup stack", kit.popup_stack.seg * 65536LL + kit.popup_stack.off);
    fact("kit background stack", kit.background_stack.seg * 65536LL + kit.background_stack.off);
    fact("kit last psp", kit.last_context.psp);
    // The kit row of the dirt table passes this same code to install_other; a reset has to forget
    // it.
    fact("kit hotkey 20h taken", kit.check_hotkey(0x20));

    sim::NetShell& shell = pc.shell();
    for (int k = 0; k < sim::NetShell::kEntries; ++k) o.facts.push_back("server " + shell.server(k));
    for (const std::string& line : shell.report()) o.facts.push_back("shell " + line);

    // State that shows only in what the PC does next.
    fact("aperture of a new block", pc.aperture_for(&o).seg);
    // Asked after retrace_reads has been noted, so that this read cannot disturb that count.
    fact("retrace", pc.port_in(0x3DA));
    pc.key_event(0x38, false);
    pc.key_event(0x38, true);  // ends an Alt+keypad code, if one was begun
    fact("keys waiting", !pc.key_buffer_empty());
    static const char kProbe[] = "probe";
    pc.serve_file("SYS:PROBE", kProbe, 5);
    // Open, read and seek would each run into a fault of their kind that was still armed, and the
    // handle number would differ if old files still held theirs.
    uint16_t handle = 0;
    fact("open", pc.open_file("SYS:PROBE", &handle));
    fact("handle", handle);
    char buffer[8] = {};
    uint16_t got = 0;
    fact("read", pc.read_file(handle, buffer, sizeof buffer, &got));
    fact("got", got);
    int32_t position = 0;
    fact("seek", pc.seek_file(handle, 0, 0, &position));
    pc.close_file(handle);
    // The dirt table serves this path. A PC that kept it would open it, where a new PC, without a
    // volume, reports an error.
    fact("served before", pc.open_file("SYS:PUBLIC\\PRINTERS.LST", &handle));
    return o;
}

void expect_same(const Observed& fresh, const Observed& reset, const std::string& what) {
    // Stops at the first difference, as a failed reset could otherwise report a million bytes.
    // Both sides come from observe and so have the same size.
    for (uint32_t a = 0; a < fresh.memory.size(); ++a)
        if (fresh.memory[a] != reset.memory[a]) {
            // The casts make the bytes print as numbers rather than characters; they come out in
            // hex, like the address.
            ADD_FAILURE() << what << ": memory at " << std::hex << a << " is " << int(reset.memory[a]) << ", new "
                          << int(fresh.memory[a]);
            break;
        }
    for (uint32_t a = 0; a < fresh.heap.size(); ++a)
        if (fresh.heap[a] != reset.heap[a]) {
            ADD_FAILURE() << what << ": heap byte " << a << " differs";
            break;
        }
    EXPECT_EQ(fresh.facts, reset.facts) << what;
}

void load_and_pop_up(sim::SimPC& pc, const std::vector<std::string>& keys) {
    // The program's own state lives outside the PC, so it is put back before the program is loaded
    // into this one.
    test::reset_program_state();
    pc.volume_dir = sample_volume();
    // The driver ends with this function, while the program it loaded stays resident in the PC for
    // the caller.
    test::PopupDriver driver(pc);
    ASSERT_TRUE(driver.load());
    driver.popup(keys);
}

// One way to change a PC. The functions run on a new PC and also one after another on the same PC,
// so a new row must cope with what the earlier rows leave behind.
struct Dirt {
    const char* name;
    std::function<void(sim::SimPC&)> make;
};

const std::vector<Dirt>& dirt_table() {
    // Built once and shared by the tests. The rows reach memory in two ways, through write8 and
    // write16 and through the plain pointer from address(), so a reset must also clear bytes that
    // were changed without a write call.
    static const std::vector<Dirt> table = {
        {"a byte on every page",
         [](sim::SimPC& pc) {
             // One byte in each 4 KB page, 000FFh, 010FFh and so on up to FF0FFh, which takes in
             // the aperture page at F0000h.
             for (uint32_t a = 0x0FF; a < (1u << 20); a += 0x1000) pc.write8(seg_of(a), off_of(a), 0x5A);
             // Low byte first: 34h goes to FFFFFh and 12h to address 0.
             pc.write16(0xFFFF, 0x000F, 0x1234);  // the last byte, and wrapped to 0
         }},
        {"a whole segment through a pointer",
         [](sim::SimPC& pc) { std::memset(pc.address(0x2345, 0x0010), 0xA5, 0xFFF0); }},
        {"video",
         [](sim::SimPC& pc) {
             pc.set_mode(7);
             for (char c : std::string("text\r\nmore\a")) pc.teletype(c);
             pc.set_cursor_shape(0x2000);
         }},
        {"keys, shift and an Alt+keypad code",
         [](sim::SimPC& pc) {
             // Caps Lock is pressed and released, which leaves its toggle on; the left Shift is
             // pressed and stays down.
             sim::send_events(pc, {{0x3A, false, false}, {0x3A, true, false}, {0x2A, false, false}});
             for (uint8_t scan : {0x1E, 0x30, 0x2E}) pc.key_event(scan, false);
             pc.key_event(0x52, false, true);  // Ins: the insert state
             // Alt goes down and is not released, so the digit 1 typed next stays pending. If a
             // reset kept it, the release of Alt in observe would turn it into a character and
             // "keys waiting" would be 1.
             pc.key_event(0x38, false);
             pc.key_event(0x4F, false);  // keypad 1, still held in the code
         }},
        {"DOS state and the timer",
         [](sim::SimPC& pc) {
             pc.in_dos = 1;
             pc.critical_error = 1;
             pc.current_psp = 0x1234;
             pc.dta = FarPtr{0x10, 0x2000};
             pc.break_checking = false;
             pc.verify = true;
             pc.extended_error = 0x1F;
             pc.busy_ticks = 3;
             pc.timer_tick();
             pc.dos_idle();
             pc.port_in(0x3DA);
             pc.idle_hook = [] {};
         }},
        {"files open, served and faults armed",
         [](sim::SimPC& pc) {
             pc.volume_dir = sample_volume();
             uint16_t handle = 0;
             // The same path is opened from the volume and, further down, from the served data.
             // Both handles stay open for the reset to deal with.
             pc.open_file("SYS:PUBLIC\\PRINTERS.LST", &handle);
             static const char kData[] = "FS1 served\r\n1\r\n";
             pc.serve_file("SYS:PUBLIC\\PRINTERS.LST", kData, sizeof kData - 1);
             pc.open_file("SYS:PUBLIC\\PRINTERS.LST", &handle);
             // The faults are armed after the two opens, which would otherwise use them up.
             pc.fail_open(1, DOS_ACCESS_DENIED);
             pc.fail_read(1, DOS_READ_FAULT);
             pc.fail_next_seek = DOS_SEEK_ERROR;
             pc.fail_read_at = 0;
             char byte;
             uint16_t got = 0;
             pc.read_file(handle, &byte, 1, &got);  // fails: the fault's position is kept
         }},
        {"output and sounds",
         [](sim::SimPC& pc) {
             pc.write_output(sim::Output::Stderr, "Error\r\n\a", 8);
             pc.write_output(sim::Output::Console, "x", 1);
             pc.beeps.push_back("tone");
         }},
        {"apertures", [](sim::SimPC& pc) { pc.aperture_for(&pc); }},
        {"the shell",
         [](sim::SimPC& pc) {
             pc.shell().set_servers({"ONE", "TWO"});
             pc.shell().default_connection = 2;
             pc.shell().preferred_connection = 1;
             pc.shell().flags[3] = 7;
             Regs r{};
             r.ax = 0xDF00;
             pc.interrupt(0x21, r);
         }},
        {"the heap",
         [](sim::SimPC&) {
             // Never freed, so the reset has both the heap's bookkeeping and its bytes to restore.
             void* block = heap_alloc(300);
             std::memset(block, 0xEE, 300);
         }},
        {"a resident program after pop-ups, one still pending",
         [](sim::SimPC& pc) {
             load_and_pop_up(pc, {"down", "f1", "f1", "f3", "tab", "\"n\"", "esc", "enter"});
             // DOS is busy for two ticks when the hotkey arrives, and one tick follows, so the
             // pop-up is still waiting when the reset comes.
             pc.busy_ticks = 2;
             std::vector<sim::ScanEvent> hotkey;
             sim::key_events("alt+lshift+s", &hotkey);
             sim::send_events(pc, hotkey);
             pc.timer_tick();
         }},
        {"the kit",
         [](sim::SimPC& pc) {
             pc.kit().install_other(0x20);
             // This row comes after the one that loads the program, so in a run through the whole
             // table the program is loaded before fail_init is set.
             pc.kit().fail_init = true;
             pc.kit().set_stacks(FarPtr{0x100, 0x2000}, FarPtr{0x200, 0x2000});
             pc.kit().popup_routine = [] {};
         }},
    };
    return table;
}

TEST(SimPcResetTest, AResetPcIsANewOneWhateverWasChanged) {
    test::reset_program_state();
    Observed fresh;
    {
        sim::SimPC pc;
        // Observed in a scope of its own, so that this PC is gone before the next one is made.
        fresh = observe(pc);
    }
    for (const Dirt& dirt : dirt_table()) {
        test::reset_program_state();
        sim::SimPC pc;
        dirt.make(pc);
        // No reset_program_state between the reset and the observation: the PC's reset has to be
        // enough for what observe sees.
        pc.reset();
        expect_same(fresh, observe(pc), dirt.name);
    }
    // Everything at once, and reset twice over.
    sim::SimPC pc;
    for (const Dirt& dirt : dirt_table()) dirt.make(pc);
    pc.reset();
    // The second round starts from a reset PC, which shows that a reset leaves it fit to be used
    // and reset again.
    for (const Dirt& dirt : dirt_table()) dirt.make(pc);
    pc.reset();
    expect_same(fresh, observe(pc), "everything");
    test::reset_program_state();
}

// What a session shows and does, to compare a reset PC with a new one.
std::vector<std::string> session(sim::SimPC& pc) {
    std::vector<std::string> seen;
    test::reset_program_state();
    pc.volume_dir = sample_volume();
    test::PopupDriver driver(pc);
    // Runs before a key is given to the program and records the whole screen, so a passing
    // difference counts even if the last screens agree.
    driver.before_key = [&](size_t) {
        for (uint16_t cell : pc.screen_cells()) seen.push_back(std::to_string(cell));
    };
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(driver.load());
    driver.popup({"down", "down", "enter"});
    driver.popup({"f3", "ins", "\"y\"", "f1", "f1", "pgdn", "f2"});
    for (const sim::OutputChunk& chunk : pc.output) seen.push_back(chunk.text);
    for (const std::string& line : pc.shell().report()) seen.push_back(line);
    for (const std::string& beep : pc.beeps) seen.push_back(beep);
    return seen;
}

TEST(SimPcResetTest, AResetPcRunsASessionAsANewOneDoes) {
    std::vector<std::string> fresh;
    {
        sim::SimPC pc;
        fresh = session(pc);
    }
    sim::SimPC pc;
    // The dirt includes a resident program and armed faults; either would change the session if it
    // survived the reset.
    for (const Dirt& dirt : dirt_table()) dirt.make(pc);
    pc.reset();
    EXPECT_EQ(session(pc), fresh);
    test::reset_program_state();
}

TEST(SimPcResetTest, TheResetPcBecomesTheCurrentOne) {
    sim::SimPC first;
    {
        sim::SimPC second;
        first.reset();
        // Checked while second still exists, so first is current because of its reset and not
        // because the other PC has gone.
        EXPECT_EQ(&sim::SimPC::current(), &first);
    }
}

class ServedFileTest : public test::SimTest {};

TEST_F(ServedFileTest, AServedFileReadsSeeksAndClosesAsAFile) {
    static const char kData[] = "0123456789abcdef";
    // Served in lower case with a slash and opened in capitals with a backslash: both spellings
    // name the same file. The length 16 leaves out the string's closing null.
    pc.serve_file("sys:public/data.txt", kData, 16);
    uint16_t handle = 0;
    ASSERT_EQ(pc.open_file("SYS:PUBLIC\\DATA.TXT", &handle), 0);
    char buffer[16] = {};
    uint16_t got = 0;
    ASSERT_EQ(pc.read_file(handle, buffer, 10, &got), 0);
    EXPECT_EQ(std::string(buffer, got), "0123456789");
    ASSERT_EQ(pc.read_file(handle, buffer, 10, &got), 0);
    EXPECT_EQ(std::string(buffer, got), "abcdef");
    // At the end of the file a read succeeds with a count of 0; it is not an error.
    ASSERT_EQ(pc.read_file(handle, buffer, 10, &got), 0);
    EXPECT_EQ(got, 0);
    int32_t position = -1;
    // Origin 2 is the end of the file: 16 - 4 = 12, where "cdef" begins.
    ASSERT_EQ(pc.seek_file(handle, -4, 2, &position), 0);
    EXPECT_EQ(position, 12);
    ASSERT_EQ(pc.read_file(handle, buffer, 10, &got), 0);
    EXPECT_EQ(std::string(buffer, got), "cdef");
    // Origin 1 is the current position, 16 after the last read, so this would land at -4 and is
    // refused.
    EXPECT_EQ(pc.seek_file(handle, -20, 1, &position), DOS_SEEK_ERROR);
    EXPECT_EQ(pc.open_file_count(), 1u);
    EXPECT_EQ(pc.close_file(handle), 0);
    EXPECT_EQ(pc.open_file_count(), 0u);
    EXPECT_EQ(pc.read_file(handle, buffer, 1, &got), DOS_INVALID_HANDLE);
}

TEST_F(ServedFileTest, ServedFilesComeBeforeTheVolumeAndAnswerForTheirFolders) {
    write_file("PUBLIC/PRINTERS.LST", "FS1 from the volume\r\n0\r\n");
    write_file("PUBLIC/ORTOLANS.HLP", "<getuser \r\nvolume\r\n");
    static const char kServed[] = "FS2 served\r\n1\r\n";
    pc.serve_file("SYS:PUBLIC\\PRINTERS.LST", kServed, sizeof kServed - 1);
    uint16_t handle = 0;
    char buffer[64] = {};
    uint16_t got = 0;
    ASSERT_EQ(pc.open_file("SYS:PUBLIC\\PRINTERS.LST", &handle), 0);
    pc.read_file(handle, buffer, sizeof buffer, &got);
    // Both sources hold this name with different text, so the text tells which one answered.
    EXPECT_EQ(std::string(buffer, got), kServed);
    pc.close_file(handle);
    ASSERT_EQ(pc.open_file("SYS:PUBLIC\\ORTOLANS.HLP", &handle), 0) << "the volume still serves the rest";
    pc.close_file(handle);

    sim::SimPC bare;  // no volume: only what is served
    bare.serve_file("SYS:PUBLIC\\DEEP\\FILE.TXT", kServed, 3);
    struct Case {
        const char* path;
        int16_t error;
    };
    // A served file makes its folders known. A missing name in a known folder gives "file not
    // found", a folder nobody has served gives "path not found", and opening a folder itself is
    // refused, with or without the closing backslash.
    const Case cases[] = {
        {"SYS:PUBLIC\\DEEP\\FILE.TXT", 0},
        {"SYS:PUBLIC\\DEEP\\OTHER.TXT", DOS_FILE_NOT_FOUND},
        {"SYS:PUBLIC\\OTHER.TXT", DOS_FILE_NOT_FOUND},
        {"SYS:NOWHERE\\FILE.TXT", DOS_PATH_NOT_FOUND},
        {"SYS:PUBLIC\\DEEP", DOS_ACCESS_DENIED},
        {"SYS:PUBLIC\\", DOS_ACCESS_DENIED},
        {"SYS:PUBLIC", DOS_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bare.open_file(c.path, &handle), c.error) << c.path;
        if (c.error == 0) bare.close_file(handle);
    }
    EXPECT_EQ(bare.open_file_count(), 0u);
}

TEST_F(ServedFileTest, AFolderOfTheVolumeIsRefusedAsDosRefusesIt) {
    // Writing a file below PRINTERS.LST makes that name a folder.
    write_file("PUBLIC/PRINTERS.LST/inside", "a folder where the list should be");
    uint16_t handle = 0;
    EXPECT_EQ(pc.open_file("SYS:PUBLIC\\PRINTERS.LST", &handle), DOS_ACCESS_DENIED);
    EXPECT_EQ(pc.open_file("SYS:PUBLIC", &handle), DOS_ACCESS_DENIED);
    EXPECT_EQ(pc.open_file_count(), 0u);
}

TEST_F(ServedFileTest, TheNthOpenFailsWithTheGivenErrorAndOnlyIt) {
    static const char kData[] = "x";
    pc.serve_file("SYS:A", kData, 1);
    // The third open from here is to fail. The missing file is the second, so the fault meets the
    // open after it, and the fourth succeeds again.
    pc.fail_open(3, 0x20);
    uint16_t handles[4] = {};
    EXPECT_EQ(pc.open_file("SYS:A", &handles[0]), 0);
    EXPECT_EQ(pc.open_file("SYS:MISSING", &handles[1]), DOS_FILE_NOT_FOUND) << "a failed open counts too";
    // A value no open would plausibly give, to show that a failed open leaves the caller's handle
    // alone.
    uint16_t untouched = 0xBEEF;
    EXPECT_EQ(pc.open_file("SYS:A", &untouched), 0x20);
    EXPECT_EQ(untouched, 0xBEEF);
    EXPECT_EQ(pc.open_file("SYS:A", &handles[2]), 0);
    EXPECT_EQ(handles[2], handles[0] + 1) << "the failed open took no handle";
    EXPECT_EQ(pc.open_file_count(), 2u);
    pc.fail_open(1, DOS_ACCESS_DENIED);
    // Takes back the fault armed just before, which would have hit the next open.
    pc.fail_open(0, DOS_ACCESS_DENIED);
    EXPECT_EQ(pc.open_file("SYS:A", &handles[3]), 0) << "0 turns the fault off";
}

TEST_F(ServedFileTest, TheNthReadFailsAndTheFileGoesOnWhereItWas) {
    static const char kData[] = "0123456789";
    pc.serve_file("SYS:A", kData, 10);
    write_file("B", "0123456789");
    // One file is served and the other lies on the volume; the fault must act alike on both.
    for (const char* path : {"SYS:A", "SYS:B"}) {
        uint16_t handle = 0;
        ASSERT_EQ(pc.open_file(path, &handle), 0);
        // Armed after the open. The first read takes bytes 0 to 3, the second fails without
        // moving, and the third gets "4567".
        pc.fail_read(2, DOS_READ_FAULT);
        char buffer[4] = {};
        uint16_t got = 0;
        ASSERT_EQ(pc.read_file(handle, buffer, 4, &got), 0);
        uint16_t untouched = 0xBEEF;
        EXPECT_EQ(pc.first_read_fault_at, -1);
        EXPECT_EQ(pc.read_file(handle, buffer, 4, &untouched), DOS_READ_FAULT) << path;
        EXPECT_EQ(untouched, 0xBEEF) << path;
        EXPECT_EQ(pc.first_read_fault_at, 4) << path;
        // Put back by hand, since the second file's run expects -1 again before its fault.
        pc.first_read_fault_at = -1;
        ASSERT_EQ(pc.read_file(handle, buffer, 4, &got), 0);
        EXPECT_EQ(std::string(buffer, got), "4567") << path;
        pc.close_file(handle);
    }
}

TEST_F(ServedFileTest, AReadFaultAtAPositionCutsAServedFileToo) {
    static const char kData[] = "0123456789";
    pc.serve_file("SYS:A", kData, 10);
    pc.fail_read_at = 6;
    uint16_t handle = 0;
    ASSERT_EQ(pc.open_file("SYS:A", &handle), 0);
    char buffer[16] = {};
    uint16_t got = 0;
    // The read starts before position 6, so it succeeds but is cut short to 6 bytes, and no fault
    // is recorded yet.
    ASSERT_EQ(pc.read_file(handle, buffer, 16, &got), 0);
    EXPECT_EQ(std::string(buffer, got), "012345");
    EXPECT_EQ(pc.first_read_fault_at, -1);
    EXPECT_EQ(pc.read_file(handle, buffer, 16, &got), DOS_READ_FAULT);
    // Fails again: a fault tied to a position stays, whereas one tied to the nth read strikes
    // once.
    EXPECT_EQ(pc.read_file(handle, buffer, 16, &got), DOS_READ_FAULT);
    EXPECT_EQ(pc.first_read_fault_at, 6);
    pc.close_file(handle);
}

}  // namespace
