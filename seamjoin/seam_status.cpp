/*
 * Appends status texts to a vector the caller owns, which must outlive its use here.
 */
#include "seam_status.h"

namespace {
std::vector<std::string>* trace_log = nullptr;
}

void seam_set_trace(std::vector<std::string>* trace) { trace_log = trace; }

void seam_trace(int line, const char* text)
{
    if (trace_log) trace_log->push_back(std::to_string(line) + ":" + text);
}
