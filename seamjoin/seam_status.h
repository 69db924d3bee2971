// The merger's two status lines ("Merging TINs: ", "Number of swaps: ").
// seamjoin points the hook at its panel; without one nothing is shown, so
// the merge runs the same under a test.
#pragma once

using SeamShowFn = void (*)(int line, const char* text);
void seam_set_show(SeamShowFn fn);
// Shows text on status line 1 or 2. Cannot fail.
void seam_show(int line, const char* text);
