#pragma once

#include <boost/date_time/posix_time/posix_time.hpp>

namespace qesta {

// Wall-clock time of a run, from construction on, in whole milliseconds.
class RunTimer {
public:
    RunTimer() : _start(now()) {}

    double seconds() const {
        const long milliseconds = static_cast<long>((now() - _start).total_microseconds() / 1000);
        return static_cast<double>(milliseconds) * 0.001;
    }

private:
    static boost::posix_time::ptime now() { return boost::posix_time::microsec_clock::universal_time(); }

    boost::posix_time::ptime _start;
};

}  // namespace qesta
