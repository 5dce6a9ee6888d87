#pragma once

// Transcendental functions that give the same bits in both builds. The C libraries underneath
// (glibc on Linux, the mingw-w64 runtime on Windows) round sin, cos, acos, exp and atan2
// differently in the last bit for some arguments, so whatever stores or compares such results
// (the data writers' mesh vertices and animation keys, the shadows' direction table that the
// writers and the game share) came out differently on each. These are worked out from IEEE
// additions, multiplications, divisions and square roots only (a range reduction and a series in
// double), which every x86_64 build does alike under -ffp-contract=off; a float result is the
// correctly rounded value in all but rare cases.

double PortableSin(double x);
double PortableCos(double x);
double PortableAcos(double x);          // NaN outside -1..1
double PortableExp(double x);
double PortableLog(double x);           // NaN below 0, -infinity at 0
double PortablePow(double base, double power);   // base >= 0; a negative base gives NaN
double PortableAtan2(double y, double x);        // as std::atan2, in -pi..pi

inline float PortableSin(float x) { return static_cast<float>(PortableSin(static_cast<double>(x))); }
inline float PortableCos(float x) { return static_cast<float>(PortableCos(static_cast<double>(x))); }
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
