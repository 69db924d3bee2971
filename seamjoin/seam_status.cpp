#include "seam_status.h"

namespace {
SeamShowFn show_fn = nullptr;
}

void seam_set_show(SeamShowFn fn) { show_fn = fn; }

void seam_show(int line, const char* text)
{
    if (show_fn) show_fn(line, text);
}
