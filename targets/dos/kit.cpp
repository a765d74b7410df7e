// The resident kit on real DOS: the hotkey watch (the BIOS's keyboard
// intercept, INT 15h AH=4Fh, where the BIOS calls it, else INT 09h), pop-up and
// removal scheduling on INT 08h and INT 28h, busy counting on INT 10h,
// INT 13h, INT 25h and INT 26h, and the multiplex interface on INT 2Fh. The interrupt
// entries are in kit_entry.S; the timer, idle and multiplex entries call
// the kit_on_* routines here on the kit's stack with DS = ES = the
// program's segment, the keyboard entry works from the kit's state on its
// own. What the timer, idle and multiplex entries decide is
// resident/kit_rules.h's: they gather the facts and carry the decisions
// out; the keyboard entry is that header's kit_key in assembly.
#include "resident/tsr.h"

#include "machine/machine.h"
#include "machine/pc.h"
#include "rt/heap.h"
#include "rt/startup.h"

#include "dos_target.h"
#include "entry_frame.h"
#include "kit_layout.h"

extern "C" char __startup_stack[];

Kit kit;

namespace {

uint16_t code_offset(void (*fn)()) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(fn)); }
uint16_t near_offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }
bool same(FarPtr a, FarPtr b) { return a.off == b.off && a.seg == b.seg; }

Regs dos_call(uint16_t ax) {
    Regs r = regs_new();
    r.ax = ax;
    return r;
}

// INT 21h with AX and BX set, DS = ES = the program's segment: the
// registers DOS left.
Regs dos(uint16_t ax, uint16_t bx = 0) {
    Regs r = dos_call(ax);
    r.bx = bx;
    intr(0x21, &r);
    return r;
}

// INT 21h with AX set and seg:dx in DS:DX and ES (the calls that take a
// segment read one of them).
void dos_at(uint16_t ax, uint16_t seg, uint16_t dx) {
    Regs r = dos_call(ax);
    r.ds = r.es = seg;
    r.dx = dx;
    intr(0x21, &r);
}

FarPtr get_vector(uint8_t n) {
    Regs r = dos(make_word(DOS_GET_VECTOR, n));
    return far_ptr(r.bx, r.es);
}

void set_vector(uint8_t n, FarPtr v) { dos_at(make_word(DOS_SET_VECTOR, n), v.seg, v.off); }

FarPtr own(void (*fn)()) { return far_ptr(code_offset(fn), machine_data_segment()); }

// The refusal tone: a short falling tone, one step per timer tick.
const uint16_t kToneDivisors[] = {1193182 / 1400, 1193182 / 1000, 1193182 / 700, 1193182 / 500};
constexpr uint8_t kToneSteps = sizeof kToneDivisors / sizeof kToneDivisors[0];

void speaker_on(uint16_t divisor) {
    outportb(0x43, 0xB6);
    outportb(0x42, lo_byte(divisor));
    outportb(0x42, hi_byte(divisor));
    outportb(0x61, static_cast<uint8_t>(inportb(0x61) | 0x03));
}

void speaker_off() { outportb(0x61, static_cast<uint8_t>(inportb(0x61) & ~0x03)); }

void tone_start() {
    kit.tone_step = 1;
    speaker_on(kToneDivisors[0]);
}

void tone_tick() {
    if (kit.tone_step == 0) return;
    if (kit.tone_step >= kToneSteps) {
        speaker_off();
        kit.tone_step = 0;
        return;
    }
    speaker_on(kToneDivisors[kit.tone_step++]);
}

// Feature byte 1 of the configuration table INT 15h AH=C0h points at (0
// where the BIOS has none). Bit 4: the BIOS's INT 09h calls INT 15h AH=4Fh
// with each scan code (reading port 60h ahead of such a BIOS would take a
// byte from keyboard controllers that hand over the next queued byte on
// each read). Bit 6: a second interrupt controller.
constexpr uint8_t kFeatureKeyboardIntercept = 0x10;
constexpr uint8_t kFeatureSecondController = 0x40;

uint8_t bios_features() {
    Regs r = dos_call(0xC000);
    r.flags = FLAG_CARRY;
    intr(0x15, &r);
    if ((r.flags & FLAG_CARRY) || hi_byte(r.ax) != 0) return 0;
    return peekb(r.es, static_cast<uint16_t>(r.bx + 5));
}

// Another hardware interrupt is in service: the in-service register of
// the interrupt controller, and of the second one where the BIOS reports
// one (on a machine with one controller port A0h is the NMI mask). The
// timer's own was acknowledged by the old INT 08h handler before the kit
// runs. A pop-up inside a device's handler would leave the device dead
// until it ends.
uint8_t in_service(uint8_t port) {
    outportb(port, 0x0B);
    uint8_t isr = inportb(port);
    outportb(port, 0x0A);
    return isr;
}

