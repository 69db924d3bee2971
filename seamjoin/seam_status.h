// seamjoin's two status lines ("Merging TINs: ", "Number of swaps: ") on
// its panel. A trace, when set, keeps every text shown as "<line>:<text>",
// for tests of what the whole program showed; the merge itself is handed
// its show (merge_seam.h) and needs none of this.
#pragma once
#include <string>
#include <vector>

void seam_set_trace(std::vector<std::string>* trace);
// Records text of status line 1 or 2 in the trace, when there is one.
// Cannot fail.
void seam_trace(int line, const char* text);
