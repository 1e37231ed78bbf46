/*
 * Multiplies the system's physical page count by its page size, giving 0 when either query fails.
 */
#include "platform/physical_memory.h"

#include <unistd.h>

namespace lv {

uint64_t TotalPhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

}  // namespace lv
