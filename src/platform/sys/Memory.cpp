#include "platform/sys/Memory.h"

#include <algorithm>
#include <climits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quelvo {

void RetainFreedMemory(std::size_t bytes) {
#if defined(__GLIBC__)
    constexpr std::size_t kMmapThresholdMax = std::size_t{32} << 20;  // glibc's limit on 64-bit
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<std::size_t>(bytes, INT_MAX)));
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(std::min(bytes, kMmapThresholdMax)));
#else
    (void)bytes;
#endif
}

}  // namespace quelvo
