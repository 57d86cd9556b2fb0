#pragma once

namespace qesta {

// ln 2, as the nearest double.
inline constexpr double kLn2 = 0.6931471805599453;

}  // namespace qesta
