// std::bit_cast for a standard library that has <bit> without it (libc++ 13,
// emscripten 3.1.6's): clang's builtin, which is what the library's own
// bit_cast is made of. Included before every source by kelvane_flags only
// where the library lacks it.
#pragma once

#include <bit>
#include <type_traits>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
