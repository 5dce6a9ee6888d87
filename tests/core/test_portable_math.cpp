#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/GMathUtil.h"
#include "core/GPortableMath.h"

namespace {

float FromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

// The distance of two floats in units in the last place.
int64_t UlpsApart(float a, float b)
{
    auto ordered = [](float f) {
        const int32_t i = std::bit_cast<int32_t>(f);
        return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : static_cast<int64_t>(i);
    };
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// The same for doubles: the count of doubles between them (a subnormal's ulp being 2^-1074).
uint64_t UlpsApart(double a, double b)
{
    auto ordered = [](double f) {
        const uint64_t bits = std::bit_cast<uint64_t>(f), magnitude = bits & ~(uint64_t{1} << 63);
        return bits >> 63 ? (uint64_t{1} << 63) - magnitude : (uint64_t{1} << 63) + magnitude;
    };
    const uint64_t x = ordered(a), y = ordered(b);
    return x > y ? x - y : y - x;
}

} // namespace

// Arguments for which glibc and the mingw-w64 runtime round the float function differently (here
// glibc is one off); both builds must give the correctly rounded value, worked out to 200 bits.
TEST(PortableMath, GivesTheCorrectlyRoundedFloatWhereTheCLibrariesDisagree)
{
    enum Function { kSin, kCos, kExp, kAtan2, kAcos };
    struct Case {
        Function function;
        uint32_t x, y;      // arguments (y for atan2 only)
        uint32_t rounded;   // the correctly rounded result
    };
    const Case cases[] = {
        {kSin, 0xc0c5e900, 0, 0x3dc96335},     // -6.1846924
        {kSin, 0x40698400, 0, 0xbef8a51a},
        {kSin, 0xc0db0100, 0, 0xbf0821f2},
        {kCos, 0x409dc100, 0, 0x3e5ce384},
        {kCos, 0x3fe94800, 0, 0xbe7f0a92},
        {kCos, 0xc1054080, 0, 0xbee9d2a1},
        {kExp, 0xc0311200, 0, 0x3d80c0c0},
        {kExp, 0xc0837480, 0, 0x3c86af7a},
        {kExp, 0x40dd7700, 0, 0x447d46cd},
        {kAtan2, 0x40e3f300, 0x429d3d20, 0x3db90e73},
        {kAtan2, 0x40c35500, 0x42a3ce60, 0x3d985a5f},
        {kAtan2, 0x411c2200, 0x4271a680, 0x3e23fce2},
        {kAcos, 0x3e80c800, 0, 0x3fa88461},
        {kAcos, 0xbeab1400, 0, 0x3ff4ab91},
        {kAcos, 0x3e04b800, 0, 0x3fb86cdf},
    };
    for (const Case& c : cases) {
        const float x = FromBits(c.x), y = FromBits(c.y);
        float got = 0.0f;
        switch (c.function) {
        case kSin: got = PortableSin(x); break;
        case kCos: got = PortableCos(x); break;
        case kExp: got = PortableExp(x); break;
        case kAtan2: got = PortableAtan2(x, y); break;
        case kAcos: got = PortableAcos(x); break;
        }
        EXPECT_EQ(std::bit_cast<uint32_t>(got), c.rounded)
            << "function " << c.function << " of " << x << (c.function == kAtan2 ? ", " + std::to_string(y) : "");
    }
}

// Over wide sweeps every function stays within an ulp of the C library's double function
// rounded to float (which is no more than half an ulp from the true value), in double within a
// few ulps of it, and Pow within a relative 1e-13.
TEST(PortableMath, FollowsTheCLibraryOverSweeps)
{
    uint32_t seed = 2024;
    auto uniform = [&](double low, double high) {
        const double u = (NextRandom(&seed) * 32768.0 + NextRandom(&seed)) / (32768.0 * 32768.0);
        return low + (high - low) * u;
    };
    int64_t worst[6] = {};
    for (int i = 0; i < 20000; ++i) {
        const float x = static_cast<float>(uniform(-60.0, 60.0)), y = static_cast<float>(uniform(-100.0, 100.0));
        const float e = static_cast<float>(uniform(-80.0, 80.0)), c = static_cast<float>(uniform(-1.0, 1.0));
        const float got[6] = {PortableSin(x), PortableCos(x), PortableExp(e), PortableAtan2(x, y), PortableAcos(c),
                              PortablePow(std::fabs(y), x * 0.1f)};
        const double want[6] = {std::sin(double{x}), std::cos(double{x}), std::exp(double{e}),
                                std::atan2(double{x}, double{y}), std::acos(double{c}),
                                std::pow(std::fabs(double{y}), double{x * 0.1f})};
        for (int k = 0; k < 6; ++k) worst[k] = std::max(worst[k], UlpsApart(got[k], static_cast<float>(want[k])));
    }
    for (int k = 0; k < 6; ++k) EXPECT_LE(worst[k], 1) << "function " << k;

    for (int i = 0; i < 20000; ++i) {
        const double x = uniform(-3000.0, 3000.0), p = uniform(1e-6, 1e6), q = uniform(-30.0, 30.0);
        EXPECT_NEAR(PortableSin(x), std::sin(x), 1e-15) << x;
        EXPECT_NEAR(PortableCos(x), std::cos(x), 1e-15) << x;
        EXPECT_NEAR(PortableLog(p), std::log(p), 1e-14 * std::max(1.0, std::fabs(std::log(p)))) << p;
        EXPECT_NEAR(PortableExp(q) / std::exp(q), 1.0, 1e-15) << q;
        EXPECT_NEAR(PortablePow(p, q * 0.1) / std::pow(p, q * 0.1), 1.0, 1e-13) << p << "^" << q * 0.1;
    }
}

TEST(PortableMath, EdgesAsTheCLibraryHasThem)
{
    const double pi = 3.14159265358979311600, inf = std::numeric_limits<double>::infinity();
    struct Atan2Case {
        double y, x, angle;
    };
    for (const Atan2Case& c : {Atan2Case{0.0, 0.0, 0.0}, {-0.0, 0.0, -0.0}, {0.0, -0.0, pi}, {-0.0, -1.0, -pi},
                               {1.0, 0.0, pi / 2}, {-1.0, -0.0, -pi / 2}, {inf, inf, pi / 4}, {1.0, -inf, pi},
                               {-inf, 3.0, -pi / 2}, {-1.0, -1.0, -3 * pi / 4}}) {
        const double got = PortableAtan2(c.y, c.x);
        EXPECT_EQ(got, c.angle) << c.y << ", " << c.x;
        EXPECT_EQ(std::signbit(got), std::signbit(c.angle)) << c.y << ", " << c.x;
    }
    EXPECT_EQ(PortableAcos(1.0), 0.0);
    EXPECT_EQ(PortableAcos(-1.0), pi);
    EXPECT_TRUE(std::isnan(PortableAcos(1.0000001)));
    EXPECT_EQ(PortableExp(0.0), 1.0);
    EXPECT_EQ(PortableExp(710.0), inf);
    EXPECT_EQ(PortableExp(-746.0), 0.0);
    EXPECT_EQ(PortableLog(1.0), 0.0);
    EXPECT_EQ(PortableLog(0.0), -inf);
    EXPECT_TRUE(std::isnan(PortableLog(-1.0)));
    EXPECT_EQ(PortableLog(-0.0), -inf);
    EXPECT_EQ(PortableLog(std::numeric_limits<double>::denorm_min()), std::log(std::numeric_limits<double>::denorm_min()));
    EXPECT_EQ(PortableExp(-inf), 0.0);
    EXPECT_EQ(PortableAtan2(std::numeric_limits<double>::denorm_min(), 1.0), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(PortableCos(0.0), 1.0);
    EXPECT_TRUE(std::isnan(PortableSin(inf)));
    EXPECT_TRUE(std::isnan(PortableCos(std::nan(""))));
}

// pow's special cases as C has them: 1 for a base of 1 or a power of zero whatever the other
// (NaN too), the signs of zero and infinite bases to odd and even powers, integer powers of
// negative bases, and a result below the least float that rounds to 0.
TEST(PortableMath, PowHasTheSpecialCasesOfC)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double base, power, result;
    };
    const Case cases[] = {
        {1.0, nan, 1.0},      {1.0, inf, 1.0},     {1.0, -inf, 1.0},    {nan, 0.0, 1.0},    {nan, -0.0, 1.0},
        {-2.0, 0.0, 1.0},     {inf, -0.0, 1.0},    {-1.0, inf, 1.0},    {-1.0, -inf, 1.0},  {0.5, inf, 0.0},
        {0.5, -inf, inf},     {-3.0, inf, inf},    {3.0, -inf, 0.0},    {0.0, 2.0, 0.0},    {-0.0, 3.0, -0.0},
        {-0.0, 2.0, 0.0},     {-0.0, 0.5, 0.0},    {0.0, -3.0, inf},    {-0.0, -3.0, -inf}, {-0.0, -2.0, inf},
        {-0.0, -inf, inf},    {-inf, 3.0, -inf},   {-inf, 2.0, inf},    {-inf, -3.0, -0.0}, {-inf, -2.5, 0.0},
        {inf, -1.0, 0.0},     {inf, 0.5, inf},     {-2.0, 3.0, -8.0},   {-2.0, -2.0, 0.25}, {-2.0, 0.5, nan},
        {2.0, 1024.0, inf},   {2.0, -1075.0, 0.0}, {0.5, 1074.0, std::numeric_limits<double>::denorm_min()},
        {nan, 1.0, nan},      {2.0, nan, nan},
    };
    for (const Case& c : cases) {
        const double got = PortablePow(c.base, c.power);
        if (std::isnan(c.result)) {
            EXPECT_TRUE(std::isnan(got)) << c.base << "^" << c.power << " gave " << got;
        } else {
            EXPECT_EQ(got, c.result) << c.base << "^" << c.power;
            EXPECT_EQ(std::signbit(got), std::signbit(c.result)) << c.base << "^" << c.power;
        }
    }
    // 2^-150 is the midpoint of 0 and the least float, and rounds to the even one: 0.
    EXPECT_EQ(std::bit_cast<uint32_t>(PortablePow(2.0f, -150.0f)), 0u);
    EXPECT_EQ(PortablePow(2.0f, -149.0f), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(PortablePow(0.25f, 75.0f), 0.0f);
}

// Sine and cosine of floats are the correctly rounded float for every argument, however large,
// of either sign, and sin keeps the sign of zero. These values are worked out to 400 bits.
TEST(PortableMath, SineAndCosineOfEdgeAndHugeFloatsAreCorrectlyRounded)
{
    struct Case {
        uint32_t x, sine, cosine;
    };
    const Case cases[] = {
        {0x00000000, 0x00000000, 0x3f800000},   // 0
        {0x80000000, 0x80000000, 0x3f800000},   // -0
        {0x00000001, 0x00000001, 0x3f800000},   // the least float
        {0x80000001, 0x80000001, 0x3f800000},
        {0x1e3ce508, 0x1e3ce508, 0x3f800000},   // 1e-20
        {0x497fffff, 0x3e8ab32c, 0x3f766d7a},   // 1048575.94, the last below the long reduction
        {0x49800000, 0x3ea93666, 0x3f719d6d},   // 2^20, the first it takes
        {0x49c96a80, 0xbf54b93a, 0xbf0e6ca2},   // 1.65e6
        {0x501502f9, 0xbef99a64, 0x3f5f84c5},   // 1e10
        {0xd01502f9, 0x3ef99a64, 0x3f5f84c5},   // -1e10
        {0x597fcb9e, 0xbf5d3218, 0x3f00dfb5},   // 4.5e15
        {0x5d5e0b6b, 0xbe5df089, 0x3f79ea33},   // 1e18
        {0x5f0ac723, 0x3f13fe39, 0x3f50e33e},   // 1e19
        {0x60ad78ec, 0x3f281569, 0x3f411723},   // 1e20
        {0xe0ad78ec, 0xbf281569, 0x3f411723},   // -1e20
        {0x7f7fffff, 0xbf0599b3, 0x3f5a5f96},   // the greatest float
        // Sines, then cosines, that lie within 2^-51 of their size of a midpoint of two floats,
        // near and far
        {0x3ef3830f, 0x3eea6f45, 0x3f63966a},   // 0.475609273
        {0x4371ade3, 0x3e62da56, 0xbf79a393},   // 241.679245
        {0x46199998, 0xbeb1fa5d, 0xbf70090b},   // 9830.39844
        {0xc967cb9b, 0xbec9df85, 0x3f6b42db},   // -949433.688
        {0xf9d1f6d3, 0x3f7a88ee, 0xbe527517},   // -1.36274529e35
        {0x3c107fe6, 0x3c107f6b, 0x3f7ffd74},   // 0.00881955586
        {0x424790ce, 0xbebb16d3, 0x3f6e4c01},   // 49.8914108
        {0x55e5235d, 0xbf7760f0, 0xbe83c11a},   // 3.14925059e13
        {0xe115cb11, 0x3e7cc1e1, 0x3f78142f},   // -1.72699834e20
    };
    for (const Case& c : cases) {
        const float x = FromBits(c.x);
        EXPECT_EQ(std::bit_cast<uint32_t>(PortableSin(x)), c.sine) << "sin " << x << " (" << std::hex << c.x << ")";
        EXPECT_EQ(std::bit_cast<uint32_t>(PortableCos(x)), c.cosine) << "cos " << x << " (" << std::hex << c.x << ")";
    }
    // In double, large arguments come within an ulp or two of the true value: sin 1e22 and
    // cos 1e300, worked out to 400 bits.
    EXPECT_NEAR(PortableSin(1e22), -0.85220084976718880177, 2e-16);
    EXPECT_NEAR(PortableCos(1e300), -0.57538611195754904669, 2e-16);
    EXPECT_NEAR(PortableSin(-1e300), 0.81788191211590859705, 2e-16);
}

// Over the whole float range, sampled densely in every binade of both signs: every sine and cosine
// is the correctly rounded float. The reference is glibc's double sin and cos (within an ulp of the
// true value) rounded to float, taken only where no float rounding boundary lies within 2^-51 of
// its size, so that it is provably the correctly rounded float.
TEST(PortableMath, SineAndCosineAreCorrectlyRoundedInEveryBinade)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "the reference is glibc's double sin and cos; the edge and huge floats' table checks this build";
#else
    uint32_t seed = 83;
    int failures = 0;
    auto check = [&](float x, float got, double reference, const char* name) {
        const float want = static_cast<float>(reference);
        const double margin = std::fabs(reference) * 0x1p-51;
        if (static_cast<float>(reference - margin) != want || static_cast<float>(reference + margin) != want) return;
        if (std::bit_cast<uint32_t>(got) == std::bit_cast<uint32_t>(want)) return;
        if (++failures <= 10)
            ADD_FAILURE() << name << " " << x << " (" << std::hex << std::bit_cast<uint32_t>(x) << ") gave "
                          << std::bit_cast<uint32_t>(got) << ", correctly rounded " << std::bit_cast<uint32_t>(want);
    };
    for (uint32_t sign = 0; sign < 2; ++sign) {
        for (uint32_t exponent = 0; exponent < 255; ++exponent) {
            for (int i = 0; i < 2048; ++i) {
                // The binade's first and last floats, then random ones.
                const uint32_t mantissa = i == 0 ? 0 : i == 1 ? 0x7fffff
                    : ((static_cast<uint32_t>(NextRandom(&seed)) << 15) | static_cast<uint32_t>(NextRandom(&seed))) & 0x7fffff;
                const float x = FromBits(sign << 31 | exponent << 23 | mantissa);
                check(x, PortableSin(x), std::sin(double{x}), "sin");
                check(x, PortableCos(x), std::cos(double{x}), "cos");
            }
        }
    }
    EXPECT_EQ(failures, 0);
#endif
}

