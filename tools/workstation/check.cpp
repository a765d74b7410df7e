#include "check.h"

#include <sys/stat.h>

#include "check/check.h"
#include "cp437.h"
#include "help/help.h"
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

bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where the two files are for the path given: the SYS: volume that holds
// PUBLIC, the folder that holds the two files, or the list file itself.
struct Place {
    std::string volume;  // the host folder that is SYS:
    std::string list;    // DOS paths on it
    std::string help;
};

Place place_of(sim::SimPC& probe, std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::string list_name = check_file_name(printer_list_path);
    const std::string help_name = check_file_name(help_file_path);
    // The pop-up's folder on SYS:, "PUBLIC".
    char sys_folder[128];
    check_default_folder(sys_folder, sizeof sys_folder);
    std::string folder = sys_folder;
    folder.erase(0, folder.find(':') + 1);
    if (is_file(path)) {
        size_t slash = path.find_last_of('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        return {dir, "SYS:" + path.substr(slash == std::string::npos ? 0 : slash + 1), "SYS:" + help_name};
    }
    probe.volume_dir = path;
    bool holds_folder = is_dir(probe.host_path("SYS:" + folder));
    bool holds_files = !probe.host_path("SYS:" + list_name).empty() || !probe.host_path("SYS:" + help_name).empty();
    if (!holds_folder && holds_files) return {path, "SYS:" + list_name, "SYS:" + help_name};
    return {path, "SYS:" + folder + "\\" + list_name, "SYS:" + folder + "\\" + help_name};
}

// The host path a DOS path on the volume stands for, as found, or as
// it would be named when it is not there.
std::string host_name(const sim::SimPC& pc, const std::string& dos_path) {
    std::string found = pc.host_path(dos_path);
    if (!found.empty()) return found;
    std::string rest = dos_path.substr(4);
    for (char& c : rest)
        if (c == '\\') c = '/';
    return pc.volume_dir + "/" + rest;
}

}  // namespace

int run_check(const std::string& path, const std::vector<std::string>* servers, std::ostream& out,
              std::ostream& err) {
    sim::SimPC pc;
    Place place = place_of(pc, path);
    pc.volume_dir = place.volume;
    FarPtr table{};
    if (servers != nullptr) {
        pc.shell().set_servers(*servers);
        table = get_server_name_table();
    }
    std::string list_name = host_name(pc, place.list);
    std::string help_name = host_name(pc, place.help);
    int code = check_files(place.list.c_str(), place.help.c_str(), list_name.c_str(), help_name.c_str(),
                           servers != nullptr ? &table : nullptr);
    for (const sim::OutputChunk& chunk : pc.output) {
        if (chunk.stream == sim::Output::Stdout) out << shown(chunk.text);
        else err << shown(chunk.text);
    }
    out.flush();
    return code;
}

}  // namespace workstation