bool interrupt_in_service() {
    return in_service(0x20) != 0 || (kit.second_controller && in_service(0xA0) != 0);
}

// On the pop-up stack, interrupts enabled.
void popup_session() {
    kit_enter_session();
    popup_main();
    kit_leave_session();
}

bool all_vectors_ours() {
    uint16_t seg = machine_data_segment();
    for (uint16_t i = 0; i < KIT_HOOK_COUNT; ++i) {
        uint16_t at = static_cast<uint16_t>(kit_hook_vectors[i] * 4);
        if (peekw(0, at) != kit_hook_entries[i] || peekw(0, static_cast<uint16_t>(at + 2)) != seg)
            return false;
    }
    return true;
}

// A standard handle redirected to a file stays open while the program is
// resident, so DOS would never write the file's size: close such handles
// once the banner is out. Devices (the console) stay open.
void close_redirected_standard_handles() {
    for (uint16_t handle = 0; handle < 5; ++handle) {
        Regs r = dos(make_word(DOS_IOCTL, 0x00), handle);
        if ((r.flags & FLAG_CARRY) || (r.dx & 0x0080)) continue;
        dos(make_word(DOS_CLOSE, 0), handle);
    }
}

// Gives the memory block at seg back to DOS: false if DOS refuses.
bool free_block(uint16_t seg) {
    Regs r = dos_call(make_word(DOS_FREE, 0));
    r.es = seg;
    intr(0x21, &r);
    return !(r.flags & FLAG_CARRY);
}

// The resident copy never reads its environment: give it back before going
// resident, and mark the PSP so that removal does not free it again.
void free_environment() {
    uint16_t environment = peekw(psp_segment, PSP_ENVIRONMENT);
    if (environment != 0 && free_block(environment)) pokew(psp_segment, PSP_ENVIRONMENT, 0);
}

// On the pop-up stack, interrupts disabled, as a session (break checking
// off, the kit's INT 23h and INT 24h, the type-ahead put aside): the
// vectors go back first, so that nothing enters the program once its
// memory is freed; the program's open handles are closed, so that removal
// leaves no file open; the memory is freed last. It stays intact until the
// interrupted program goes on, though DOS owns it again.
void remove_session() {
    kit_keys_end = peekw(BDA_SEG, BDA_KBD_TAIL);  // every key waiting is the program's
    kit_enter_session();
    for (uint16_t i = 0; i < KIT_HOOK_COUNT; ++i) {
        FarPtr old = kit_old[i];
        if (kit_hook_vectors[i] == TSR_MULTIPLEX_INT && kit.stub_installed && same(old, own(kit_iret)))
            old = kit.before_stub;
        uint16_t at = static_cast<uint16_t>(kit_hook_vectors[i] * 4);
        pokew(0, at, old.off);
        pokew(0, static_cast<uint16_t>(at + 2), old.seg);
    }
    kit.state.removed = 1;
    if (kit.tone_step != 0) speaker_off();
    // The divide-error vector is this program's or abandoned (try_removal):
    // either way it gets the one found at load.
    rt_exit_vectors();
    cleanup_routine(1);
    kit_close_handles();
    // 0 once free_environment has given the block back.
    uint16_t environment = peekw(psp_segment, PSP_ENVIRONMENT);
    if (environment != 0) free_block(environment);
    free_block(psp_segment);
    kit_leave_session();
}

// The first memory control block (INT 21h AH=52h: the word before the
// list of lists), found at install.
uint16_t first_block;

// Vector 00h points into a free memory block: a program loaded later took
// it and went without giving it back (KEYB leaves it at its freed
// transient code), so nothing will put this program's handler back there.
// Walks the blocks DOS links, without a DOS call; a handler in no block,
// or a chain that does not read as one, is not abandoned.
bool divide_vector_abandoned() {
    // The handler's segment (the block it is in, for a handler built as
    // programs build them).
    uint16_t at = peekw(0, 2);
    uint16_t block = first_block;
    for (;;) {
        uint8_t kind = peekb(block, 0);
        if (kind != 'M' && kind != 'Z') return false;
        uint16_t size = peekw(block, 3);
        // Below the block, the difference wraps past any size it can have.
        if (static_cast<uint16_t>(at - block - 1) < size) return peekw(block, 1) == 0;
        if (kind == 'Z' || static_cast<uint16_t>(block + size + 1) <= block) return false;
        block = static_cast<uint16_t>(block + size + 1);
    }
}