// Double results at the ends of the range, in both builds, against the correctly rounded value
// worked out to 400 bits: pow within 2 ulps where power ln base lies near +-700 (results near the
// largest double, the least normal and among the subnormals, and beyond them), sin and cos within
// 3 at doubles nearest multiples of pi/2, where the reduction leaves a remainder just above a
// power of two, and far out.
TEST(PortableMath, DoubleResultsAtTheEndsOfTheRangeLieWithinTheirUlps)
{
    struct PowCase {
        double base, power, result;
    };
    const PowCase powCases[] = {
        {2.7838, 673.9, 0x1.4eefda9cbe858p+995},                                    // 4.38e299
        {1.0359504391328762, 19872.69430375117, 0x1.877db1488ae2ap+1012},          // 6.71e304
        {1.3411541746064686, 2389.8695546604895, 0x1.0912298f267c1p+1012},         // 4.54e304
        {1.4288758556707954, -1953.4325068228345, 0x1.294093c94459bp-1006},        // 1.69e-303
        {1.000004269634567, -160608529.88404092, 0x1.9ca872fd97f0cp-990},          // 1.54e-298
        {1.000000000000008, -8.753613234322523e+16, 0x1.6b08b67af52bbp-1010},      // 1.29e-304
        {10.0, 308.25, 0x1.fa788589d81d3p+1023},                                    // 1.78e308
        {1.7976931348623157e+308, 0.999, 0x1.f78d9576fb57dp+1022},                  // 8.84e307
        {10.0, -307.75, 0x0.cc9861e8f0829p-1022},                                   // 1.78e-308, subnormal
        {10.0, -320.5, 0x0.0000000000280p-1022},                                    // 3.16e-321
        {0.5, 1074.25, 0x0.0000000000001p-1022},                                    // 4.15e-324
        {2.718281828459045, -744.5, 0x0.0000000000001p-1022},                       // 4.65e-324
        {0.9999999999999999, 7e+18, 0.0},                                           // 3.06e-338
        {3.0, -0.5, 0x1.279a74590331cp-1},
        {0.1, 0.3, 0x1.009b9cf334253p-1},
    };
    for (const PowCase& c : powCases) {
        const double got = PortablePow(c.base, c.power);
        EXPECT_LE(UlpsApart(got, c.result), 2u) << c.base << "^" << c.power << " gave " << std::hexfloat << got
                                                << " for " << c.result;
    }
    struct SineCase {
        double x, sine, cosine;
    };
    const SineCase sineCases[] = {
        {413441.44719405076, 0x1.0000000000000p+0, -0x1.065d73720c4f9p-52},   // 263211 pi/2 + 2.3e-16
        {1.5707963267948966, 0x1.0000000000000p+0, 0x1.1a62633145c07p-54},
        {3.141592653589793, 0x1.1a62633145c07p-53, -0x1.0000000000000p+0},
        {10401.938540305191, -0x1.ffbddf850b756p-4, -0x1.fbfd027381bdep-1},   // remainder just above 1/8
        {53884.722334859165, 0x1.ff3d1809e72a8p-4, 0x1.fbff091d7360ep-1},
        {-490474.8073440747, -0x1.ffc47ab835db4p-5, -0x1.fefffb7f91e0ep-1},   // just above 1/16
        {1048576.0, 0x1.526ccb2fc8656p-2, 0x1.e33ada92fe2aep-1},               // the long reduction's first
        // the double nearest a multiple of pi/2 for its size
        {5.319372648326541e+255, 0x1.0000000000000p+0, -0x1.14ae72e6ba22fp-61},
        {1e+22, -0x1.b453ab76bf397p-1, 0x1.0be2cef01c8f4p-1},
        {1e+300, -0x1.a2c16b010e385p-1, -0x1.2699022adc4c1p-1},
    };
    for (const SineCase& c : sineCases) {
        EXPECT_LE(UlpsApart(PortableSin(c.x), c.sine), 3u) << "sin " << c.x;
        EXPECT_LE(UlpsApart(PortableCos(c.x), c.cosine), 3u) << "cos " << c.x;
    }
}

