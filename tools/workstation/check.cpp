#include "check.h"

#include "check/check.h"
#include "cp437.h"
#include "netshell.h"
#include "platform/netshell.h"
#include "spool/printers.h"
#include "sim_pc.h"

namespace workstation {

namespace {

// The text as the PC would show it: line ends kept, CRs dropped, every
// other byte outside plain ASCII as its code page 437 glyph.
std::string shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n') out += '\n';
        else if (c == '\r') continue;
        else if (c < 0x20 || c >= 0x7F) out += cp437_glyph(c);
        else out += static_cast<char>(c);
    }
    return out;
}

}  // namespace

int run_check(const std::string& volume, const std::vector<std::string>* servers, std::ostream& out,
              std::ostream& err) {
    sim::SimPC pc;
    pc.volume_dir = volume;
    FarPtr table{};
    if (servers != nullptr) {
        pc.shell().set_servers(*servers);
        table = get_server_name_table();
    }
    // The folder the pop-up reads its list from.
    std::string folder = printer_list_path;
    folder = folder.substr(0, folder.find_last_of('\\'));
    int code = check_folder(folder.c_str(), servers != nullptr ? &table : nullptr);
    for (const sim::OutputChunk& chunk : pc.output) {
        if (chunk.stream == sim::Output::Stdout) out << shown(chunk.text);
        else err << shown(chunk.text);
    }
    out.flush();
    return code;
}

}  // namespace workstation