// The facts at a timer tick or an idle call, gathered only when a pop-up
// or a removal waits, and what the decision asks for carried out.
void service(bool idle) {
    if (!kit_wants_service(kit.state)) return;
    uint8_t facts = idle ? KIT_FACT_IDLE : 0;
    if (peekb(kit.critical_error.seg, kit.critical_error.off) != 0) facts |= KIT_FACT_CRITICAL_ERROR;
    if (kit_bios_busy != 0) facts |= KIT_FACT_BIOS_BUSY;
    if (interrupt_in_service()) facts |= KIT_FACT_IN_SERVICE;
    if (all_vectors_ours()) facts |= KIT_FACT_VECTORS_OURS;
    if (rt_vectors_ours()) facts |= KIT_FACT_DIVIDE_OURS;
    else if (divide_vector_abandoned()) facts |= KIT_FACT_DIVIDE_ABANDONED;
    switch (kit_schedule(kit.state, peekb(kit.in_dos.seg, kit.in_dos.off), facts)) {
    case KIT_REMOVE: kit_call_on_stack(kit.popup_sp, remove_session, 0); break;
    case KIT_POPUP:
        kit_call_on_stack(kit.popup_sp, popup_session, 1);
        kit.state.active = 0;
        break;
    case KIT_TONE: tone_start(); break;
    default: break;
    }
}

// The kit's own stack for interrupt entries: the top of the background
// stack area, which the program leaves unused (it has no background
// routine); it must not reach down into the pop-up stack.
constexpr uint16_t kEntryStack = ENTRY_STACK_BYTES;

static_assert(STACK_PAINT == 0x5AA5, "kit_stay_resident and crt0.S paint with 5AA5h");

// Ends the program resident, which does not return, once the stack area is
// painted: a record at its lowest bytes (the marker, the pop-up and the
// entry stack's tops, the depth the stack at load reached), STACK_PAINT up
// to the entry stack's top, so that what the stacks then reach can be read
// from the resident copy's memory (bench/dos-stacks).
__attribute__((noreturn)) void stay_resident(uint16_t paragraphs) {
    uint16_t bottom = static_cast<uint16_t>(heap_base + heap_reserve);
    uint16_t* record = reinterpret_cast<uint16_t*>(static_cast<uintptr_t>(bottom));
    record[0] = STACK_MARK_LO;
    record[1] = STACK_MARK_HI;
    record[2] = kit.popup_sp;
    record[3] = kit.background_sp;
    // How deep the stack at load went: crt0.S painted it.
    uint16_t deepest = static_cast<uint16_t>(crt_stack_top - reinterpret_cast<uintptr_t>(__startup_stack));
    while (deepest < crt_stack_top && *reinterpret_cast<const uint16_t*>(static_cast<uintptr_t>(deepest)) == STACK_PAINT)
        deepest = static_cast<uint16_t>(deepest + 2);
    record[4] = static_cast<uint16_t>(crt_stack_top - deepest);
    uint16_t from = static_cast<uint16_t>(bottom + STACK_RECORD_BYTES);
    // The entries do nothing until the kit is resident, and DOS runs the
    // call with InDOS set: no pop-up runs on this program's stacks before
    // DOS has left them.
    interrupts_off();
    kit.state.resident = 1;
    kit_stay_resident(paragraphs, from, static_cast<uint16_t>((kit.background_sp - from) / 2));
}

uint16_t multiplex(uint16_t function, uint16_t cx) {
    Regs r = dos_call(TSR_MULTIPLEX_AX);
    r.bx = function;
    r.cx = cx;
    intr(TSR_MULTIPLEX_INT, &r);
    return r.ax;
}

}  // namespace

extern "C" void kit_on_timer() {
    tone_tick();
    service(false);
}

extern "C" void kit_on_idle() { service(true); }


// The kit's multiplex calls (AX = TSR_MULTIPLEX_AX), answered from the
// kit's state with the frame kit_enter leaves on the kit's stack: 1 with
// the answer in the frame, 0 to pass the call on.
extern "C" uint32_t kit_on_multiplex(EntryFrame* f) {
    return kit_multiplex(kit.state, f->ebx.low, far_ptr(f->esi.low, f->ds), f->eax.low, f->ecx.low, all_vectors_ours);
}

extern "C" void kit_before_exit() {
    if (kit.stub_installed && !kit.state.resident) {
        set_vector(TSR_MULTIPLEX_INT, kit.before_stub);
        kit.stub_installed = 0;
    }
}

void tsr_set_stacks(FarPtr popup_top, FarPtr background_top) {
    kit.popup_sp = static_cast<uint16_t>(popup_top.off & ~1u);
    kit.background_sp = static_cast<uint16_t>(background_top.off & ~1u);
}

