// Stands in for facetgen and seamjoin under dtmbuild's tests. Its role is
// the program name it was started with. It appends "role|argv0|argv1|..."
// to $FAKE_LOG; as facetgen it writes err.log ($FAKE_FG_STATUS) and the
// mesh header with $FAKE_STRIPS strips ($FAKE_HEADER_BYTES of it), as
// seamjoin err.log ($FAKE_SJ_STATUS); then it ends with $FAKE_FG_CODE or
// $FAKE_SJ_CODE.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
const char* env(const char* name) { return std::getenv(name); }

void put_file(const std::string& path, const std::string& bytes)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}
} // namespace

int main(int argc, char** argv)
{
    std::string role = std::strstr(argv[0], "facetgen") ? "facetgen" : "seamjoin";
    if (const char* log = env("FAKE_LOG")) {
        std::string line = role;
        for (int i = 0; i < argc; ++i) line += std::string("|") + argv[i];
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
    std::string data = std::string(env("DOS_ROOT")) + "/qorv/data/";
    const char* status = env(role == "facetgen" ? "FAKE_FG_STATUS" : "FAKE_SJ_STATUS");
    if (status) put_file(data + "err.log", status);
    if (role == "facetgen" && env("FAKE_STRIPS") && argc > 1) {
        std::string hdr(58, '\0');
        int strips = std::atoi(env("FAKE_STRIPS"));
        hdr[16] = 0;   // xmax, ymax left 0: the axis does not matter here
        hdr[52] = static_cast<char>(strips & 0xff);
        hdr[53] = static_cast<char>((strips >> 8) & 0xff);
        std::size_t n = env("FAKE_HEADER_BYTES") ? std::strtoul(env("FAKE_HEADER_BYTES"), nullptr, 10) : 58;
        put_file(data + argv[1] + "msh.dta", hdr.substr(0, n));
    }
    const char* code = env(role == "facetgen" ? "FAKE_FG_CODE" : "FAKE_SJ_CODE");
    return code ? std::atoi(code) : 0;
}
