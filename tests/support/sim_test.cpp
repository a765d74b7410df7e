/*
 * Gives each test a clean program on its own simulated PC and the files, keys and printers it
 * works with. Keys queue up in KeyScript and reach the PC through its idle hook, so a key is sent
 * when the program waits and the key buffer is empty. Printer records are added to a text that
 * PrinterTable serves to the program's own list reader, while disk files go to a temporary folder
 * made on first use. SimTest's destructor undoes both the program state and that folder.
 */
#include "sim_test.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "resident/reset.h"
#include "rt/heap.h"
#include "spool/printers.h"

namespace test {

void reset_program_state() {
    program_reset();
    heap_reserve = 4096;  // the resident copy's
}

const char PrinterTable::kPath[] = "SYS:TABLE\\PRINTERS.LST";

void PrinterTable::clear() {
    free_printer_list();
    text_.clear();
    count_ = 0;
}

void PrinterTable::serve() { sim::SimPC::current().serve_file(kPath, text_.data(), text_.size()); }

void PrinterTable::put(uint16_t slot, const std::string& server, const std::string& description,
                       uint16_t number) {
    if (slot < count_) throw std::invalid_argument("PrinterTable::put: slots are filled in order");
    // With one record present, a put in slot 3 writes fillers for slots 1 and 2, then the real
    // record, and leaves count_ at 4.
    while (count_ <= slot) {
        // A slot skipped holds a record with no description, on a server
        // no shell names.
        bool skipped = count_ < slot;
        text_ += skipped ? std::string("? -\n0\n")
                         : (server.empty() ? std::string("?") : server) + " " + description + "\n" +
                               std::to_string(number) + "\n";
        ++count_;
    }
    // The appends may have moved or lengthened text_, so it is served again before the whole list
    // is reloaded; the list loaded earlier is freed first.
    free_printer_list();
    serve();
    load_printer_list_from(kPath, 0);
}

const std::vector<std::string>& site_servers() {
    static const std::vector<std::string> servers{"FS1", "FS2", "ACCT", "ENG"};
    return servers;
}

std::string site_description(int i) {
    char text[64];
    // The padding keeps the length at 30 characters for i from 0 to 99.
    std::snprintf(text, sizeof text, "Printer %02d, east wing room %03d", i, 100 + i);
    return text;
}

std::string site_list(int n, const std::vector<std::string>& servers) {
    std::string file;
    // Printer 5 on the four site servers falls on servers[1], FS2, in room 105. The server list
    // must not be empty, as its size is the divisor.
    for (int i = 0; i < n; ++i)
        file += servers[i % servers.size()] + " " + site_description(i) + "\r\n" + std::to_string(i) + "\r\n";
    return file;
}

std::string sample_file(const std::string& name) {
    std::ifstream in(std::string(QUAYLINE_SOURCE_DIR) + "/samples/sys/PUBLIC/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

KeyScript::KeyScript(sim::SimPC& pc) : pc_(pc) {
    pc_.idle_hook = [this] {
        if (!pc_.key_buffer_empty()) return;
        if (pending_.empty()) throw sim::KeysExhausted();
        std::vector<sim::ScanEvent> events = pending_.front();
        pending_.pop_front();
        sim::send_events(pc_, events);
    };
}

// The hook holds this object's address, so it must not outlive the script.
KeyScript::~KeyScript() { pc_.idle_hook = nullptr; }

void KeyScript::add(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::vector<sim::ScanEvent> events;
        if (!sim::key_events(name, &events)) throw std::invalid_argument("unknown key " + name);
        pending_.push_back(events);
    }
}

SimTest::~SimTest() {
    reset_program_state();
    if (!volume_.empty()) {
        // Depth-first order removes a folder's contents before the folder, which remove() could
        // not delete while full; links are not followed.
        nftw(
            volume_.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
}

std::string SimTest::volume() {
    if (volume_.empty()) {
        char pattern[] = "/tmp/quayline-test-XXXXXX";
        volume_ = mkdtemp(pattern);
        pc.volume_dir = volume_;
    }
    return volume_;
}

void SimTest::write_file(const std::string& dos_relative, const std::string& content) {
    std::string path = volume();
    size_t start = 0;
    for (;;) {
        size_t slash = dos_relative.find('/', start);
        if (slash == std::string::npos) break;
        path += "/" + dos_relative.substr(start, slash - start);
        mkdir(path.c_str(), 0755);
        start = slash + 1;
    }
    path += "/" + dos_relative.substr(start);
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string SimTest::row_text(int row, int from, int to) {
    std::string text;
    for (int col = from; col < to; ++col) text += static_cast<char>(pc.cell(col, row) & 0xFF);
    return text;
}

std::string dump_screen(sim::SimPC& pc) {
    std::string out;
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            uint8_t c = static_cast<uint8_t>(pc.cell(col, row));
            out += (c >= 32 && c < 127) ? static_cast<char>(c) : (c == 0 ? ' ' : '.');
        }
        out += "\n";
    }
    return out;
}

}  // namespace test