uint16_t tsr_check_resident(const char* id, uint16_t* resident_id) {
    FarPtr v = get_vector(TSR_MULTIPLEX_INT);
    if (v.seg == 0 && v.off == 0 && !kit.stub_installed) {
        kit.before_stub = v;
        kit.stub_installed = 1;
        set_vector(TSR_MULTIPLEX_INT, own(kit_iret));
    }
    Regs r = dos_call(TSR_MULTIPLEX_AX);
    r.bx = TSR_FN_CHECK_RESIDENT;
    r.cx = 0;
    r.si = near_offset(id);
    intr(TSR_MULTIPLEX_INT, &r);
    *resident_id = r.cx;
    if (r.ax == TSR_YES) return TSR_YES;
    for (uint16_t i = 0; i < KIT_ID_SIZE; ++i) kit.state.id[i] = id[i];
    kit.state.number = r.cx;
    return 0;
}

uint16_t tsr_check_hotkey(uint16_t scan_code) {
    uint16_t ax = multiplex(TSR_FN_CHECK_HOTKEY, scan_code & 0xFF);
    return ax == TSR_YES ? static_cast<uint16_t>(TSR_YES) : ax;
}

uint16_t tsr_go_resident(uint16_t scan_code, uint16_t shift_mask, uint16_t flags, uint16_t paragraphs) {
    Regs r = dos(make_word(DOS_VERSION, 0));
    uint8_t major = lo_byte(r.ax);
    if (major < 2) return TSR_YES;
    kit.dos_version = make_word(major, hi_byte(r.ax));
    kit_ext_error = kit.dos_version >= 0x030A;
    kit_dos3 = major >= 3;

    r = dos(make_word(DOS_LIST_OF_LISTS, 0));
    first_block = peekw(r.es, static_cast<uint16_t>(r.bx - 2));
    r = dos(make_word(DOS_INDOS, 0));
    if (r.es == 0 && r.bx == 0) return TSR_YES;
    kit.in_dos = far_ptr(r.bx, r.es);
    // The critical-error flag: the byte before InDOS from DOS 3 on (the
    // swappable data area says so from 3.10), the byte after it in DOS 2.
    if (major >= 3) {
        kit.critical_error = far_ptr(static_cast<uint16_t>(r.bx - 1), r.es);
        if (kit.dos_version >= 0x030A) {
            r = dos(make_word(DOS_SERVER, 0x06));
            if (!(r.flags & FLAG_CARRY) && r.ds == kit.in_dos.seg && r.si + 1 == kit.in_dos.off)
                kit.critical_error = far_ptr(r.si, r.ds);
        }
    } else {
        kit.critical_error = far_ptr(static_cast<uint16_t>(r.bx + 1), r.es);
    }

    // The block keeps the heap and both stacks; the kit's entry stack lies
    // above the pop-up stack. The resize below writes DOS's block header at
    // the block's end while the start-up code and its stack (crt_stack_top)
    // are still in use, and they may reach past the resident block: until
    // DOS ends the program resident (kit_stay_resident, from resident code
    // on a stack in the PSP) the block also keeps them.
    uint32_t block_end = static_cast<uint32_t>(paragraphs + psp_segment - machine_data_segment()) << 4;
    if (kit.popup_sp == 0 || kit.background_sp >= block_end) return TSR_YES;
    if (kit.background_sp < kit.popup_sp + static_cast<uint32_t>(kEntryStack)) return TSR_YES;
    uint16_t startup_paragraphs = static_cast<uint16_t>(paragraphs + ((crt_stack_top + 15u - block_end) >> 4));
    uint16_t keep = crt_stack_top > block_end ? startup_paragraphs : paragraphs;

    r = dos_call(make_word(DOS_RESIZE, 0));
    r.es = psp_segment;
    r.bx = keep;
    intr(0x21, &r);
    if (r.flags & FLAG_CARRY) return TSR_YES;

    kit.state.scan = lo_byte(scan_code);
    kit.state.shift = lo_byte(shift_mask);
    kit.state.flags = flags;
    kit_entry_sp = kit.background_sp;
    uint8_t features = bios_features();
    kit.second_controller = (features & kFeatureSecondController) != 0;
    if (features & kFeatureKeyboardIntercept) {
        kit_hook_vectors[KIT_HOOK_KEYBOARD] = 0x15;
        kit_hook_entries[KIT_HOOK_KEYBOARD] = code_offset(kit_int15);
    }
    for (uint16_t i = 0; i < KIT_HOOK_COUNT; ++i) {
        kit_old[i] = get_vector(kit_hook_vectors[i]);
        set_vector(kit_hook_vectors[i], far_ptr(kit_hook_entries[i], machine_data_segment()));
    }
    kit.state.enabled = 1;
    kit.state.released = 0;
    cleanup_routine(0);
    close_redirected_standard_handles();
    free_environment();
    stay_resident(paragraphs);
    return TSR_YES;  // not reached: for a compiler that does not know noreturn
}

uint16_t tsr_release(uint16_t resident_id) { return multiplex(TSR_FN_RELEASE, resident_id); }
uint16_t tsr_restart(uint16_t resident_id) { return multiplex(TSR_FN_RESTART, resident_id); }
void tsr_refusal_tone() { tone_start(); }
