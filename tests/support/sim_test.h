// Test support: a fresh simulated PC with the program's module state at
// its start values, a key script for the key reader, and screen helpers.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "keys.h"
#include "sim_pc.h"

namespace test {

// Puts every module global of the program back to its start value.
void reset_program_state();

// Types the named keys one at a time, each when the program idles waiting
// for a key; when they run out, the waiting program is stopped with
// sim::KeysExhausted.
class KeyScript {
public:
    explicit KeyScript(sim::SimPC& pc);
    ~KeyScript();
    void add(const std::vector<std::string>& names);
    bool empty() const { return pending_.empty(); }
    size_t pending() const { return pending_.size(); }

private:
    sim::SimPC& pc_;
    std::deque<std::vector<sim::ScanEvent>> pending_;
};

class SimTest : public ::testing::Test {
protected:
    SimTest() : keys(pc) { reset_program_state(); }
    ~SimTest() override;

    void press(const std::vector<std::string>& names) { keys.add(names); }
    // Writes a file under a fresh SYS: volume folder.
    void write_file(const std::string& dos_relative, const std::string& content);
    std::string volume();
    // The row of the screen as text (characters only, code page bytes).
    std::string row_text(int row, int from = 0, int to = 80);

    sim::SimPC pc;
    KeyScript keys;

private:
    std::string volume_;
};

// A printer list the current simulated PC serves from memory as
// PrinterTable::kPath and the reader loads into printer_entries (with the
// heap's room for it); slots are filled in order, and the list is freed
// when the table goes.
class PrinterTable {
public:
    static const char kPath[];
    ~PrinterTable() { clear(); }
    void clear();
    void put(uint16_t slot, const std::string& server, const std::string& description, uint16_t number);
    void add(const std::string& server, const std::string& description, uint16_t number = 0) {
        put(count_, server, description, number);
    }
    uint16_t count() const { return count_; }
    // The list file's text: changing it is changing the file.
    std::string& text() { return text_; }
    void serve();

private:
    std::string text_;
    uint16_t count_ = 0;
};

// A site-shaped printer list: printer i on servers[i mod their count],
// with printer number i and a 30-character description.
const std::vector<std::string>& site_servers();  // FS1, FS2, ACCT, ENG
std::string site_description(int i);
std::string site_list(int n, const std::vector<std::string>& servers = site_servers());
// A file of the sample SYS: volume's PUBLIC folder.
std::string sample_file(const std::string& name);

// Prints a screen region for failure messages.
std::string dump_screen(sim::SimPC& pc);

}  // namespace test
