#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "io/input_file.hpp"

namespace qesta {

// The text of an input file as it comes, block by block: the file's bytes, or, for a
// file that starts with the gzip magic bytes, whatever its name, the bytes it inflates
// to (one gzip member or several in a row).
class InputStream {
public:
    // Opens a file; errors are those of OpenFile (io/input_file.hpp).
    explicit InputStream(const std::string& name);
    InputStream(InputStream&&) noexcept;
    InputStream& operator=(InputStream&&) noexcept;
    ~InputStream();

    bool gzipped() const { return _inflater != nullptr; }
    // Fills data with up to n bytes; fewer only at the end of the text. "Could not read
    // file NAME" when reading fails, "File NAME is not a complete gzip file" when the
    // gzip stream is damaged or cut short.
    std::size_t read(char* data, std::size_t n);

private:
    class Inflater;

    OpenFile _in;
    std::unique_ptr<Inflater> _inflater;  // none: a plain file
};

}  // namespace qesta
