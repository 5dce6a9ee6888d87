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
    EXPECT_EQ(PortablePow(0.0, 2.0), 0.0);
    EXPECT_EQ(PortablePow(-2.0, 0.0), 1.0);
    EXPECT_TRUE(std::isnan(PortablePow(-2.0, 2.0)));
    EXPECT_EQ(PortableSin(0.0), 0.0);
    EXPECT_EQ(PortableCos(0.0), 1.0);
    EXPECT_TRUE(std::isnan(PortableSin(inf)));
    EXPECT_TRUE(std::isnan(PortableCos(std::nan(""))));
}
