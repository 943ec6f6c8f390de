// The wall clock, in the listener's own time zone. Main thread.
#pragma once

#include "results/local_time.h"

namespace audimark {

LocalTime local_time_now();

}  // namespace audimark
