// quayline check: the checker of the printer list and the help file, run
// on a simulated PC whose SYS: volume is a host folder.
#pragma once
#include <iostream>
#include <string>
#include <vector>

namespace workstation {

// Checks the printer list and the help file found at path: a folder that
// is the SYS: volume (its PUBLIC folder's files), the folder that holds
// the two files, or the list file itself (the help file beside it). The
// report names them by their host paths. With servers, the simulated
// shell is attached to them and every record's server is looked up in its
// table; null: servers are not checked. The report goes to out (code page
// 437 as UTF-8), what the pop-up's readers report to err. Returns the
// checker's exit code: 0 nothing to do, 1 warnings, 2 a file unreadable.
int run_check(const std::string& path, const std::vector<std::string>* servers, std::ostream& out,
              std::ostream& err);

}  // namespace workstation
