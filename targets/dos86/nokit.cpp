// For the programs without the resident kit: crt_before_exit calls this
// (the g++ build leaves the weak reference unresolved instead).
extern "C" void kit_before_exit() {}
