#pragma once

// Transcendental functions that give the same bits in both builds. The C libraries underneath
// (glibc on Linux, the mingw-w64 runtime on Windows) round sin, cos, acos, exp and atan2
// differently in the last bit for some arguments, so whatever stores or compares such results
// (the data writers' mesh vertices and animation keys, the shadows' direction table that the
// writers and the game share) came out differently on each. These are worked out from IEEE
// additions, multiplications, divisions and square roots only (range reductions and series in
// double, and in double-double where double falls short), which every x86_64 build does alike
// under -ffp-contract=off.
//
// What they promise, for every argument, with the C library's special values (NaN, infinities,
// signed zeros):
// - the float sin and cos are the correctly rounded value of every float, however large;
// - the double sin and cos lie within 3 ulps of the true value (they come nearest 2.5 where the
//   reduced argument lies just above a power of two; near multiples of pi/2, about 1);
// - the double exp, log and pow within 2 ulps, a relative 5e-16 (an ulp of a subnormal result
//   being 2^-1074), at the ends of the range as anywhere: pow takes power ln |base| in
//   double-double, since that product rounded to a double would move a result near the largest
//   or the least doubles by some 6e-14 of itself;
// - acos and atan2 in double within a few ulps, and the other functions' float results within
//   one ulp of the true value;
// - pow follows C's special cases: pow(1, y) and pow(x, +-0) are 1 for every x and y, NaN ones
//   too; a negative base takes integer powers only (NaN for others); a power of two to an
//   integer power is exact, so a result below the least float rounds to 0 as it should.

double PortableSin(double x);
double PortableCos(double x);
double PortableAcos(double x);          // NaN outside -1..1
double PortableExp(double x);
double PortableLog(double x);           // NaN below 0, -infinity at +-0
double PortablePow(double base, double power);
double PortableAtan2(double y, double x);        // as std::atan2, in -pi..pi

float PortableSin(float x);
float PortableCos(float x);
inline float PortableAcos(float x) { return static_cast<float>(PortableAcos(static_cast<double>(x))); }
inline float PortableExp(float x) { return static_cast<float>(PortableExp(static_cast<double>(x))); }
inline float PortablePow(float base, float power)
{
    return static_cast<float>(PortablePow(static_cast<double>(base), static_cast<double>(power)));
}
inline float PortableAtan2(float y, float x)
{
    return static_cast<float>(PortableAtan2(static_cast<double>(y), static_cast<double>(x)));
}
