// The size of a solver's block (its rows) as a compile-time constant, for the loops over a block's rows:
// BySize(s, f) calls f with std::integral_constant<int, s> for the common sizes 1 to 6, so that those
// loops unroll, and with 0 for any other size (f then takes the size at run time).
#pragma once

#include <type_traits>

namespace block_sizes {

template <class F>
[[gnu::always_inline]] inline decltype(auto) BySize(int s, F&& f) {
  switch (s) {
    case 1: return f(std::integral_constant<int, 1>{});
    case 2: return f(std::integral_constant<int, 2>{});
    case 3: return f(std::integral_constant<int, 3>{});
    case 4: return f(std::integral_constant<int, 4>{});
    case 5: return f(std::integral_constant<int, 5>{});
    case 6: return f(std::integral_constant<int, 6>{});
    default: return f(std::integral_constant<int, 0>{});
  }
}

// The rows of a block inside f: the constant size BySize gave, or the size at run time where it gave 0.
template <int S>
constexpr int Rows(std::integral_constant<int, S>, int runtime) {
  return S > 0 ? S : runtime;
}

}  // namespace block_sizes
