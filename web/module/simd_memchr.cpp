// memchr with WebAssembly's 128-bit vectors, in place of the C library's word-at-a-time one:
// the engine finds the end of a scan by searching for FF bytes, and this search is most of a
// file's cleaning time. Sixteen bytes are compared at once, sixty-four per round while no
// match is near. Every browser and Node version the package supports runs SIMD.
#include <wasm_simd128.h>

#include <cstddef>

extern "C" void* memchr(const void* source, int value, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(source);
  const auto wanted = static_cast<unsigned char>(value);
  const v128_t pattern = wasm_i8x16_splat(static_cast<signed char>(wanted));
  std::size_t at = 0;
  for (; at + 64 <= size; at += 64) {
    const v128_t a = wasm_i8x16_eq(wasm_v128_load(bytes + at), pattern);
    const v128_t b = wasm_i8x16_eq(wasm_v128_load(bytes + at + 16), pattern);
    const v128_t c = wasm_i8x16_eq(wasm_v128_load(bytes + at + 32), pattern);
    const v128_t d = wasm_i8x16_eq(wasm_v128_load(bytes + at + 48), pattern);
    if (wasm_v128_any_true(wasm_v128_or(wasm_v128_or(a, b), wasm_v128_or(c, d)))) break;
  }
  for (; at + 16 <= size; at += 16) {
    const int mask = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(bytes + at), pattern));
    if (mask != 0) return const_cast<unsigned char*>(bytes + at + __builtin_ctz(mask));
  }
  for (; at < size; ++at) {
    if (bytes[at] == wanted) return const_cast<unsigned char*>(bytes + at);
  }
  return nullptr;
}
