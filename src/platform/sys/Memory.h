#pragma once
// How the program's heap treats memory it no longer uses.

#include <cstddef>

namespace quelvo {

inline constexpr std::size_t kRetainedHeapBytes = std::size_t{32} << 20;

// Memory freed after a bulk load (a query's rows, the entities made from them) stays with the
// process, up to `bytes`, for the next load, instead of going back to the kernel at once; blocks
// up to that size come from the heap too, so they are reused the same way. On a virtual machine
// a page handed back costs about 10 µs to fault in again, more than reading the rows it held.
// Call once, at the start of the program, before any thread starts.
void RetainFreedMemory(std::size_t bytes = kRetainedHeapBytes);

}  // namespace quelvo
