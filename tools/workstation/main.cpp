// quayline: the simulated workstation. With --script it runs a script of
// workstation commands; "check" checks a printer list and help file; with no
// arguments it opens the terminal workstation.
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "check.h"
#include "keys.h"
#include "script.h"
#include "terminal.h"

namespace {

// A sample folder compiled in as QUAYLINE_SAMPLES wins. Without it the path is built from the
// directory part of argv0: "build/quayline" gives "build/samples/sys", "/quayline" gives
// "/samples/sys", and a bare "quayline" gives "./samples/sys", which is relative to the current
// directory.
std::string default_volume(const char* argv0) {
    // The samples of the source tree, found beside the build.
#ifdef QUAYLINE_SAMPLES
    (void)argv0;
    return QUAYLINE_SAMPLES;
#else
    std::string self = argv0;
    size_t slash = self.find_last_of('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/samples/sys";
#endif
}

const char kUsage[] =
    "usage: quayline [--volume DIR]            the workstation in this terminal\n"
    "       quayline [--volume DIR] --script FILE|-\n"
    "                                          run a workstation script\n"
    "       quayline check [PATH] [--servers A,B,...]\n"
    "                                          check PRINTERS.LST and ORTOLANS.HLP:\n"
    "                                          PATH is a SYS: folder (its PUBLIC),\n"
    "                                          the folder of the two files, or the\n"
    "                                          list file (default: the samples); with\n"
    "                                          --servers, that the records' servers\n"
    "                                          are attached\n"
    "       quayline --help                    this text\n"
    "\n"
    "--volume DIR  the folder that is the SYS: volume (default: the samples)\n"
    "\n"
    "In the workstation, type ORTOLANS at C:\\> to load the program, HELP for\n"
    "the commands, EXIT to leave. Alt+Shift+S pops the program up; where the\n"
    "terminal does not pass that chord, F12 or Ctrl+T do the same. Ctrl+]\n"
    "leaves the workstation at once. It needs a terminal of at least 80x25.\n";

// The script's key names, wrapped to the usage's width.
std::string script_keys() {
    std::string text = "Keys in a script (keys KEY...): " + sim::key_names();
    std::string out, line;
    size_t start = 0;
    while (start < text.size()) {
        size_t space = text.find(' ', start);
        std::string word = text.substr(start, space == std::string::npos ? std::string::npos : space - start);
        // The 1 stands for the blank that would join the word to the line, so a line ends at 76
        // characters at most. A single longer word is kept whole on a line of its own.
        if (!line.empty() && line.size() + 1 + word.size() > 76) {
            out += line + "\n";
            // Continuation lines start with a two-blank indent. The test below treats that indent
            // like an empty line, so the first word after it gets no further blank.
            line = "  ";
        }
        line += (line.empty() || line == "  " ? "" : " ") + word;
        start = space == std::string::npos ? text.size() : space + 1;
    }
    return out + line + "\n";
}

// Returns the exit code as well as printing, so that callers can write "return usage()" for any
// bad command line.
int usage() {
    std::cerr << kUsage;
    return 2;
}

// Empty names are dropped: "A,,B," gives A and B, and an empty text gives an empty list.
std::vector<std::string> split_commas(const std::string& list) {
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!name.empty()) names.push_back(name);
        if (comma == std::string::npos) return names;
        start = comma + 1;
    }
}

// quayline check [PATH] [--servers A,B,...]: exit code 0, 1 or 2 as
// the checker's; a bad command line is 2 as well.
int check_command(int argc, char** argv, std::string volume) {
    bool folder_given = false;
    bool servers_given = false;
    std::vector<std::string> servers;
    // Arguments 0 and 1 are the program name and the word "check".
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // A "--servers" with nothing after it fails this test, and since it starts with a dash it
        // is not taken as a path either, so it ends in the usage text.
        if (arg == "--servers" && i + 1 < argc) {
            servers_given = true;
            servers = split_commas(argv[++i]);
        } else if (arg.rfind("--servers=", 0) == 0) {
            servers_given = true;
            // 10 is the length of "--servers=".
            servers = split_commas(arg.substr(10));
        } else if (!folder_given && !arg.empty() && arg[0] != '-') {
            // The first word without a dash replaces the default volume; a second one falls
            // through to the usage text.
            folder_given = true;
            volume = arg;
        } else {
            return usage();
        }
    }
    if (servers.size() > 8) {
        std::cerr << "quayline check: the shell's server table holds 8 servers\n";
        return 2;
    }
    // The flag, not the list's size, decides what is passed. "--servers=" with no names still asks
    // for the server check, against an empty table, while leaving the option out passes null and
    // skips that check.
    return workstation::run_check(volume, servers_given ? &servers : nullptr, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    std::string volume = default_volume(argv[0]);
    std::string script;
    bool scripted = false;
    // The word is recognised as the first argument alone, before any option is read; "--volume DIR
    // check" therefore ends in the usage text.
    if (argc > 1 && std::string(argv[1]) == "check") return check_command(argc, argv, volume);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--script" || arg == "-s") && i + 1 < argc) {
            scripted = true;
            script = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            // Help that was asked for goes to standard output with code 0, unlike usage(), which
            // reports a mistake on standard error with code 2. Arguments after it are not looked
            // at.
            std::cout << kUsage << "\n" << script_keys();
            return 0;
        } else if (arg == "--volume" && i + 1 < argc) {
            volume = argv[++i];
        } else {
            return usage();
        }
    }
    // The flag is tested rather than the name, so an empty script name is still treated as a
    // script to open and does not start the terminal.
    if (scripted) {
        if (script == "-") return workstation::run_script(std::cin, std::cout, std::cerr, volume);
        std::ifstream in(script);
        if (!in) {
            std::cerr << "quayline: cannot open script " << script << "\n";
            return 2;
        }
        return workstation::run_script(in, std::cout, std::cerr, volume);
    }
    return workstation::run_terminal(volume);
}
