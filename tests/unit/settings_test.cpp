// A buffer length from the environment or a hint: what SDL's WASAPI side
// takes must be what the program counts as held, and nothing a user types
// may become days of delay.
#include <gtest/gtest.h>

#include "platform/wasapi_buffer.h"

namespace audimark {
namespace {

TEST(MsecSetting, TakesWhatSdlTakesAndNothingElse) {
  struct Case {
    const char* text;
    std::uint32_t msec;
  };
  const Case cases[] = {
      {"100", 100}, {"1", 1}, {"2000", 2000}, {" 150", 150}, {"150ms", 150},
      {nullptr, 0}, {"", 0}, {"0", 0}, {"-5", 0}, {"fast", 0}, {"2001", 0},
      {"99999999999999999999999", 0}, {"-99999999999999999999999", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(none)" : c.text);
    EXPECT_EQ(msec_setting(c.text, WASAPI_BUFFER_MOST_MSEC), c.msec);
  }
}

}  // namespace
}  // namespace audimark
