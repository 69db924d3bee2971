// The project folder that `dtm` manages.
//
//   DIR/                 results under plain names (tin.dxb, surface.dxb,
//                        tin.dxf, tin.xml, tin.obj, report.txt, grid.*, ...)
//   DIR/suite/           the suite's drive root: suite/qorv/data/ holds the
//                        project's own files under the id "site"
//   DIR/suite/dtm.txt    what marks the folder as dtm's: a line "dtm project 1"
//                        and the points file it was built from
//   DIR/suite/logs/      each program's standard output and error
// Nothing outside DIR is written.
#pragma once
#include <string>

inline constexpr const char* PROJECT_ID = "site";

struct Folder {
    std::string dir;    // DIR
    std::string root;   // DIR/suite (DOS_ROOT of the programs)
    std::string data;   // DIR/suite/qorv/data
    std::string logs;   // DIR/suite/logs

    // Host path of a project file: data + "/" + PROJECT_ID + suffix.
    std::string file(const std::string& suffix) const { return data + "/" + PROJECT_ID + suffix; }
    std::string out(const std::string& name) const { return dir + "/" + name; }
};

Folder folder_at(const std::string& dir);

// Makes DIR and the suite's folders and writes the mark. False with why.
bool make_folder(const Folder& f, const std::string& source, std::string& why);

// True when DIR is a dtm project folder whose mark reads right; else why
// says what is wrong and what to do.
bool check_folder(const Folder& f, std::string& why);

bool file_exists(const std::string& path);
// Copies a host file; false with why.
bool copy_file(const std::string& from, const std::string& to, std::string& why);
long long file_size(const std::string& path);
