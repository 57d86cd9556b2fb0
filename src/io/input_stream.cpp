#include "io/input_stream.hpp"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <vector>

#include <boost/format.hpp>

namespace qesta {

namespace {

constexpr unsigned char kGzipMagic[] = {0x1f, 0x8b};

bool startsWithGzipMagic(const OpenFile& in) {
    char head[2] = {};
    return in.readHead(head, 2) == 2 && static_cast<unsigned char>(head[0]) == kGzipMagic[0] &&
           static_cast<unsigned char>(head[1]) == kGzipMagic[1];
}

XQesta incompleteGzip(const std::string& name) {
    return XQesta(boost::format("File %s is not a complete gzip file (damaged or cut short)") % name);
}

}  // namespace

// ISA-L's inflater over the compressed bytes of the file, member after member.
class InputStream::Inflater {
public:
    static constexpr std::size_t kInputBlock = std::size_t(1) << 16;

    Inflater() : _input(kInputBlock) { startMember(); }

    std::size_t read(OpenFile& in, char* data, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            if (_state.block_state == ISAL_BLOCK_FINISH && !nextMember(in))
                break;
            if (_state.avail_in == 0)
                refill(in);
            const uint32_t in_before = _state.avail_in;
            const uint32_t room = static_cast<uint32_t>(std::min<std::size_t>(n - got, kOutputStep));
            _state.next_out = reinterpret_cast<uint8_t*>(data + got);
            _state.avail_out = room;
            if (isal_inflate(&_state) != ISAL_DECOMP_OK)
                throw incompleteGzip(in.name());
            const uint32_t produced = room - _state.avail_out;
            got += produced;
            // Neither input taken nor output given: the file ended within the member.
            if (produced == 0 && _state.avail_in == in_before && _state.block_state != ISAL_BLOCK_FINISH)
                throw incompleteGzip(in.name());
        }
        return got;
    }

private:
    static constexpr std::size_t kOutputStep = std::size_t(1) << 30;

    void startMember() {
        isal_inflate_init(&_state);
        _state.crc_flag = ISAL_GZIP;
    }

    // After a member, the next one if more bytes follow (their header is checked as
    // they are inflated); false at the end of the file. The trailer's bytes were taken.
    bool nextMember(OpenFile& in) {
        if (_state.avail_in == 0 && !refill(in))
            return false;
        uint8_t* const next = _state.next_in;
        const uint32_t avail = _state.avail_in;
        startMember();  // which forgets the input
        _state.next_in = next;
        _state.avail_in = avail;
        return true;
    }

    bool refill(OpenFile& in) {
        _state.avail_in = static_cast<uint32_t>(in.read(reinterpret_cast<char*>(_input.data()), _input.size()));
        _state.next_in = _input.data();
        return _state.avail_in > 0;
    }

    inflate_state _state;
    std::vector<uint8_t> _input;
};

InputStream::InputStream(const std::string& name) : _in(name) {
    if (startsWithGzipMagic(_in))
        _inflater = std::make_unique<Inflater>();
}

InputStream::InputStream(InputStream&&) noexcept = default;
InputStream& InputStream::operator=(InputStream&&) noexcept = default;
InputStream::~InputStream() = default;

std::size_t InputStream::read(char* data, std::size_t n) {
    if (_inflater)
        return _inflater->read(_in, data, n);
    return _in.read(data, n);
}

}  // namespace qesta
