// Fuzz target: the NEXUS tree-file reader (translate statement, tree statements, renumbering).
#include <cstddef>
#include <cstdint>
#include <string>

#include "qesta.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    qesta::Qesta q("fuzz-nexus", "0");
    try {
        q.readTreefile(text, 0, "input.t");
        // A second file against the numbering the first one set.
        q.readTreefile(text, 1, "again.t");
    } catch (const qesta::XQesta&) {
    }
    return 0;
}
