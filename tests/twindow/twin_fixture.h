// Fixture for the window tests: a screen filled with a pattern in which
// every cell differs, so a restored screen can be told from a cleared one,
// and a printer for screen regions.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "rt/heap.h"
#include "sim_test.h"
#include "twindow/window.h"

namespace twin {

enum : uint8_t {
    TL0 = 0xDA, TR0 = 0xBF, BR0 = 0xD9, BL0 = 0xC0, V0 = 0xB3, H0 = 0xC4,
};

// Character 33..122 and attribute 1..23: unique for each of the 2000 cells.
inline uint16_t pattern_cell(int column, int row) {
    int k = row * 80 + column;
    return static_cast<uint16_t>((33 + k % 90) | ((1 + k / 90) << 8));
}

class TwinTest : public test::SimTest {
protected:
    void SetUp() override { fill_pattern(); }

    void fill_pattern() {
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) pc.set_cell(col, row, pattern_cell(col, row));
    }

    uint8_t ch(int column, int row) { return static_cast<uint8_t>(pc.cell(column, row) & 0xFF); }
    uint8_t attr(int column, int row) { return static_cast<uint8_t>(pc.cell(column, row) >> 8); }

    // Rows of characters (non-printing ones as their frame look-alikes or
    // '.') and, beside each, the attributes in hex.
    std::string region(int left, int top, int width, int height) {
        std::string out = "\n";
        for (int row = top; row < top + height && row < 25; ++row) {
            char label[16];
            std::snprintf(label, sizeof label, "%2d|", row);
            out += label;
            for (int col = left; col < left + width && col < 80; ++col) out += printable(ch(col, row));
            out += "|  ";
            for (int col = left; col < left + width && col < 80; ++col) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", attr(col, row));
                out += hex;
            }
            out += "\n";
        }
        return out;
    }
    std::string region(const Window* w, int margin = 1) {
        int left = w->left - margin < 0 ? 0 : w->left - margin;
        int top = w->top - margin < 0 ? 0 : w->top - margin;
        return region(left, top, w->width + 2 * margin, w->height + 2 * margin);
    }

    // The first cell that differs from the expected screen, as text; ""
    // when the screens are equal.
    std::string first_difference(const std::vector<uint16_t>& expected) {
        std::vector<uint16_t> now = pc.screen_cells();
        for (int k = 0; k < 80 * 25; ++k) {
            if (now[k] != expected[k]) {
                int col = k % 80, row = k / 80;
                char text[80];
                std::snprintf(text, sizeof text, "cell (%d,%d) is %04X, expected %04X", col, row, now[k], expected[k]);
                return text + region(col - 10 < 0 ? 0 : col - 10, row - 2 < 0 ? 0 : row - 2, 21, 5);
            }
        }
        return "";
    }

    std::vector<uint16_t> pattern_screen() {
        std::vector<uint16_t> cells(80 * 25);
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) cells[row * 80 + col] = pattern_cell(col, row);
        return cells;
    }

    // Characters of the pattern on a row, from column from up to to.
    static std::string pattern_text(int row, int from, int to) {
        std::string text;
        for (int col = from; col < to; ++col) text += static_cast<char>(pattern_cell(col, row) & 0xFF);
        return text;
    }

    std::string stdout_text() {
        std::string text;
        for (const sim::OutputChunk& chunk : pc.output)
            if (chunk.stream == sim::Output::Stdout) text += chunk.text;
        return text;
    }

    static char printable(uint8_t c) {
        switch (c) {
        case 0xDA: case 0xBF: case 0xD9: case 0xC0: case 0xC9: case 0xBB: case 0xBC: case 0xC8:
        case 0xD6: case 0xB7: case 0xBD: case 0xD3: case 0xD5: case 0xB8: case 0xBE: case 0xD4:
        case 0xC2: return '+';
        case 0xB3: case 0xBA: return '|';
        case 0xC4: case 0xCD: return '-';
        default: return c >= 32 && c < 127 ? static_cast<char>(c) : '.';
        }
    }
};

}  // namespace twin
