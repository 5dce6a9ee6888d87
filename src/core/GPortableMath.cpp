#include "core/GPortableMath.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kHalfPi = 1.57079632679489655800e+00;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
// pi/2 in three parts, the first two of 33 bits each: k times either is exact for quadrant counts
// below 2^20, so the reduced argument keeps its precision up to kShortReduction.
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi3 = 2.02226624879595063154e-21;
// ln 2 in two parts, the first with its low bits clear, so that k times it is exact.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kLog2e = 1.44269504088896338700e+00;
constexpr double kSqrtHalf = 7.07106781186547524401e-01;
constexpr double kSqrt3 = 1.73205080756887719318e+00;
constexpr double kTanPiOver12 = 2.67949192431122695979e-01;   // 2 - sqrt 3
constexpr double kPiOver6 = 5.23598775598298815658e-01;
// Beyond this the quadrant count outgrows those parts, and the reduction takes 2/pi bit by bit.
constexpr double kShortReduction = 1048576.0;   // 2^20, where k is below 667544
// What pi/2 exceeds kHalfPi by: the two make pi/2 as a double-double.
constexpr double kHalfPiLo = 6.12323399573676588613e-17;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// 1/n! for n = 0..21, worked out by the compiler.
constexpr auto kInverseFactorial = [] {
    std::array<double, 22> table{};
    double f = 1.0;
    for (int n = 0; n < 22; ++n) {
        if (n > 1) f *= n;
        table[static_cast<size_t>(n)] = 1.0 / f;
    }
    return table;
}();

// The terms of the alternating series: (-1)^(n/2) / n! for sin's odd n and cos's even n.
constexpr double SeriesTerm(int n)
{
    return (n / 2) % 2 ? -kInverseFactorial[static_cast<size_t>(n)] : kInverseFactorial[static_cast<size_t>(n)];
}

// sin r and cos r for |r| <= pi/4 (a little beyond after the reduction): their Taylor series,
// whose first left-out terms lie below 1e-20.
double SinSeries(double r)
{
    const double r2 = r * r;
    double sum = 0.0;
    for (int n = 21; n >= 3; n -= 2) sum = SeriesTerm(n) + r2 * sum;
    return r + r * r2 * sum;
}

double CosSeries(double r)
{
    const double r2 = r * r;
    double sum = 0.0;
    for (int n = 20; n >= 4; n -= 2) sum = SeriesTerm(n) + r2 * sum;
    return 1.0 - 0.5 * r2 + r2 * r2 * sum;
}

// x less the nearest multiple of pi/2, and that multiple's count modulo 4, for |x| below
// kShortReduction.
double Reduce(double x, int& quadrant)
{
    const double k = std::floor(x * kTwoOverPi + 0.5);
    // fmod is exact in every C library: the quadrant is the same everywhere.
    quadrant = static_cast<int>(std::fmod(k, 4.0));
    if (quadrant < 0) quadrant += 4;
    return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
}

// A double-double: hi + lo with |lo| at most half an ulp of hi. Sums and products of them lose
// about 2^-100 of their value, from IEEE additions and multiplications alone.
struct Double2 {
    double hi, lo;
};

constexpr Double2 QuickTwoSum(double a, double b)   // |a| >= |b|
{
    const double s = a + b;
    return {s, b - (s - a)};
}

