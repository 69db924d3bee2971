// The merger's two status lines ("Merging TINs: ", "Number of swaps: ").
// seamjoin points the display at its panel; without one nothing is shown,
// so the merge runs the same under a test. A trace, when set, keeps every
// text shown as "<line>:<text>", for tests of what the panel showed.
#pragma once
#include <string>
#include <vector>

using SeamShowFn = void (*)(int line, const char* text);
void seam_set_show(SeamShowFn fn);
void seam_set_trace(std::vector<std::string>* trace);
// Shows text on status line 1 or 2. Cannot fail.
void seam_show(int line, const char* text);
