#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace qesta {

// Input files and the errors that every reader of one shares.

// A regular file open for reading, closed with this: directories, pipes and devices
// give no size, or never end. A plain descriptor, as threads open files side by side
// (streams would share a lock).
class OpenFile {
public:
    // "Could not read file NAME" when the file is not regular or cannot be opened.
    explicit OpenFile(std::string name);
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&& other) noexcept;
    ~OpenFile();

    const std::string& name() const { return _name; }
    // Its size when opened.
    std::size_t size() const { return _size; }
    // Fills data with up to n bytes from where the last read ended; fewer only at the
    // end of the file. "Could not read file NAME" when reading fails.
    std::size_t read(char* data, std::size_t n);
    // The same from the start, the next read going on where it was.
    std::size_t readHead(char* data, std::size_t n) const;

private:
    std::size_t readFrom(char* data, std::size_t n, long long offset) const;

    std::string _name;
    int _fd = -1;
    std::size_t _size = 0;
    long long _offset = 0;  // where the next read begins
};

// Throws "Could not read file NAME" for the first of the files that are not regular
// files this process may read: a run checks every file it will read before it reads any.
void checkReadable(const std::vector<std::string>& names);

XQesta unreadableFile(const std::string& name);
XQesta emptyFile(const std::string& name);
// A NUL would end a file name early and passes into names and messages unseen.
void checkNoNul(const char* data, std::size_t n, const std::string& name);

// The whole text of a file, every byte as it stands.
std::string readWholeFile(const std::string& name);

}  // namespace qesta
