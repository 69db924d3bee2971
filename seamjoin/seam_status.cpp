#include "seam_status.h"

namespace {
SeamShowFn show_fn = nullptr;
std::vector<std::string>* trace_log = nullptr;
}

void seam_set_show(SeamShowFn fn) { show_fn = fn; }
void seam_set_trace(std::vector<std::string>* trace) { trace_log = trace; }

void seam_show(int line, const char* text)
{
    if (trace_log) trace_log->push_back(std::to_string(line) + ":" + text);
    if (show_fn) show_fn(line, text);
}