constexpr Double2 TwoSum(double a, double b)
{
    const double s = a + b, bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a as two halves of 26 bits, whose products with another's are exact.
constexpr Double2 Split(double a)
{
    const double c = 134217729.0 * a;   // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

constexpr Double2 TwoProduct(double a, double b)
{
    const double p = a * b;
    const Double2 sa = Split(a), sb = Split(b);
    return {p, ((sa.hi * sb.hi - p) + sa.hi * sb.lo + sa.lo * sb.hi) + sa.lo * sb.lo};
}

constexpr Double2 Add(Double2 a, Double2 b)
{
    const Double2 s = TwoSum(a.hi, b.hi);
    return QuickTwoSum(s.hi, s.lo + a.lo + b.lo);
}

constexpr Double2 Multiply(Double2 a, Double2 b)
{
    const Double2 p = TwoProduct(a.hi, b.hi);
    return QuickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

constexpr Double2 Negate(Double2 a) { return {-a.hi, -a.lo}; }

// (-1)^(n/2) / n! for n = 0..27 as double-doubles, each the one before divided by n.
constexpr auto kSeriesTerm2 = [] {
    std::array<Double2, 28> table{};
    Double2 f{1.0, 0.0};
    table[0] = f;
    for (int n = 1; n < 28; ++n) {
        const double q = f.hi / n;
        const Double2 back = TwoProduct(q, n);
        f = QuickTwoSum(q, ((f.hi - back.hi) - back.lo + f.lo) / n);
        table[static_cast<size_t>(n)] = (n / 2) % 2 ? Negate(f) : f;
    }
    return table;
}();

// sin r or cos r for the double-double r, |r| <= pi/4 (a little beyond): the series to n = 27
// and 26, whose first left-out terms lie below 2^-100.
Double2 SinSeries2(Double2 r)
{
    const Double2 r2 = Multiply(r, r);
    Double2 sum{0.0, 0.0};
    for (int n = 27; n >= 3; n -= 2) sum = Add(kSeriesTerm2[static_cast<size_t>(n)], Multiply(r2, sum));
    return Add(r, Multiply(Multiply(r, r2), sum));
}

Double2 CosSeries2(Double2 r)
{
    const Double2 r2 = Multiply(r, r);
    Double2 sum{0.0, 0.0};
    for (int n = 26; n >= 2; n -= 2) sum = Add(kSeriesTerm2[static_cast<size_t>(n)], Multiply(r2, sum));
    return Add({1.0, 0.0}, Multiply(r2, sum));
}

// The bits of 2/pi after the binary point, 64 to a word: 1216 of them, enough to reduce any
// double, whose lowest bit lies no lower than 2^-1074 and whose highest below 2^1024.
constexpr uint64_t kTwoOverPiBits[] = {
    0xa2f9836e4e441529, 0xfc2757d1f534ddc0, 0xdb6295993c439041, 0xfe5163abdebbc561, 0xb7246e3a424dd2e0,
    0x06492eea09d1921c, 0xfe1deb1cb129a73e, 0xe88235f52ebb4484, 0xe99c7026b45f7e41, 0x3991d639835339f4,
    0x9c845f8bbdf9283b, 0x1ff897ffde05980f, 0xef2f118b5a0a6d1f, 0x6d367ecf27cb09b7, 0x4f463f669e5fea2d,
    0x7527bac7ebe5f17b, 0x3d0739f78a5292ea, 0x6bfb5fb11f8d5d08, 0x56033046fc7b6bab,
};
constexpr int kTwoOverPiWords = static_cast<int>(sizeof kTwoOverPiBits / sizeof kTwoOverPiBits[0]);

// 64 bits of 2/pi, the first being the bit worth 2^-(from + 1); the bits above the point are 0.
uint64_t TwoOverPiWord(int from)
{
    if (from <= -64) return 0;
    if (from < 0) return kTwoOverPiBits[0] >> -from;
    const int word = from / 64, shift = from % 64;
    const uint64_t high = word < kTwoOverPiWords ? kTwoOverPiBits[word] : 0;
    const uint64_t low = word + 1 < kTwoOverPiWords ? kTwoOverPiBits[word + 1] : 0;
    return shift ? (high << shift) | (low >> (64 - shift)) : high;
}

// A 192-bit number in three words, the least significant first.
using Uint192 = std::array<uint64_t, 3>;

// x less the nearest multiple of pi/2, as a double-double, and that multiple's count modulo 4,
// for any finite x >= 0. With x = m 2^e (m an integer of 53 bits), x 2/pi modulo 4 needs only
// the bits of 2/pi worth 2^(1-e) and less: the higher ones give multiples of 4. Three words of
// them from there leave the fraction 190 bits, at least 120 of them below its leading one
// (no double lies nearer than 2^-62 of its own size to a multiple of pi/2).
Double2 ReduceLarge(double x, int& quadrant)
{
    int exponent = 0;
    const double fraction = std::frexp(x, &exponent);
    const uint64_t m = static_cast<uint64_t>(std::ldexp(fraction, 53));
    const int e = exponent - 53;
    // The first word's leading bit is worth 2^(1-e); the product m times the three words is
    // then x 2/pi times 2^190.
    const int from = e - 2;
    const unsigned __int128 p0 = static_cast<unsigned __int128>(m) * TwoOverPiWord(from + 128);
    const unsigned __int128 p1 = static_cast<unsigned __int128>(m) * TwoOverPiWord(from + 64);
    const uint64_t p2 = m * TwoOverPiWord(from);   // only its low word lies below 2^192
    const unsigned __int128 middle = (p0 >> 64) + static_cast<uint64_t>(p1);
    Uint192 n = {static_cast<uint64_t>(p0), static_cast<uint64_t>(middle),
                 static_cast<uint64_t>(p1 >> 64) + static_cast<uint64_t>(middle >> 64) + p2};
    // Bits 190 and 191 count the quarter turns, the rest is the fraction of one; a fraction of a
    // half or more goes to the next quarter turn and leaves a negative remainder.
    quadrant = static_cast<int>(n[2] >> 62);
    n[2] &= (uint64_t{1} << 62) - 1;
    const bool negative = (n[2] >> 61) & 1;
    if (negative) {
        quadrant = (quadrant + 1) & 3;
        // 2^190 less the fraction
        n = {~n[0], ~n[1], ~n[2] & ((uint64_t{1} << 62) - 1)};
        if (++n[0] == 0 && ++n[1] == 0) ++n[2];
    }
    // The fraction's leading 106 bits as two doubles of 53 each, exactly.
    int shift = 0;   // of the fraction up to a leading one at bit 191
    while (n[2] == 0 && shift < 128) {
        n = {0, n[0], n[1]};
        shift += 64;
    }
    const int lead = std::countl_zero(n[2]);
    if (lead > 0 && lead < 64) {
        n = {n[0] << lead, (n[1] << lead) | (n[0] >> (64 - lead)), (n[2] << lead) | (n[1] >> (64 - lead))};
        shift += lead;
    }
    const uint64_t top = n[2] >> 11;
    const uint64_t next = ((n[2] & 0x7ff) << 42) | (n[1] >> 22);
    const int scale = 139 - 190 - shift;   // top's lowest bit is bit 139
    const Double2 turn = QuickTwoSum(std::ldexp(static_cast<double>(top), scale),
                                     std::ldexp(static_cast<double>(next), scale - 53));
    const Double2 r = Multiply(turn, {kHalfPi, kHalfPiLo});
    return negative ? Negate(r) : r;
}

// atan u for |u| <= tan(pi/12), by its series.
double AtanSeries(double u)
{
    const double u2 = u * u;
    double sum = 0.0;
    for (int n = 31; n >= 3; n -= 2) sum = ((n / 2) % 2 ? -1.0 / n : 1.0 / n) + u2 * sum;
    return u + u * u2 * sum;
}

// atan t for 0 <= t <= 1.
double AtanUnit(double t)
{
    if (t <= kTanPiOver12) return AtanSeries(t);
    // atan t = pi/6 + atan((t sqrt 3 - 1) / (t + sqrt 3))
    return kPiOver6 + AtanSeries((t * kSqrt3 - 1.0) / (t + kSqrt3));
}

// The reduction of any finite x: the quadrant and the remainder as a double-double. The short
// reduction serves below kShortReduction, unless `precise` asks for the remainder to a hundred
// bits, as the long one gives it.
Double2 ReduceAny(double x, int& quadrant, bool precise)
{
    const double ax = std::fabs(x);
    if (!precise && ax < kShortReduction) return {Reduce(x, quadrant), 0.0};
    quadrant = 0;
    if (ax < 0.5) return {x, 0.0};   // nothing to take off, and the long reduction would lose tiny x
    const Double2 r = ReduceLarge(ax, quadrant);
    if (x > 0.0) return r;
    quadrant = (4 - quadrant) & 3;
    return Negate(r);
}

// sin of x shifted by `turns` quarter turns: cos x is sin(x + pi/2), one quadrant on. Zero keeps
// its sign, as sin does.
double SinQuarterTurns(double x, int turns)
{
    if (!std::isfinite(x)) return kNaN;
    if (x == 0.0 && turns == 0) return x;
    int quadrant = 0;
    const Double2 r = ReduceAny(x, quadrant, false);
    const bool sine = ((quadrant + turns) & 1) == 0;
    double v = sine ? SinSeries(r.hi) : CosSeries(r.hi);
    // The remainder's low part, left out of the series, moves sin by about lo cos and cos by
    // about -lo sin.
    if (r.lo != 0.0) v += sine ? r.lo * CosSeries(r.hi) : -r.lo * SinSeries(r.hi);
    return ((quadrant + turns) & 2) ? -v : v;
}

// The same in double-double arithmetic throughout, for the few floats whose double result lies
// too near the midpoint of two floats to round from.
Double2 SinQuarterTurns2(double x, int turns)
{
    int quadrant = 0;
    const Double2 r = ReduceAny(x, quadrant, true);
    const Double2 v = ((quadrant + turns) & 1) == 0 ? SinSeries2(r) : CosSeries2(r);
    return ((quadrant + turns) & 2) ? Negate(v) : v;
}

// The float nearest hi + lo, where |lo| is at most half an ulp of hi: hi rounds to it unless hi
// is the very midpoint of two floats, where lo's sign decides.
float RoundToFloat(Double2 v)
{
    const float f = static_cast<float>(v.hi);
    if (v.lo == 0.0 || static_cast<double>(f) == v.hi) return f;
    const float other = std::nextafter(f, v.hi > f ? std::numeric_limits<float>::infinity()
                                                   : -std::numeric_limits<float>::infinity());
    const double midpoint = (static_cast<double>(f) + static_cast<double>(other)) / 2.0;
    if (v.hi != midpoint) return f;
    return (v.lo > 0.0) == (other > f) ? other : f;
}

// sin or cos of a float, correctly rounded: the double result is within 2^-50 of its own size
// of the true value (the reduction and the series each lose a few ulps at most), so wherever
// every value that near rounds to one float, that float is the answer.
float SinQuarterTurnsFloat(float x, int turns)
{
    const double d = SinQuarterTurns(static_cast<double>(x), turns);
    const float f = static_cast<float>(d);
    const double margin = std::fabs(d) * 0x1p-50;
    if (!std::isfinite(d) || (static_cast<float>(d - margin) == f && static_cast<float>(d + margin) == f)) return f;
    return RoundToFloat(SinQuarterTurns2(static_cast<double>(x), turns));
}

// 1/n for odd n = 1..31 as double-doubles.
constexpr auto kInverseOdd2 = [] {
    std::array<Double2, 16> table{};
    for (int i = 0; i < 16; ++i) {
        const double n = 2 * i + 1, q = 1.0 / n;
        const Double2 back = TwoProduct(q, n);
        table[static_cast<size_t>(i)] = QuickTwoSum(q, ((1.0 - back.hi) - back.lo) / n);
    }
    return table;
}();

// ln x as a double-double for finite x > 0, within 2^-84 of its size (ln 2's two parts, taken
// e times, are where it ends). x = m 2^e with sqrt(1/2) <= m < sqrt 2 (frexp is exact), and
// ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| < 0.172, s itself as a double-double: the
// series is cut where its terms lie below 2^-86 of its first.
Double2 LogDouble2(double x)
{
    int e = 0;
    double m = std::frexp(x, &e);
    if (m < kSqrtHalf) {
        m *= 2.0;
        --e;
    }
    const double f = m - 1.0;   // exact
    const Double2 denominator = TwoSum(2.0, f);
    const double q = f / denominator.hi;
    const Double2 back = TwoProduct(q, denominator.hi);
    const Double2 s = QuickTwoSum(q, ((f - back.hi) - back.lo - q * denominator.lo) / denominator.hi);
    const Double2 s2 = Multiply(s, s);
    Double2 sum{0.0, 0.0};
    for (int i = 15; i >= 0; --i) sum = Add(kInverseOdd2[static_cast<size_t>(i)], Multiply(s2, sum));
    const Double2 lnM = Multiply(s, sum);
    // e ln 2: e times the high part is exact, its low part's product is taken whole.
    const Double2 eLn2 = Add({e * kLn2Hi, 0.0}, TwoProduct(e, kLn2Lo));
    return Add(eLn2, {2.0 * lnM.hi, 2.0 * lnM.lo});
}

// e^(a.hi + a.lo), |a.lo| at most half an ulp of a.hi: e^a = 2^k e^r with |r| <= ln 2 / 2, whose
// series is cut where its terms lie below 1e-20; ldexp scales exactly. a.lo only shifts r.
double ExpDouble2(Double2 a)
{
    const double x = a.hi;
    if (x != x) return x;
    if (x > 709.782712893383973096) return kInfinity;
    if (x < -745.133219101941108420) return 0.0;
    const double k = std::floor(x * kLog2e + 0.5);
    const double r = ((x - k * kLn2Hi) - k * kLn2Lo) + a.lo;
    double sum = 0.0;
    for (int n = 18; n >= 1; --n) sum = kInverseFactorial[static_cast<size_t>(n)] + r * sum;
    return std::ldexp(1.0 + r * sum, static_cast<int>(k));
}

} // namespace

double PortableSin(double x) { return SinQuarterTurns(x, 0); }

double PortableCos(double x) { return SinQuarterTurns(x, 1); }

float PortableSin(float x) { return SinQuarterTurnsFloat(x, 0); }

float PortableCos(float x) { return SinQuarterTurnsFloat(x, 1); }

double PortableExp(double x) { return ExpDouble2({x, 0.0}); }

double PortableLog(double x)
{
    if (x != x || x < 0.0) return kNaN;
    if (x == 0.0) return -kInfinity;
    if (x == kInfinity) return x;
    return LogDouble2(x).hi;
}

double PortablePow(double base, double power)
{
    // As C's pow: 1 whatever the other, even NaN, for a base of 1 and a power of zero.
    if (base == 1.0 || power == 0.0) return 1.0;
    if (base != base || power != power) return kNaN;
    const double magnitude = std::fabs(base);
    const bool integer = std::isfinite(power) && std::floor(power) == power;
    const bool odd = integer && std::fabs(power) < 0x1p53 && std::fmod(power, 2.0) != 0.0;
    if (std::isinf(power)) {
        if (magnitude == 1.0) return 1.0;
        return (magnitude < 1.0) == (power < 0.0) ? kInfinity : 0.0;
    }
    if (base < 0.0 && !integer && magnitude != kInfinity) return kNaN;
    // A negative base to an odd power keeps its sign, to any other loses it.
    const double sign = std::signbit(base) && odd ? -1.0 : 1.0;
    if (magnitude == 0.0) return sign * (power > 0.0 ? 0.0 : kInfinity);
    if (magnitude == kInfinity) return sign * (power > 0.0 ? kInfinity : 0.0);
    // A power of two to an integer power is a power of two, exactly: a result that halves the
    // least float (or double) rounds to zero as it should, where exp of the product would come
    // out a hair above.
    int exponent = 0;
    if (integer && std::frexp(magnitude, &exponent) == 0.5) {
        const double e = (exponent - 1) * power;
        if (e > 2000.0) return sign * kInfinity;
        if (e < -2000.0) return sign * 0.0;
        return sign * std::ldexp(1.0, static_cast<int>(e));
    }
    // power ln |base| as a double-double: the product alone, rounded to a double, moves the
    // result by up to half an ulp of a number as large as 745, some 6e-14 of itself.
    const Double2 lnBase = LogDouble2(magnitude);
    const double product = power * lnBase.hi;
    // Far beyond the doubles either way; this also keeps the exact product's split of the power
    // from overflowing.
    if (product > 1000.0) return sign * kInfinity;
    if (product < -1000.0) return sign * 0.0;
    const Double2 p = TwoProduct(power, lnBase.hi);
    return sign * ExpDouble2(QuickTwoSum(p.hi, p.lo + power * lnBase.lo));
}

double PortableAcos(double x)
{
    if (!(x >= -1.0 && x <= 1.0)) return kNaN;
    // sqrt(1 - x^2), with 1 - x^2 as the product that loses least; sqrt rounds correctly everywhere.
    return PortableAtan2(std::sqrt((1.0 - x) * (1.0 + x)), x);
}

double PortableAtan2(double y, double x)
{
    if (y != y || x != x) return kNaN;
    const double ax = std::fabs(x), ay = std::fabs(y);
    double a;   // the angle from the x axis towards y, for |x| and |y|: 0..pi/2
    if (ax == kInfinity && ay == kInfinity) a = kHalfPi / 2.0;
    else if (ax == kInfinity || ay == 0.0) a = 0.0;
    else if (ay == kInfinity || ax == 0.0) a = kHalfPi;
    else if (ay <= ax) a = AtanUnit(ay / ax);
    else a = kHalfPi - AtanUnit(ax / ay);
    if (std::signbit(x)) a = kPi - a;
    return std::signbit(y) ? -a : a;
}

