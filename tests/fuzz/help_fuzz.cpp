// Arbitrary bytes as the help file: indexing must end, every indexed key
// must be found, and each popup must give back the screen, the cursor and
// the heap exactly, closing on the help key.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "help/help.h"
#include "keys.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "rt/doserr.h"
#include "rt/heap.h"
#include "rt/startup.h"
#include "sim_pc.h"
#include "twindow/window.h"

namespace {

const char kHelpPath[] = "SYS:PUBLIC\\ORTOLANS.HLP";

// The volume folder, made once; a plain array so that the clean-up at exit
// never sees a destroyed object.
char volume_dir[] = "/tmp/quayline-help-fuzz-XXXXXX";

std::string volume() {
    static const bool made = [] {
        if (mkdtemp(volume_dir) == nullptr) std::abort();
        if (mkdir((std::string(volume_dir) + "/PUBLIC").c_str(), 0755) != 0) std::abort();
        std::atexit([] {
            std::remove((std::string(volume_dir) + "/PUBLIC/ORTOLANS.HLP").c_str());
            rmdir((std::string(volume_dir) + "/PUBLIC").c_str());
            rmdir(volume_dir);
        });
        return true;
    }();
    (void)made;
    return volume_dir;
}

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "help_fuzz: %s\n", what);
    std::abort();
}

void write_help_file(const uint8_t* data, size_t size) {
    std::string path = volume() + "/PUBLIC/ORTOLANS.HLP";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "cannot write the help file");
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void reset_state() {
    heap_reset();
    heap_reserve = 4096;
    heap_base = 0x140C;
    dos_errno = 0;
    keyboard_reset();
    window_reset();
    help_reset();
    video_segment = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    write_help_file(data, size);
    sim::SimPC pc;
    pc.volume_dir = volume();
    reset_state();
    // The 80 x 25 text screen, straight from video memory (it is contiguous).
    uint8_t* video = pc.address(pc.screen_segment(), 0);
    const size_t screen_bytes = SCREEN_ROWS * ROW_BYTES;
    for (size_t i = 0; i < screen_bytes; ++i) video[i] = static_cast<uint8_t>(i * 7 + i / 160);
    set_cursor_pos(3, 4);

    std::vector<sim::ScanEvent> f1, other;
    sim::key_events("f1", &f1);
    sim::key_events("x", &other);
    int presses = 0;
    pc.idle_hook = [&] {
        if (!pc.key_buffer_empty()) return;
        ++presses;
        check(presses <= 2, "the help window does not close on the help key");
        sim::send_events(pc, presses == 1 ? other : f1);
    };

    help_open(kHelpPath);
    check(help_hook == help_popup && help_key == KEY_F1, "help key not installed");
    check(help_file != nullptr, "the help file did not open");
    check(help_topic_count <= HELP_TOPICS_MAX, "too many topics");
    for (uint16_t i = 0; i < help_topic_count; ++i) {
        check(help_topics[i].height >= 3 && help_topics[i].width >= 18, "topic smaller than the minimum");
        check(help_topics[i].width <= 81 && help_topics[i].key[8] == '\0', "bad topic entry");
    }

    for (uint16_t i = 0; i < help_topic_count; ++i) {
        char key[9];
        std::memcpy(key, help_topics[i].key, sizeof key);
        uint16_t column = static_cast<uint16_t>((i * 37 + size) % 80);
        uint16_t row = static_cast<uint16_t>((i * 11 + size) % 25);
        help_select_topic(key, column, row);
        check(help_selected <= i, "an indexed key is not found");

        std::vector<uint8_t> screen(video, video + screen_bytes);
        uint16_t used = heap_used();
        presses = 0;
        help_busy = 1;  // as read_key runs the hook
        help_popup();
        help_busy = 0;
        int cursor_column = 0, cursor_row = 0;
        pc.cursor(&cursor_column, &cursor_row);
        check(cursor_column == 3 && cursor_row == 4, "cursor not restored");
        check(std::memcmp(video, screen.data(), screen_bytes) == 0, "screen not restored");
        check(heap_used() == used, "popup leaks heap");
        check(newest_window == nullptr, "popup leaves a window open");
    }

    help_close();
    check(heap_used() == 0, "heap not empty after help_close");
    check(pc.open_file_count() == 0, "help file left open");
    pc.idle_hook = nullptr;
    return 0;
}
