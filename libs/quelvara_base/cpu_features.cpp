// The processor feature checks, asked once.
#include "quelvara_base/cpu_features.h"

namespace quelvara_base {

bool has_avx2()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static bool const available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
#else
    return false;
#endif
}

} // namespace quelvara_base
