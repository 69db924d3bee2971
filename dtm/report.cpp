// Text and JSON forms of a dtm report (see report.h).
#include "report.h"

#include <cstdio>

namespace {

// Renders a finished Report in two forms without changing it: aligned lines for a reader and a
// single JSON object for a program. Both walk counts, facts and outputs in the order they were
// added, and add the error details only when ok is false. The exit code appears only in the JSON,
// the programs' own text only in the plain form. This helper quotes every string that goes into
// the JSON.
std::string json_string(const std::string& s)
{
    std::string o = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': o += "\\\""; break;
        case '\\': o += "\\\\"; break;
        case '\n': o += "\\n"; break;
        case '\r': o += "\\r"; break;
        case '\t': o += "\\t"; break;
        default:
            if (c < 0x20) {
                char b[8];
                std::snprintf(b, sizeof b, "\\u%04x", c);
                o += b;
            } else {
                o += static_cast<char>(c);
            }
        }
    }
    return o + "\"";
}

}  // namespace

std::string report_text(const Report& r)
{
    std::string t;
    char buf[64];
    t += "dtm " + r.command + (r.ok ? ": done" : ": failed") + "\n";
    if (!r.folder.empty()) t += "  project folder  " + r.folder + "\n";
    for (const auto& [k, v] : r.counts) {
        std::snprintf(buf, sizeof buf, "%lld", v);
        // Values start in one column: "points" has 6 letters and gets 10 spaces. A name of 16 or
        // more gets a single space, as the unsigned subtraction would wrap.
        t += "  " + k + std::string(k.size() < 16 ? 16 - k.size() : 1, ' ') + buf + "\n";
    }
    if (!r.skipped_lines.empty()) {
        t += "  skipped lines   ";
        for (std::size_t i = 0; i < r.skipped_lines.size(); ++i)
            t += (i ? ", " : "") + std::to_string(r.skipped_lines[i]);
        t += "\n";
    }
    for (const auto& [k, v] : r.facts)
        t += "  " + k + std::string(k.size() < 16 ? 16 - k.size() : 1, ' ') + v + "\n";
    if (!r.outputs.empty()) t += "  outputs\n";
    for (const auto& [k, v] : r.outputs)
        t += "    " + k + std::string(k.size() < 14 ? 14 - k.size() : 1, ' ') + v + "\n";
    std::snprintf(buf, sizeof buf, "%.2f s", r.seconds);
    t += std::string("  time            ") + buf + "\n";
    if (!r.ok) {
        t += "  error (" + r.step + "): " + r.error + "\n";
        if (!r.hint.empty()) t += "  what to do: " + r.hint + "\n";
    }
    if (!r.programs.empty()) t += "\nWhat the programs reported:\n" + r.programs;
    return t;
}

std::string report_json(const Report& r)
{
    std::string j = "{";
    j += "\"command\":" + json_string(r.command);
    j += ",\"ok\":" + std::string(r.ok ? "true" : "false");
    j += ",\"exit_code\":" + std::to_string(r.exit_code);
    j += ",\"folder\":" + json_string(r.folder);
    // Counts and facts become members of the top-level object, beside the fixed keys. Their names
    // must therefore differ from those keys and from each other.
    for (const auto& [k, v] : r.counts) j += "," + json_string(k) + ":" + std::to_string(v);
    for (const auto& [k, v] : r.facts) j += "," + json_string(k) + ":" + json_string(v);
    j += ",\"skipped_lines\":[";
    for (std::size_t i = 0; i < r.skipped_lines.size(); ++i)
        j += (i ? "," : "") + std::to_string(r.skipped_lines[i]);
    j += "],\"outputs\":{";
    for (std::size_t i = 0; i < r.outputs.size(); ++i)
        j += (i ? "," : "") + json_string(r.outputs[i].first) + ":" + json_string(r.outputs[i].second);
    j += "}";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", r.seconds);
    j += ",\"seconds\":" + std::string(buf);
    // These three keys exist only on failure, so a reader has to look at "ok" first.
    if (!r.ok) {
        j += ",\"step\":" + json_string(r.step) + ",\"error\":" + json_string(r.error) +
             ",\"hint\":" + json_string(r.hint);
    }
    return j + "}";
}
