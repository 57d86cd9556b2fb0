#pragma once

#include <string>

namespace qesta::test {

// A fresh, empty directory under the system temp dir; removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

struct RunResult {
    int status;  // exit status of the process
    std::string out;
    std::string err;
};

// Runs the qesta binary in dir with the given arguments (passed to /bin/sh, so quote as needed).
RunResult runQesta(const std::string& dir, const std::string& args);

// Path of a file under tests/data.
std::string dataFile(const std::string& relative);

}  // namespace qesta::test
