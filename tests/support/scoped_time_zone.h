// CScopedTimeZone: a test that depends on local time sets the process's time
// zone for its duration (the date, list and heat-map tests use it).
#pragma once

#include <string>

namespace lv::test {

// Sets TZ to `zone` and puts the earlier value (or its absence) back on
// destruction.
class CScopedTimeZone {
 public:
  explicit CScopedTimeZone(const char* zone);
  ~CScopedTimeZone();
  CScopedTimeZone(const CScopedTimeZone&) = delete;
  CScopedTimeZone& operator=(const CScopedTimeZone&) = delete;

 private:
  bool m_HadPrevious = false;
  std::string m_Previous;
};

}  // namespace lv::test
