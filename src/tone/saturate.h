// Floating point to integer the way the program converts everywhere:
// truncated toward zero, clamped to the integer's range, NaN giving 0.
#pragma once

#include <cmath>
#include <limits>

namespace audimark {

template <class Int, class Float>
inline Int saturating_cast(Float v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<Float>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  if (v >= static_cast<Float>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

}  // namespace audimark
