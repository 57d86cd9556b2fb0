/*
 * Shared helpers for the tests: scratch directories, whole-file reads and writes, gzip
 * compression, generated tree text and runs of the qesta binary. The functions that start a
 * process put its files in a local TempDir and read them back before that directory is removed.
 * Most failures are thrown as runtime_error, so a broken setup ends the test.
 */
#include "test_util.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qesta::test {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "qesta-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
    // buffer.
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    _path = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(_path, ec);
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    // A failed open is caught here too, because writing to an unopened stream leaves it failed.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string gzipped(const std::string& text) {
    TempDir dir;
    writeFile(dir.file("text"), text);
    // -n leaves the file name and time out of the header, so equal texts give equal bytes.
    const std::string cmd = "gzip -n -c '" + dir.file("text") + "' >'" + dir.file("text.gz") + "'";
    if (std::system(cmd.c_str()) != 0)
        throw std::runtime_error("gzip failed");
    return readFile(dir.file("text.gz"));
}

std::string nexusTreeFile(unsigned ntax, const std::vector<std::string>& descriptions) {
    std::string text = "#NEXUS\nbegin trees;\n  translate\n";
    for (unsigned t = 1; t <= ntax; ++t)
        text += "    " + std::to_string(t) + " t" + std::to_string(t) + (t < ntax ? ",\n" : ";\n");
    for (size_t i = 0; i < descriptions.size(); ++i)
        text += "  tree gen." + std::to_string(i) + " = [&U] " + descriptions[i] + ";\n";
    return text + "end;\n";
}

RunResult runQesta(const std::string& dir, const std::string& args) {
    TempDir capture;
    std::string out = capture.file("stdout");
    std::string err = capture.file("stderr");
    // The redirections belong to the binary alone. If cd fails, no capture file exists and
    // readFile below throws.
    std::string cmd = "cd '" + dir + "' && '" QESTA_BINARY "' " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
    int raw = std::system(cmd.c_str());
    // Death by signal becomes 128 plus its number, as shells report it: signal 9 gives 137.
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return {status, readFile(out), readFile(err)};
}

std::string dataFile(const std::string& relative) { return std::string(QESTA_TEST_DATA) + "/" + relative; }

// Joins two random pieces until nroot are left: 5 taxa and nroot 3 take two joins. Both counts
// must be at least 1.
std::string randomTree(std::mt19937& rng, unsigned ntax, unsigned nroot) {
    std::vector<std::string> parts;
    for (unsigned t = 1; t <= ntax; ++t)
        parts.push_back(std::to_string(t));
    while (parts.size() > nroot) {
        size_t a = std::uniform_int_distribution<size_t>(0, parts.size() - 1)(rng);
        std::string first = parts[a];
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(a));
        // Drawn after the erase, so a piece cannot be joined with itself.
        size_t b = std::uniform_int_distribution<size_t>(0, parts.size() - 1)(rng);
        parts[b] = "(" + first + "," + parts[b] + ")";
    }
    std::string newick = "(" + parts[0];
    for (size_t i = 1; i < parts.size(); ++i)
        newick += "," + parts[i];
    return newick + ")";
}

}  // namespace qesta::test
