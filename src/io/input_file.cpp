/*
 * Opens, checks and reads input files through plain descriptors and builds the errors that name
 * them. The check made ahead of a run and the opening of a file share one test that rejects
 * anything but a regular file. Reading goes through one loop with explicit offsets, so looking at
 * the head leaves the sequential position alone.
 */
#include "io/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include <boost/format.hpp>

namespace qesta {

XQesta unreadableFile(const std::string& name) { return XQesta(boost::format("Could not read file %s") % name); }

XQesta emptyFile(const std::string& name) { return XQesta(boost::format("File specified (%s) is empty") % name); }

void checkNoNul(const char* data, std::size_t n, const std::string& name) {
    if (std::memchr(data, '\0', n))
        throw XQesta(boost::format("File %s holds a NUL byte: it is not a text file") % name);
}

namespace {

// The size of a regular file; "Could not read file NAME" for anything else.
std::size_t regularFileSize(const std::string& name) {
    // stat follows symbolic links, so a link to a regular file passes.
    struct stat st;
    if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw unreadableFile(name);
    return static_cast<std::size_t>(st.st_size);
}

}  // namespace

// Looked at before it is opened: opening a pipe would wait for a writer.
OpenFile::OpenFile(std::string name) : _name(std::move(name)), _size(regularFileSize(_name)) {
    _fd = open(_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (_fd < 0)
        throw unreadableFile(_name);
}

// The source is left with -1, so its destructor closes nothing.
OpenFile::OpenFile(OpenFile&& other) noexcept
    : _name(std::move(other._name)),
      _fd(std::exchange(other._fd, -1)),
      _size(other._size),
      _offset(other._offset) {}

// The descriptor held before goes to other, whose destructor closes it; assigning an object to
// itself changes nothing.
OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    std::swap(_name, other._name);
    std::swap(_fd, other._fd);
    std::swap(_size, other._size);
    std::swap(_offset, other._offset);
    return *this;
}

OpenFile::~OpenFile() {
    if (_fd >= 0)
        close(_fd);
}

std::size_t OpenFile::read(char* data, std::size_t n) {
    const std::size_t got = readFrom(data, n, _offset);
    _offset += static_cast<long long>(got);
    return got;
}

std::size_t OpenFile::readHead(char* data, std::size_t n) const { return readFrom(data, n, 0); }

std::size_t OpenFile::readFrom(char* data, std::size_t n, long long offset) const {
    std::size_t got = 0;
    // pread may give fewer bytes than asked, so the loop goes on until n bytes or the end of the
    // file. An interrupted call (EINTR) passes both tests below and is tried again.
    while (got < n) {
        const ssize_t r = pread(_fd, data + got, n - got, static_cast<off_t>(offset + got));
        if (r == 0)
            break;
        if (r < 0 && errno != EINTR)
            throw unreadableFile(_name);
        if (r > 0)
            got += static_cast<std::size_t>(r);
    }
    return got;
}

// Asked without opening them: threads that open and close many files side by side
// wait for one another's turn at the process's table of open files.
void checkReadable(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // Called for its exception alone; the size is not needed.
        regularFileSize(name);
        // AT_EACCESS asks with the effective user and group, the ones that open goes by.
        if (faccessat(AT_FDCWD, name.c_str(), R_OK, AT_EACCESS) != 0)
            throw unreadableFile(name);
    }
}

std::string readWholeFile(const std::string& name) {
    OpenFile in(name);
    if (in.size() == 0)
        throw emptyFile(name);
    std::string text;
    try {
        text.resize(in.size());
    } catch (const std::bad_alloc&) {
        throw unreadableFile(name);
    }
    // A file that has shrunk since its size was taken gives fewer bytes and counts as unreadable.
    if (in.read(text.data(), text.size()) != text.size())
        throw unreadableFile(name);
    checkNoNul(text.data(), text.size(), name);
    return text;
}

}  // namespace qesta
