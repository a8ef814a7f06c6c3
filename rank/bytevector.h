#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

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

// A bit for each byte of v, the first byte's lowest, set where the byte's top
// bit is, as it is in a comparison's result where the comparison held. SSE2,
// which every x86-64 processor has, takes a wide vector 16 bytes at a time.
template <std::size_t Width>
[[gnu::always_inline]] inline std::uint32_t mask(Vector<Width> v)
{
    static_assert(Width <= 32);
    std::uint32_t bits = 0;
#if defined(__x86_64__)
    for (std::size_t k = 0; k < Width / 16; ++k) {
        __m128i part;
        __builtin_memcpy(&part, reinterpret_cast<const unsigned char*>(&v) + 16 * k, 16);
        bits |= std::uint32_t(_mm_movemask_epi8(part)) << (16 * k);
    }
#else
    for (std::size_t k = 0; k < Width; ++k)
        bits |= std::uint32_t(v[k] >> 7) << k;
#endif
    return bits;
}

// Whether a comparison held anywhere in v.
template <std::size_t Width>
[[gnu::always_inline]] inline bool any(Vector<Width> v)
{
    return mask<Width>(v) != 0;
}

// The sum of the bytes of v.
template <std::size_t Width>
[[gnu::always_inline]] inline std::size_t sum(Vector<Width> v)
{
    unsigned char bytes[Width];
    __builtin_memcpy(bytes, &v, Width);
    std::size_t total = 0;
    for (unsigned char byte : bytes)
        total += byte;
    return total;
}

// The places where a comparison held in v, in order: calls found with each
// until it returns true, and gives that place, or Width when none did.
template <std::size_t Width, class Found>
[[gnu::always_inline]] inline std::size_t firstPlace(Vector<Width> v, Found found)
{
    for (std::uint32_t bits = mask<Width>(v); bits; bits &= bits - 1)
        if (const auto place = std::size_t(__builtin_ctz(bits)); found(place))
            return place;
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
