// A buffer length from the environment or a hint: the patched SDL reads it
// with the same strtol and bounds, so what it takes is what the program
// counts as held, and nothing a user types may become days of delay.
#include <gtest/gtest.h>

#include "platform/wasapi_buffer.h"

namespace audimark {
namespace {

TEST(MsecSetting, TakesOneToTheMostAndNothingElse) {
  struct Case {
    const char* text;
    std::uint32_t msec;
  };
  const Case cases[] = {
      {"100", 100}, {"1", 1}, {"250", 250}, {" 150", 150}, {"150ms", 150},
      {nullptr, 0}, {"", 0}, {"0", 0}, {"-5", 0}, {"fast", 0}, {"251", 0}, {"2000", 0},
      {"99999999999999999999999", 0}, {"-99999999999999999999999", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(none)" : c.text);
    EXPECT_EQ(msec_setting(c.text, WASAPI_BUFFER_MOST_MSEC), c.msec);
  }
}

}  // namespace
}  // namespace audimark
