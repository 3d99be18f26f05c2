#ifndef VARNHOLT_SRC_SPECTRAL_VECTOR_SET_H
#define VARNHOLT_SRC_SPECTRAL_VECTOR_SET_H

// Which vector instructions the spectrum code may use. Every x86-64 has
// SSE2; SSSE3 and AVX2 are asked of the processor once, at run time, so that
// one build serves old and new machines alike.

// Set where the compiler can build functions for a wider set than the
// build's own (GCC's and Clang's target attribute).
#if defined(__SSE2__) && defined(__GNUC__)
#define VARNHOLT_VECTOR_DISPATCH 1
#endif

namespace varnholt {

// In rising order: each set includes the ones before it.
enum class VectorSet { kPlain, kSse2, kSsse3, kAvx2 };

namespace detail {
inline VectorSet DetectVectorSet() {
#if defined(VARNHOLT_VECTOR_DISPATCH)
  if (__builtin_cpu_supports("avx2")) return VectorSet::kAvx2;
  if (__builtin_cpu_supports("ssse3")) return VectorSet::kSsse3;
  return VectorSet::kSse2;
#elif defined(__SSE2__)
  return VectorSet::kSse2;
#else
  return VectorSet::kPlain;
#endif
}
}  // namespace detail

// The widest set this processor and this build can run.
inline VectorSet BestVectorSet() {
  static const VectorSet best = detail::DetectVectorSet();
  return best;
}

}  // namespace varnholt

#endif  // VARNHOLT_SRC_SPECTRAL_VECTOR_SET_H
