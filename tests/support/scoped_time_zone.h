// A time zone set for the length of one test: tests whose expected dates
// and times depend on the local zone (heat maps, date columns, the index
// state dialog) pin it with CScopedTimeZone.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace lv::test {

// Sets the process's time zone for one test and puts the earlier one back.
class CScopedTimeZone {
 public:
  explicit CScopedTimeZone(const char* zone) {
    const char* previous = std::getenv("TZ");
    m_HadPrevious = previous != nullptr;
    if (m_HadPrevious) m_Previous = previous;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~CScopedTimeZone() {
    if (m_HadPrevious) {
      setenv("TZ", m_Previous.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  CScopedTimeZone(const CScopedTimeZone&) = delete;
  CScopedTimeZone& operator=(const CScopedTimeZone&) = delete;

 private:
  bool m_HadPrevious = false;
  std::string m_Previous;
};

}  // namespace lv::test
