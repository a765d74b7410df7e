// The printer list reader on arbitrary bytes as SYS:PUBLIC\PRINTERS.LST,
// with an open or read fault where the input puts it. Every record must
// end inside its fields, the file must be closed and the heap given back;
// a failed open reports and gives an empty list; a read fault reports and
// keeps the records before it: those of the file ended where it struck,
// but for a record it cut short.
//
// Input: byte 0 is the fault (see fuzz::decode_fault) and, in bit 5, a
// heap roomy enough for all 100 records instead of the pop-up's; bytes 1
// and 2 the fault's count or position; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "rt/doserr.h"
#include "rt/heap.h"
#include "spool/chooser.h"
#include "spool/printers.h"

namespace {

constexpr size_t kHeader = 3;

struct Loaded {
    std::vector<std::string> records;  // server, text and number of each
    uint16_t total;
    std::string errors;
    bool open_failed;
    int64_t read_fault_at;
};

// Length of a field, or limit + 1 when no zero byte ends it by then.
size_t bounded_length(const char* text, size_t limit) {
    size_t n = 0;
    while (n <= limit && text[n] != '\0') ++n;
    return n;
}

// The list from the file's first `length` bytes.
Loaded load(const fuzz::Bytes& bytes, fuzz::Fault fault, size_t length = SIZE_MAX) {
    sim::SimPC& pc = fuzz::fresh_pc();
    heap_reserve = (bytes.at(0) & 0x20) ? 40000 : 4096;
    size_t size = bytes.rest_size(kHeader);
    pc.serve_file(printer_list_path, bytes.rest(kHeader), length < size ? length : size);
    fuzz::arm(pc, fault);

    Loaded out;
    uint16_t count = load_printer_list(chooser_heap_need());
    out.total = printer_list_total;
    fuzz::check(count <= PRINTER_LIST_MAX, "more records than PRINTER_LIST_MAX");
    fuzz::check(printer_entries.count == count, "the list's count is not the count returned");
    fuzz::check(printer_list_total >= count, "the total counts fewer records than the list holds");
    fuzz::check(pc.open_file_count() == (count != 0 ? 1u : 0u), "the list file is not open while the list is");
    // The records are read again from the file: with the fault gone, each
    // must be there as the reader found it.
    pc.fail_read_at = -1;
    pc.fail_read(0, 0);
    for (uint16_t i = 0; i < count; ++i) {
        const PrinterEntry* e = printer_entry(i);
        fuzz::check(e != nullptr, "a record of the list is missing");
        fuzz::check(bounded_length(printer_server(e), SERVER_NAME_MAX) <= SERVER_NAME_MAX, "server name too long");
        fuzz::check(bounded_length(printer_text(e), DESCRIPTION_MAX) <= DESCRIPTION_MAX, "description too long");
        out.records.push_back(std::string(printer_server(e)) + '\n' + printer_text(e) + '\n' +
                              std::to_string(printer_number(e)));
    }
    for (uint16_t i = count; i < PRINTER_LIST_MAX; ++i)
        fuzz::check(printer_entry(i) == nullptr, "a record past the count is found");
    free_printer_list();
    fuzz::check(pc.open_file_count() == 0, "the list file is left open");
    fuzz::check(heap_used() == 0, "freeing the list does not give the heap back");
    out.errors = fuzz::standard_error(pc);
    out.open_failed = fuzz::open_failed(pc, fault);
    out.read_fault_at = pc.first_read_fault_at;
    return out;
}

bool starts_with(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::set_name("printers_fuzz");
    fuzz::Bytes bytes(data, size);
    fuzz::Fault fault = fuzz::decode_fault(bytes, 0, 1);
    Loaded got = load(bytes, fault);

    const std::string opening = "Error opening file: ";
    const std::string reading = "Error reading file: ";
    if (got.open_failed) {
        fuzz::check(got.records.empty(), "records from a file that did not open");
        fuzz::check(starts_with(got.errors, opening + dos_error_text(fault.error)), "no report of the failed open");
        return 0;
    }
    fuzz::check(got.errors.find(opening) == std::string::npos, "a failed open reported for a file that opened");
    if (got.read_fault_at < 0) {
        fuzz::check(got.errors.find(reading) == std::string::npos, "a read fault reported where none struck");
        return 0;
    }
    fuzz::check(starts_with(got.errors, reading + dos_error_text(fault.error != 0 ? fault.error : DOS_READ_FAULT)),
                "no report of the read fault");

    fuzz::Fault none{fuzz::Fault::NONE, 0, 0, -1, 0};
    Loaded cut = load(bytes, none, static_cast<size_t>(got.read_fault_at));
    fuzz::check(got.records.size() <= cut.records.size(), "more records with a read fault than at that end of file");
    fuzz::check(got.records.size() + 1 >= cut.records.size(), "a read fault loses more than the record it cut");
    for (size_t i = 0; i < got.records.size(); ++i)
        fuzz::check(got.records[i] == cut.records[i], "a record before the read fault differs");
    return 0;
}
