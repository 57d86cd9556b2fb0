#include "io/output_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include <boost/format.hpp>

#include "util/parallel.hpp"

namespace qesta {

namespace {

XQesta unwritable(const std::string& name) { return XQesta(boost::format("Could not write file %s") % name); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The NAME.part files being written, as the signal handler sees them: a fixed table,
// a slot's path written before it is marked live. A run writes three files at most at
// once; a file without a slot (a path too long for one) is left by a signal.
struct PartSlot {
    std::atomic<bool> live{false};
    char path[4096];
};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the slots");
PartSlot part_slots[8];

int takePartSlot(const std::string& path) {
    for (int i = 0; i < static_cast<int>(std::size(part_slots)); ++i) {
        PartSlot& slot = part_slots[i];
        if (slot.live.load() || path.size() >= sizeof slot.path)
            continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.live.store(true);
        return i;
    }
    return -1;
}

void freePartSlot(int slot) {
    if (slot >= 0)
        part_slots[slot].live.store(false);
}

// Async-signal-safe calls only.
extern "C" void removePartFilesAndStop(int signal_number) {
    for (PartSlot& slot : part_slots)
        if (slot.live.load())
            unlink(slot.path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

// Marked before NAME.part is made and freed once it is gone, so a signal never misses it.
OutputFile::OutputFile(std::string name) : _name(std::move(name)), _part_slot(takePartSlot(partialName(_name))) {
    _out.open(partialName(_name), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!_out) {
        freePartSlot(_part_slot);
        throw unwritable(_name);
    }
}

OutputFile::~OutputFile() {
    if (_committed)
        return;
    _out.close();
    std::remove(partialName(_name).c_str());
    freePartSlot(_part_slot);
}

void OutputFile::commit() {
    _out.close();
    const std::string partial = partialName(_name);
    if (_out.fail() || std::rename(partial.c_str(), _name.c_str()) != 0) {
        std::remove(partial.c_str());
        freePartSlot(_part_slot);
        throw unwritable(_name);
    }
    freePartSlot(_part_slot);
    _committed = true;
}

void removePartFilesOnSignals() {
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction action {};
    action.sa_handler = removePartFilesAndStop;
    sigemptyset(&action.sa_mask);
    for (int signal_number : signals)  // one handler at a time
        sigaddset(&action.sa_mask, signal_number);
    for (int signal_number : signals) {
        struct sigaction old {};
        if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(signal_number, &action, nullptr);
    }
}

// The same file by device and inode where both are there; a path that is not there
// yet is the same as another that is not there when both name one place (a file that
// is there is never the same as a path that is not).
void checkOutputsSpareInputs(const std::vector<std::string>& outputs, const std::vector<InputFile>& inputs,
                             unsigned threads) {
    struct Place {
        std::optional<struct stat> file;
        std::filesystem::path path;  // when there is no such file
    };
    auto placeOf = [](const std::string& name) {
        Place place;
        struct stat st;
        if (stat(name.c_str(), &st) == 0) {
            place.file = st;
            return place;
        }
        std::error_code ec;
        place.path = std::filesystem::weakly_canonical(name, ec);
        return place;
    };
    std::vector<Place> input_places(inputs.size());  // each input looked at once, side by side
    parallelForEach(inputs.size(), 256, threads, [&](size_t i) {
        if (!inputs[i].name.empty())
            input_places[i] = placeOf(inputs[i].name);
    });
    for (const std::string& output : outputs) {
        if (output.empty())
            continue;
        const Place out = placeOf(output);
        for (size_t i = 0; i < inputs.size(); ++i) {
            const Place& in = input_places[i];
            const bool same = out.file ? in.file && sameFile(*out.file, *in.file)
                                       : !in.file && !in.path.empty() && in.path == out.path;
            if (same)
                throw XOutputClash(boost::format("Output file %s would overwrite the %s %s: choose another --outfile") %
                                   output % inputs[i].role % inputs[i].name);
        }
    }
}

}  // namespace qesta
