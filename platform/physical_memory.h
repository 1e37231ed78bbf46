// The machine's total physical memory, which chooses the number of index
// workers when the settings leave it to the program.
#pragma once

#include <cstdint>

namespace lv {

// Total physical memory in bytes; 0 when the system does not tell.
uint64_t TotalPhysicalMemory();

}  // namespace lv