// Over samples of the whole double range, and densest where each function is hardest, every double
// result lies within its ulps of the true value: pow, exp and log within 2, sin and cos within 3.
// The reference is glibc's long double function, whose 64-bit results lie within a few 1e-19 of
// their size of the true value, a few thousandths of a double's ulp.
TEST(PortableMath, DoubleResultsLieWithinTheirUlpsOverTheRange)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "the reference is glibc's long double functions; the table of the range's ends checks this build";
#else
    uint32_t seed = 88;
    auto uniform = [&](double low, double high) {
        const double u = (NextRandom(&seed) * 32768.0 + NextRandom(&seed)) / (32768.0 * 32768.0);
        return low + (high - low) * u;
    };
    auto coin = [&] { return NextRandom(&seed) % 2 == 0; };
    // The distance from a long double reference in ulps of the double nearest it.
    auto ulps = [](double got, long double reference) {
        int exponent = 0;
        std::frexp(reference, &exponent);
        const long double ulp = std::ldexp(1.0L, std::max(exponent - 53, -1074));
        return static_cast<double>(std::fabs(static_cast<long double>(got) - reference) / ulp);
    };
    int failures = 0;
    auto check = [&](const char* name, double x, double y, double got, long double reference, double limit) {
        if (ulps(got, reference) <= limit) return;
        if (++failures <= 10)
            ADD_FAILURE() << name << " of " << x << ", " << y << " gave " << got << ", " << ulps(got, reference)
                          << " ulps from " << static_cast<double>(reference);
    };

    // pow: power ln base (the logarithm of the result) drawn from each band, base from all doubles
    // or near 1 (so that the power is huge).
    struct Band {
        double low, high;
    };
    const double lnMax = 709.782712893384, lnLeast = -745.1332191019412;
    for (const Band band : {Band{600.0, 708.0}, Band{-708.0, -600.0}, Band{700.0, lnMax}, Band{-708.4, -700.0},
                            Band{lnLeast, -708.4}, Band{lnLeast, lnMax}}) {
        for (int i = 0; i < 6000; ++i) {
            const double logResult = uniform(band.low, band.high);
            const double base = i % 3 == 0 ? uniform(1.0001, 10.0)
                              : i % 3 == 1 ? 1.0 + uniform(-1e-3, 1e-3) * std::pow(10.0, -uniform(0.0, 12.0))
                                           : std::exp(uniform(-744.0, 709.0));
            const double power = logResult / std::log(base);
            const long double reference = std::pow(static_cast<long double>(base), static_cast<long double>(power));
            if (!std::isfinite(power) || !(reference < std::numeric_limits<double>::max())) continue;
            check("pow", base, power, PortablePow(base, power), reference, 2.0);
        }
    }
    for (int i = 0; i < 20000; ++i) {
        const double x = uniform(lnLeast, lnMax);
        check("exp", x, 0.0, PortableExp(x), std::exp(static_cast<long double>(x)), 2.0);
        const double p = std::ldexp(uniform(1.0, 2.0), static_cast<int>(uniform(-1074.0, 1024.0)));
        check("log", p, 0.0, PortableLog(p), std::log(static_cast<long double>(p)), 2.0);
    }

    // sin and cos: the doubles nearest multiples of pi/2 and their neighbours; doubles whose
    // remainder lies just above a power of two (the remainder's rounding then weighs twice in
    // the result's ulps); all sizes up to the long reduction, and beyond it to the greatest double.
    const long double halfPi = 1.570796326794896619231321691639751442L;
    auto checkSine = [&](double x) {
        check("sin", x, 0.0, PortableSin(x), std::sin(static_cast<long double>(x)), 3.0);
        check("cos", x, 0.0, PortableCos(x), std::cos(static_cast<long double>(x)), 3.0);
    };
    for (int i = 0; i < 8000; ++i) {
        const double k = std::floor(uniform(1.0, 667544.0));
        const double nearest = static_cast<double>(k * halfPi) * (coin() ? 1.0 : -1.0);
        for (const double x : {nearest, std::nextafter(nearest, 0.0), std::nextafter(nearest, 2.0 * nearest)})
            checkSine(x);
        const double power = std::ldexp(1.0, -static_cast<int>(uniform(1.0, 8.0)));
        checkSine(static_cast<double>(k * halfPi + (coin() ? 1.0 : -1.0) * power * uniform(1.0, 1.05)));
        checkSine(std::ldexp(uniform(1.0, 2.0), static_cast<int>(uniform(-30.0, 20.0))) * (coin() ? 1.0 : -1.0));
        checkSine(std::ldexp(uniform(1.0, 2.0), static_cast<int>(uniform(20.0, 1024.0))) * (coin() ? 1.0 : -1.0));
    }
    EXPECT_EQ(failures, 0);
#endif
}
