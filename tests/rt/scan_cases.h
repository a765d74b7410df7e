// The record scanner's cases, shared by the host suite (stream_test.cpp)
// and the check on DOS (tests/dos/progs/rtcheck.cpp): each input read with
// stream_scan(s, "%47s %47[^\n] %u", server, description, &number). Line
// ends are LF here; both also read every input with CR LF.
#pragma once
#include <stdint.h>

#include "rt/stream.h"

struct ScanCase {
    const char* input;
    int16_t result;
    const char* server;
    const char* description;
    uint16_t number;
};

#define SCAN_LONG_47 "AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDDEEEEEEE"
#define SCAN_LONG_60 SCAN_LONG_47 "EEEFFFFFFFFFF"

const ScanCase kScanCases[] = {
    {"FS1 Laser printer  \n 12\n", 3, "FS1", "Laser printer  ", 12},
    {"FS1\n\n  Wide one\n3", 3, "FS1", "Wide one", 3},
    {"FS1 desc 99\n7\n", 3, "FS1", "desc 99", 7},
    {SCAN_LONG_60 " desc\n5\n", 3, SCAN_LONG_47, "desc", 5},
    {"FS1 " SCAN_LONG_60 "\n7\n", 3, "FS1", SCAN_LONG_47, 7},
    {"FS1 desc\nabc\n", 2, "FS1", "desc", 0},
    {"FS1", 1, "FS1", "", 0},
    {"S 70000\n70000", 3, "S", "70000", 70000u - 65536u},
    {"S d\n+12\n", 3, "S", "d", 12},
    {"S d\n-1\n", 3, "S", "d", 65535},
    {"S d\n-x\n", 2, "S", "d", 0},
    {"   \n\t\n", STREAM_END, "", "", 0},
    {"", STREAM_END, "", "", 0},
};
