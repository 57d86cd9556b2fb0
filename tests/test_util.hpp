#pragma once

#include <random>
#include <string>
#include <vector>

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
// The text compressed by gzip(1), as one gzip member.
std::string gzipped(const std::string& text);

struct RunResult {
    int status;  // exit status of the process
    std::string out;
    std::string err;
};

// Runs the qesta binary in dir with the given arguments (passed to /bin/sh, so quote as needed).
RunResult runQesta(const std::string& dir, const std::string& args);

// A NEXUS tree file over taxa t1..tn (numbered 1..n) holding one tree statement per
// description, each as samplers write them ("tree gen.0 = [&U] ...;").
std::string nexusTreeFile(unsigned ntax, const std::vector<std::string>& descriptions);

// Path of a file under tests/data.
std::string dataFile(const std::string& relative);

// A random binary tree over taxa 1..ntax whose root has nroot children (3: unrooted).
std::string randomTree(std::mt19937& rng, unsigned ntax, unsigned nroot = 3);

}  // namespace qesta::test
