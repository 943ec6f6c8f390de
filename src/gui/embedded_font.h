// DejaVu Sans, linked into the binary at build time.
#pragma once

#include <cstddef>

namespace audimark {
extern const unsigned char DEJAVU_SANS_TTF[];
extern const std::size_t DEJAVU_SANS_TTF_SIZE;
}  // namespace audimark
