// In-process fixture for facetgen's modules: a scratch drive, a fresh run
// record and project "ab".
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console.h"
#include "context.h"
#include "dos_file.h"
#include "facetgen.h"
#include "pfile.h"
#include "screen.h"
#include "testkit.h"

struct FgTest : ::testing::Test {
    DosRoot root;
    RunState run;
    void SetUp() override { reset_run(); }
    // A fresh record for project "ab".
    void reset_run()
    {
        run = RunState{};
        run.ctx = make_context("ab");
    }
    // Opens a file of the data directory written from text.
    DosFilePtr text_file(const std::string& name, const std::string& text, const char* mode = "r")
    {
        write_text(root.data(name), text);
        return DosFilePtr(dos_fopen(std::string("\\qorv\\data\\") + name, mode));
    }
};

// The characters of screen row r (1-based), trailing blanks removed.
inline std::string screen_row(int r)
{
    std::string s;
    for (int c = 0; c < SCR_COLS; ++c) s += static_cast<char>(scr().mem[((r - 1) * SCR_COLS + c) * 2]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
