// Arbitrary bytes as the help file, with an open or read fault where the
// input puts it. Indexing must end, every indexed key must be found, a
// read fault must end the file where it strikes, and the popup of the topic
// the input picks must give back the screen, the cursor and the heap
// exactly, ringing at other keys and closing on the help key.
//
// Input: bytes 0 to 2 the fault (see fuzz::decode_fault); byte 3 the topic
// to show (its number modulo the count; FFh a key the file lacks); bytes
// 4 and 5 the window's column and row; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "help/help.h"
#include "keys.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "rt/heap.h"
#include "twindow/window.h"

namespace {

const char kHelpPath[] = "SYS:PUBLIC\\ORTOLANS.HLP";
constexpr size_t kHeader = 6;
constexpr uint16_t kScreenBytes = SCREEN_ROWS * ROW_BYTES;

struct Index {
    std::vector<HelpTopic> topics;
    bool open;
    bool open_failed;
    int64_t read_fault_at;
};

// The index of the file's first `length` bytes.
Index open_help(const fuzz::Bytes& bytes, fuzz::Fault fault, size_t length = SIZE_MAX) {
    sim::SimPC& pc = fuzz::fresh_pc();
    size_t size = bytes.rest_size(kHeader);
    pc.serve_file(kHelpPath, bytes.rest(kHeader), length < size ? length : size);
    fuzz::arm(pc, fault);
    help_open(kHelpPath);
    fuzz::check(help_hook == help_popup && help_key == KEY_F1, "help key not installed");
    fuzz::check(help_topic_count <= HELP_TOPICS_MAX, "too many topics");
    fuzz::check(fuzz::standard_error(pc).empty(), "indexing reported an error");
    Index index{std::vector<HelpTopic>(help_topics, help_topics + help_topic_count), help_file != nullptr,
                fuzz::open_failed(pc, fault), pc.first_read_fault_at};
    fuzz::check(index.open || help_topic_count == 0, "topics without a file");
    return index;
}

bool same_topic(const HelpTopic& a, const HelpTopic& b) {
    return std::memcmp(a.key, b.key, sizeof a.key) == 0 && a.height == b.height && a.width == b.width &&
           a.offset == b.offset;
}

// A read fault ends the file where it strikes: the index is that of the
// file cut there.
void check_read_fault(const fuzz::Bytes& bytes, const Index& faulted) {
    fuzz::Fault none{fuzz::Fault::NONE, 0, 0, -1, 0};
    Index cut = open_help(bytes, none, static_cast<size_t>(faulted.read_fault_at));
    help_close();
    fuzz::check(faulted.topics.size() == cut.topics.size(), "a read fault does not end the file where it strikes");
    for (size_t i = 0; i < faulted.topics.size(); ++i)
        fuzz::check(same_topic(faulted.topics[i], cut.topics[i]), "a read fault does not end the file where it strikes");
}

void show(sim::SimPC& pc, const fuzz::Bytes& bytes) {
    static std::vector<sim::ScanEvent> f1, other;
    if (f1.empty()) {
        sim::key_events("f1", &f1);
        sim::key_events("x", &other);
    }
    uint8_t pattern[kScreenBytes];
    uint32_t x = bytes.word(4) * 2654435761u + 1;
    for (uint8_t& b : pattern) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    pc.write_bytes(pc.screen_segment(), 0, pattern, kScreenBytes);
    set_cursor_pos(3, 4);

    uint8_t pick = bytes.at(3);
    char key[9] = "nokey   ";
    if (pick != 0xFF && help_topic_count > 0) std::memcpy(key, help_topics[pick % help_topic_count].key, sizeof key);
    uint16_t expected = 0;  // keys are zero-padded: the first with these 8 bytes
    while (expected < help_topic_count && std::memcmp(help_topics[expected].key, key, 8) != 0) ++expected;
    help_select_topic(key, bytes.at(4) % 80, bytes.at(5) % 25);
    fuzz::check(help_selected == expected, "the first topic of the key is not selected");

    int presses = 0;
    pc.idle_hook = [&] {
        if (!pc.key_buffer_empty()) return;
        ++presses;
        fuzz::check(presses <= 2, "the help window does not close on the help key");
        sim::send_events(pc, presses == 1 ? other : f1);
    };
    uint16_t used = heap_used();
    help_busy = 1;  // as read_key runs the hook
    help_popup();
    help_busy = 0;
    pc.idle_hook = nullptr;
    int column = 0, row = 0;
    pc.cursor(&column, &row);
    fuzz::check(column == 3 && row == 4, "cursor not restored");
    fuzz::check(std::memcmp(pc.address(pc.screen_segment(), 0), pattern, kScreenBytes) == 0, "screen not restored");
    fuzz::check(heap_used() == used, "popup leaks heap");
    fuzz::check(newest_window == nullptr, "popup leaves a window open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::set_name("help_fuzz");
    fuzz::Bytes bytes(data, size);
    Index index = open_help(bytes, fuzz::decode_fault(bytes, 0, 1));
    fuzz::check(index.open != index.open_failed, index.open ? "the help file opened through a failed open"
                                                            : "the help file did not open");
    for (const HelpTopic& t : index.topics) {
        fuzz::check(t.height >= 3 && t.width >= 18, "topic smaller than the minimum");
        fuzz::check(t.width <= 81 && t.key[8] == '\0', "bad topic entry");
    }
    sim::SimPC& pc = sim::SimPC::current();
    for (uint16_t i = 0; i < help_topic_count; ++i) {
        help_select_topic(help_topics[i].key, 0, 0);
        fuzz::check(help_selected <= i, "an indexed key is not found");
    }
    show(pc, bytes);
    help_close();
    fuzz::check(heap_used() == 0, "heap not empty after help_close");
    fuzz::check(pc.open_file_count() == 0, "help file left open");

    if (index.read_fault_at >= 0) check_read_fault(bytes, index);
    return 0;
}
