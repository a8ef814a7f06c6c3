#pragma once

#include <cstddef>
#include <cstdint>

// Byte vectors through the compiler's vector extensions, for loops that look
// at a page a vector of bytes at a time. Such a loop is written once, as a
// template over the vector's width, and built twice: 16 bytes wide for the
// baseline instruction set, and 32 bytes wide in a function that carries
// BYTEVECTOR_AVX2, called only when useAvx2() holds. Vectors go only to and
// from always-inlined functions, never to a lambda or another call: code built
// for the two instruction sets passes them apart.

#if defined(__x86_64__)
#define BYTEVECTOR_AVX2 [[gnu::target("avx2")]]
#else
#define BYTEVECTOR_AVX2
#endif

namespace bytevector {

template <std::size_t Width>
struct Bytes {
    typedef unsigned char type __attribute__((vector_size(Width)));
};

template <std::size_t Width>
using Vector = typename Bytes<Width>::type;

// Width bytes from p, which need not be aligned.
template <std::size_t Width>
[[gnu::always_inline]] inline Vector<Width> load(const unsigned char* p)
{
    Vector<Width> v;
    __builtin_memcpy(&v, p, Width);
    return v;
}

// The byte in every place.
template <std::size_t Width>
[[gnu::always_inline]] inline Vector<Width> splat(unsigned char byte)
{
    Vector<Width> v;
    __builtin_memset(&v, byte, Width);
    return v;
}

// A comparison's result, all ones where it holds, as bytes.
template <std::size_t Width, class Mask>
[[gnu::always_inline]] inline Vector<Width> asBytes(Mask mask)
{
    return reinterpret_cast<Vector<Width>>(mask);
}

// Whether any byte of v is other than 0.
template <std::size_t Width>
[[gnu::always_inline]] inline bool any(Vector<Width> v)
{
    std::uint64_t words[Width / 8];
    __builtin_memcpy(words, &v, Width);
    std::uint64_t all = 0;
    for (std::uint64_t word : words)
        all |= word;
    return all != 0;
}

// The places of the bytes of v that are all ones, in order: calls found with
// each until it returns true, and gives that place, or Width when none did.
template <std::size_t Width, class Found>
[[gnu::always_inline]] inline std::size_t firstPlace(Vector<Width> v, Found found)
{
    std::uint64_t words[Width / 8];
    __builtin_memcpy(words, &v, Width);
    for (std::size_t k = 0; k < Width / 8; ++k)
        for (std::uint64_t word = words[k]; word;) {
            const int bit = __builtin_ctzll(word);
            const std::size_t place = k * 8 + std::size_t(bit / 8);
            if (found(place))
                return place;
            word &= ~(std::uint64_t(0xFF) << bit);
        }
    return Width;
}

// Whether the processor runs AVX2 code: the 32-byte builds are used then. A
// build with BYTEVECTOR_BASELINE_ONLY never uses them.
inline bool useAvx2()
{
#if defined(__x86_64__) && !defined(BYTEVECTOR_BASELINE_ONLY)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

} // namespace bytevector
