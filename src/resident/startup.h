// Start-up: the program's entry and the resident memory it keeps.
#pragma once
#include <stdint.h>

#include "rt/startup.h"

extern uint16_t resident_id;

// The exit codes of the program: gone resident, or the usage shown; a
// copy already loaded, restarted or removed, or the hotkey taken; a copy
// switched off that stays in memory; UNLOAD with no copy loaded; an
// argument the program does not know.
enum {
    STARTUP_OK = 0,
    STARTUP_REFUSED = 1,
    STARTUP_WAITING = 2,
    STARTUP_NOT_LOADED = 3,
    STARTUP_BAD_ARGUMENT = 4,
};

// Paragraphs from the PSP through the static data (kind 1), plus the heap
// reserve (kind 2), plus the stack area (kind 3).
uint16_t resident_paragraphs(uint16_t kind);
// The heap reserve the program fixes at start-up: what its pop-up needs.
extern const uint16_t program_heap_reserve;
// Clears the screen and shows the banner (banner.cpp: its own file, so
// that the resident part, which shows it from cleanup_routine, keeps no
// other text of the start-up), saying so when no network shell answered
// at start-up (banner_no_shell).
void show_banner();
extern bool banner_no_shell;
