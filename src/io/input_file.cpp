#include "io/input_file.hpp"

#include <cstring>
#include <filesystem>
#include <new>

#include <boost/format.hpp>

namespace qesta {

XQesta unreadableFile(const std::string& name) { return XQesta(boost::format("Could not read file %s") % name); }

XQesta emptyFile(const std::string& name) { return XQesta(boost::format("File specified (%s) is empty") % name); }

void checkNoNul(const char* data, std::size_t n, const std::string& name) {
    if (std::memchr(data, '\0', n))
        throw XQesta(boost::format("File %s holds a NUL byte: it is not a text file") % name);
}

std::ifstream openInputFile(const std::string& name) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec))
        throw unreadableFile(name);
    std::ifstream in(name, std::ios::in | std::ios::binary);
    if (!in)
        throw unreadableFile(name);
    return in;
}

void checkReadable(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        openInputFile(name);
}

std::string readWholeFile(const std::string& name) {
    std::ifstream in = openInputFile(name);
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size == 0)
        throw emptyFile(name);
    if (!in || size < 0)
        throw unreadableFile(name);
    std::string text;
    try {
        text.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw unreadableFile(name);
    }
    in.seekg(0, std::ios::beg);
    in.read(text.data(), size);
    if (in.gcount() != size)
        throw unreadableFile(name);
    checkNoNul(text.data(), text.size(), name);
    return text;
}

}  // namespace qesta
