/*
 * Sets TZ for the object's lifetime and restores it afterwards.
 */
#include "tests/support/scoped_time_zone.h"

#include <cstdlib>
#include <ctime>

namespace lv::test {

CScopedTimeZone::CScopedTimeZone(const char* zone) {
  const char* previous = std::getenv("TZ");
  m_HadPrevious = previous != nullptr;
  // Copied, since the later setenv may invalidate the string getenv returned.
  if (m_HadPrevious) m_Previous = previous;
  setenv("TZ", zone, 1);
  // Makes the C time functions read the new TZ.
  tzset();
}

CScopedTimeZone::~CScopedTimeZone() {
  if (m_HadPrevious) {
    setenv("TZ", m_Previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace lv::test
