// The workstation's script mode: one command a line, run on a new
// simulated PC; what the script asks for goes to out.
#pragma once
#include <iostream>
#include <string>

namespace workstation {

// Returns the process exit code: 0, or 2 when a line is bad (the message
// names the line and goes to err).
int run_script(std::istream& in, std::ostream& out, std::ostream& err, const std::string& default_volume);

}  // namespace workstation
