#include "core/GPortableMath.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kHalfPi = 1.57079632679489655800e+00;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
// pi/2 in three parts, the first two of 33 bits each: k times either is exact for the quadrant
// counts the writers reach (below 2^20), so the reduced argument keeps its precision.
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

// x less the nearest multiple of pi/2, and that multiple's count modulo 4.
double Reduce(double x, int& quadrant)
{
    const double k = std::floor(x * kTwoOverPi + 0.5);
    // fmod is exact in every C library: the quadrant is the same everywhere.
    quadrant = static_cast<int>(std::fmod(k, 4.0));
    if (quadrant < 0) quadrant += 4;
    return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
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

// sin of x shifted by `turns` quarter turns: cos x is sin(x + pi/2), one quadrant on.
double SinQuarterTurns(double x, int turns)
{
    if (!std::isfinite(x)) return kNaN;
    int quadrant = 0;
    const double r = Reduce(x, quadrant);
    switch ((quadrant + turns) & 3) {
    case 0: return SinSeries(r);
    case 1: return CosSeries(r);
    case 2: return -SinSeries(r);
    default: return -CosSeries(r);
    }
}

} // namespace

double PortableSin(double x) { return SinQuarterTurns(x, 0); }

double PortableCos(double x) { return SinQuarterTurns(x, 1); }

double PortableExp(double x)
{
    if (x != x) return x;
    if (x > 709.782712893383973096) return kInfinity;
    if (x < -745.133219101941108420) return 0.0;
    // e^x = 2^k e^r with |r| <= ln 2 / 2, whose series is cut where its terms lie below 1e-20;
    // ldexp scales exactly.
    const double k = std::floor(x * kLog2e + 0.5);
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;
    double sum = 0.0;
    for (int n = 18; n >= 1; --n) sum = kInverseFactorial[static_cast<size_t>(n)] + r * sum;
    return std::ldexp(1.0 + r * sum, static_cast<int>(k));
}

double PortableLog(double x)
{
    if (x != x || x < 0.0) return kNaN;
    if (x == 0.0) return -kInfinity;
    if (x == kInfinity) return x;
    // x = m 2^e with sqrt(1/2) <= m < sqrt 2 (frexp is exact), and
    // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| < 0.172.
    int e = 0;
    double m = std::frexp(x, &e);
    if (m < kSqrtHalf) {
        m *= 2.0;
        --e;
    }
    const double f = m - 1.0;
    const double s = f / (2.0 + f), s2 = s * s;
    double sum = 0.0;
    for (int n = 27; n >= 3; n -= 2) sum = 1.0 / n + s2 * sum;
    const double lnM = 2.0 * s + 2.0 * s * s2 * sum;
    return e * kLn2Hi + (e * kLn2Lo + lnM);
}

double PortablePow(double base, double power)
{
    if (base != base || power != power) return kNaN;
    if (power == 0.0) return 1.0;
    if (base < 0.0) return kNaN;
    if (base == 0.0) return power > 0.0 ? 0.0 : kInfinity;
    return PortableExp(power * PortableLog(base));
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

