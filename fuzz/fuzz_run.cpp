// Fuzz target: a whole run. The input is one tree file, or two separated by a line
// "%%"; the first byte picks the options. Files go to a private temporary directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "run/analysis.hpp"

namespace {

// A private directory, removed at exit.
struct WorkDir {
    std::string path;
    WorkDir() {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qesta-fuzz-XXXXXX";
        if (!mkdtemp(path.data()))
            std::abort();
    }
    ~WorkDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

void write(const std::string& name, std::string_view text) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const WorkDir work_dir;
    const std::string& dir = work_dir.path;
    const std::string first = dir + "/a.t";
    const std::string second = dir + "/b.t";
    const std::string list = dir + "/list.txt";
    std::size_t cut = rest.find("\n%%\n");
    const bool two = cut != std::string_view::npos;
    write(first, rest.substr(0, cut));
    if (two) {
        write(second, rest.substr(cut + 4));
        write(list, first + "\n" + second + "\n");
    }
    const bool rooted = flags & 1;
    const bool details = flags & 2;
    const bool mapto = two && (flags & 4);
    const bool mapto_rooted = flags & 8;
    const unsigned outgroup = (flags >> 4) % 6;

    // Quiet: the run reports to standard output and error.
    std::ostringstream sink;
    std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
    std::streambuf* err = std::cerr.rdbuf(sink.rdbuf());
    qesta::RunSettings settings;
    settings.treefile = two ? "" : first;
    settings.listfile = two ? list : "";
    settings.rooted = rooted;
    settings.mapto = mapto ? first : "";
    settings.mapto_rooted = mapto_rooted;
    settings.details = details;
    settings.outgroup = outgroup;
    settings.outfile_prefix = dir + "/out";
    qesta::Qesta(settings, "0").run();
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    return 0;
}
