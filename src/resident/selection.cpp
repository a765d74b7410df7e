#include "resident/popup.h"

void selection_loop() {}
