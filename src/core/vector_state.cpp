/*
 * Issues vzeroupper on x86 processors with AVX, asking for that support only once.
 */
#include "core/vector_state.h"

namespace corvane {

void clearVectorUpperState()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        asm volatile("vzeroupper" ::: "memory");
#endif
}

} // namespace corvane
