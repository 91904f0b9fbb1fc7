// What the processor offers beyond the build's baseline, for decoders that
// carry kernels of wider instruction sets and choose them at run time.
#pragma once

namespace quelvara_base {

// Whether the processor runs AVX2 code; always false off x86-64.
bool has_avx2();

} // namespace quelvara_base
