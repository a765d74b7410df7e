/*
 * Clears the screen and prints the load banner with its hotkey, plus a warning if banner_no_shell
 * was set beforehand.
 */
#include "resident/startup.h"

#include "platform/screen.h"
#include "rt/format.h"

bool banner_no_shell = false;

void show_banner() {
    clear_screen();
    out_line("Quayline -- Version 1.00");
    out_line("Copyright 2026 the Quayline developers; free software under the MIT licence");
    out_line("\nPress LeftShift-Alt-S to PopUp");
    if (banner_no_shell)
        out_line("\nNo network shell answers: load it before Quayline.");
}
