/*
 * Checks the vector, matrix, box, quaternion and angle arithmetic, the random generators, the
 * lookup tables and the table of sphere directions against values worked out by hand or by a
 * second formula. Matrix34 acts on row vectors with its translation kept apart, Matrix44 on column
 * vectors with the translation in the last column; the helpers at the top apply both longhand, so
 * the matrix tests can compare moved points instead of trusting the library with itself. Two kinds
 * of state are shared by the whole program: the generator behind Random, which is seeded before
 * use, and the byte tables, which InitByteTables fills before they are read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/GMath.h"
#include "core/GMathUtil.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The conventions written out longhand, independently of the library, so a
// swapped row/column order in the library shows up as a mismatch here.
GVector ApplyRowVector(const Matrix34& m, const GVector& p) {
    // Elements are stored row by row, so for a row vector the x component runs down the first
    // column, 0, 3, 6. Row 0 is therefore where the x axis goes.
    const float* r = m.R.m;
    return GVector{p.x * r[0] + p.y * r[3] + p.z * r[6] + m.t.x,
                   p.x * r[1] + p.y * r[4] + p.z * r[7] + m.t.y,
                   p.x * r[2] + p.y * r[5] + p.z * r[8] + m.t.z};
}

GVector ApplyColumnVector(const Matrix44& m, const GVector& p) {
    // Here a row of the matrix meets the point, and elements 3, 7 and 11 add the translation. The
    // last row is not used, so the result is right only for matrices whose last row is 0, 0, 0, 1.
    const float* e = m.m;
    return GVector{e[0] * p.x + e[1] * p.y + e[2] * p.z + e[3],
                   e[4] * p.x + e[5] * p.y + e[6] * p.z + e[7],
                   e[8] * p.x + e[9] * p.y + e[10] * p.z + e[11]};
}

// A tolerance of 0 asks for equal values, which the tests use where the arithmetic is exact in
// float.
void ExpectVecNear(const GVector& a, const GVector& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

Matrix33 RotationZ(float radians) {
    // Row vectors: the x axis turns towards y.
    const float c = std::cos(radians), s = std::sin(radians);
    return Matrix33{{c, s, 0, -s, c, 0, 0, 0, 1}};
}

// Two general transforms: rotation and scale in every element and a
// translation, so no element of a wrong formula cancels out.
Matrix34 SampleA() {
    return Matrix34{Matrix33{{0.8f, 0.6f, 0.1f, -0.6f, 0.8f, 0.3f, 0.2f, -0.1f, 1.5f}},
                    GVector{1.0f, -2.0f, 3.0f}};
}
Matrix34 SampleB() {
    return Matrix34{Matrix33{{1.2f, -0.4f, 0.5f, 0.3f, 0.9f, -0.7f, -0.2f, 0.6f, 1.1f}},
                    GVector{-4.0f, 0.5f, 2.0f}};
}

}  // namespace

// The length of (3, 0, 4) is sqrt(9 + 16) = 5. A zero vector has no direction: it must return 0
// and stay zero, since dividing by its length would fill it with NaN.
TEST(Vector, NormalizeReturnsLengthAndLeavesZeroAlone) {
    GVector v{3, 0, 4};
    EXPECT_FLOAT_EQ(v.Normalize(), 5.0f);
    ExpectVecNear(v, GVector{0.6f, 0.0f, 0.8f}, 1e-6f);

    GVector z{0, 0, 0};
    EXPECT_EQ(z.Normalize(), 0.0f);
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 0.0f);
}

// With a divisor of 0 the target keeps its own old value; it does not take the undivided source,
// which is why the two vectors differ here.
TEST(Vector, DivByZeroKeepsTheTarget) {
    GVector v{7, 8, 9};
    v.Div(GVector{1, 2, 3}, 0.0f);
    ExpectVecNear(v, GVector{7, 8, 9}, 0.0f);
    v.Div(GVector{1, 2, 4}, 2.0f);
    ExpectVecNear(v, GVector{0.5f, 1.0f, 2.0f}, 0.0f);
}

TEST(Vector, AddInPlaceUpdatesThisAndOut) {
    GVector v{1, 2, 3};
    GVector out{0, 0, 0};
    GVector& r = v.AddInPlace(out, GVector{10, 20, 30});
    EXPECT_EQ(&r, &out);
    ExpectVecNear(v, GVector{11, 22, 33}, 0.0f);
    ExpectVecNear(out, GVector{11, 22, 33}, 0.0f);
}

// Each component is start + t * (end - start): 0 + 0.25 * 4 = 1, 10 + 0.25 * -8 = 8, -4 + 0.25 * 8
// = -2. The start is also the target, so a component must be read before it is written.
TEST(Vector, LerpMayAliasItsArguments) {
    GVector v{0, 10, -4};
    v.Lerp(0.25f, v, GVector{4, 2, 4});
    ExpectVecNear(v, GVector{1.0f, 8.0f, -2.0f});
}

// Of 0xFF8000 the high byte 255 gives x = 1, the middle byte 128 gives y = 128 / 255 and the low
// byte gives z = 0.
TEST(Vector, SetRGBReadsRedFromTheHighByte) {
    GVector c;
    c.SetRGB(0xFF8000);
    EXPECT_NEAR(c.x, 1.0f, 1e-6f);
    EXPECT_NEAR(c.y, 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(c.z, 0.0f);
}

TEST(Matrix33, MultiplyIsRowByColumnWithAOnTheLeft) {
    const Matrix33 a{{1, 2, 3, 4, 5, 6, 7, 8, 10}};
    const Matrix33 b{{2, 0, 1, 1, 3, 0, 0, 1, 4}};
    Matrix33 p;
    // Element 8, for instance, is the last row of a times the last column of b: 7 * 1 + 8 * 0 + 10
    // * 4 = 47. With the operands exchanged it would be 4 * 10 + 1 * 8 + 0 = 48.
    p.Multiply(a, b);
    // Worked out by hand.
    const float expected[9] = {4, 9, 13, 13, 21, 28, 22, 34, 47};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(p.m[i], expected[i]) << "element " << i;

    // Operands are copies, so the target may be an operand.
    Matrix33 c = a;
    c.Multiply(c, b);
    EXPECT_EQ(std::memcmp(c.m, p.m, sizeof p.m), 0);
}

TEST(Matrix33, TransposeSwapsAcrossTheDiagonal) {
    Matrix33 a{{0, 1, 2, 3, 4, 5, 6, 7, 8}};
    a.Transpose();
    const float expected[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a.m[i], expected[i]);
}

TEST(Matrix33, AddAssignAndScaled) {
    Matrix33 a{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    a.AddAssign(Matrix33::Scaled(2.0f, a));
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(a.m[i], 3.0f * static_cast<float>(i + 1));
}

TEST(Matrix33, InvertGivesInverseAndDeterminant) {
    // Determinant 2, no zero element and no zero cofactor, so any
    // misplaced index shows.
    const Matrix33 a{{4, -1, -1, 2, -3, 1, 4, 2, -3}};
    Matrix33 inv;
    // Along the first row: 4 * (9 - 2) + 1 * (-6 - 4) - 1 * (4 + 12) = 28 - 10 - 16 = 2. The first
    // cofactor is 7, so the first element of the inverse is 7 / 2 = 3.5.
    EXPECT_FLOAT_EQ(inv.Invert(a), 2.0f);
    // Adjugate over the determinant, worked out by hand.
    const float expected[9] = {3.5f, -2.5f, -2, 5, -4, -3, 8, -6, -5};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(inv.m[i], expected[i], 1e-5f) << "element " << i;

    Matrix33 same = a;
    // Source and target are one matrix here; writing an element before all cofactors are taken
    // would spoil the later ones, and the bytes would differ from those of inv.
    EXPECT_FLOAT_EQ(same.Invert(same), 2.0f);
    EXPECT_EQ(std::memcmp(same.m, inv.m, sizeof inv.m), 0);
}

TEST(Matrix33, InvertOfNearlySingularGivesZeros) {
    // Determinant exactly 0.00001: not above the threshold.
    Matrix33 inv{{9, 9, 9, 9, 9, 9, 9, 9, 9}};
    // The nines put in before show that a refused inversion really writes zeros and does not just
    // leave the target alone. A caller can tell it by the returned 0.
    EXPECT_EQ(inv.Invert(Matrix33{{0.00001f, 0, 0, 0, 1, 0, 0, 0, 1}}), 0.0f);
    for (float e : inv.m) EXPECT_EQ(e, 0.0f);
    // Slightly above it inverts.
    EXPECT_GT(inv.Invert(Matrix33{{0.00002f, 0, 0, 0, 1, 0, 0, 0, 1}}), 0.0f);
    EXPECT_NEAR(inv.m[0], 50000.0f, 1.0f);
}

TEST(Matrix34, ComposeAppliesSecondArgumentFirst) {
    Matrix34 translate;
    translate.R.SetIdentity();
    translate.t.Set(1, 0, 0);
    Matrix34 rotate{RotationZ(kPi / 2), GVector{0, 0, 0}};

    Matrix34 c;
    // The order shows in the result: moving first would take (1, 0, 0) to (2, 0, 0) and then turn
    // it to (0, 2, 0) instead of (1, 1, 0).
    c.Compose(translate, rotate);
    // Rotated first, (1,0,0) -> (0,1,0), then moved by +x.
    ExpectVecNear(ApplyRowVector(c, GVector{1, 0, 0}), GVector{1, 1, 0});
}

TEST(Matrix34, ComposeMatchesApplyingBothInTurn) {
    const Matrix34 a = SampleA(), b = SampleB();
    Matrix34 c;
    c.Compose(a, b);
    for (const GVector& p : {GVector{1, 0, 0}, GVector{0, 1, 0}, GVector{-2, 5, 0.5f}})
        ExpectVecNear(ApplyRowVector(c, p), ApplyRowVector(a, ApplyRowVector(b, p)), 1e-4f);

    Matrix34 aliased = a;
    aliased.Compose(aliased, b);
    EXPECT_EQ(std::memcmp(&aliased, &c, sizeof c), 0);
}

// Replays depend on every world matrix coming out bit for bit as the plain float sums give it,
// each taken left to right: x Ra0 + y Ra1 + z Ra2 (+ ta for the translation).
TEST(Matrix34, ComposeGivesThePlainSumsBitForBit) {
    // In the third pair the first sum starts at about 9e6, where neighbouring floats are 1 apart,
    // so the -0.39 added last is rounded away; grouped otherwise, such sums can end in other bits.
    // The fourth pair brings in negative zeros and very large and very small factors.
    const Matrix34 cases[][2] = {
        {SampleA(), SampleB()},
        {SampleB(), SampleA()},
        // Terms of very different size, where the order of the sums shows in the last bits.
        {Matrix34{Matrix33{{1e7f, 0.1f, -3.3f, 1e-7f, 7.77f, 1e6f, -0.3f, 2.2f, 1e-3f}}, GVector{1e5f, -0.7f, 3e-4f}},
         Matrix34{Matrix33{{0.9f, -1e-5f, 1.3f, 4e4f, 0.333f, -7e-6f, 0.1f, 9e5f, -0.6f}}, GVector{-2.5f, 1e6f, 0.01f}}},
        {Matrix34{Matrix33{{-0.0f, 1.0f, 0.0f, 0.0f, -0.0f, 1.0f, 1.0f, 0.0f, -0.0f}}, GVector{-0.0f, 0.0f, 5.0f}},
         Matrix34{Matrix33{{3.0f, 1e-30f, -2.0f, 1e30f, 0.5f, 0.25f, -1e-38f, 7.0f, 0.125f}}, GVector{1.0f, -0.0f, 2.0f}}},
    };
    for (const auto& c : cases) {
        const Matrix34& a = c[0];
        const Matrix34& b = c[1];
        float expected[12];
        const float* ra = a.R.m;
        const float* rb = b.R.m;
        // Row i of b meets column j of a, because b is applied first and the vectors are rows. The
        // nine rotation elements come first in the array, the translation in places 9 to 11.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                expected[3 * i + j] = rb[3 * i] * ra[j] + rb[3 * i + 1] * ra[3 + j] + rb[3 * i + 2] * ra[6 + j];
        const float at[3] = {a.t.x, a.t.y, a.t.z};
        for (int j = 0; j < 3; ++j)
            expected[9 + j] = b.t.x * ra[j] + b.t.y * ra[3 + j] + b.t.z * ra[6 + j] + at[j];
        Matrix34 m;
        m.Compose(a, b);
        const float got[12] = {m.R.m[0], m.R.m[1], m.R.m[2], m.R.m[3], m.R.m[4], m.R.m[5],
                               m.R.m[6], m.R.m[7], m.R.m[8], m.t.x,    m.t.y,    m.t.z};
        // Compares the bytes and not the values: -0 and +0 are equal as floats but have different
        // bits.
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(std::memcmp(&got[k], &expected[k], sizeof(float)), 0)
                << "element " << k << ": " << got[k] << " against " << expected[k];
    }
}

TEST(Matrix34, InvertUndoesTheTransform) {
    const Matrix34 a = SampleA();
    Matrix34 inv;
    const float det = inv.Invert(a);
    // The returned value is the determinant of the rotation part alone: 0.984 + 0.576 - 0.01 =
    // 1.55. The translation has no share in it.
    EXPECT_NEAR(det, 0.8f * (0.8f * 1.5f + 0.3f * 0.1f) - 0.6f * (-0.6f * 1.5f - 0.3f * 0.2f) +
                         0.1f * (0.6f * 0.1f - 0.8f * 0.2f),
                1e-5f);
    for (const GVector& p : {GVector{0, 0, 0}, GVector{3, -1, 2}})
        ExpectVecNear(ApplyRowVector(inv, ApplyRowVector(a, p)), p, 1e-4f);

    Matrix34 both;
    // The inverse applied after the transform must give the identity; the diagonal of a 3 x 3
    // matrix lies at 0, 4 and 8, the multiples of 4.
    both.Compose(inv, a);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(both.R.m[i], (i % 4 == 0) ? 1.0f : 0.0f, 1e-5f);
    ExpectVecNear(both.t, GVector{0, 0, 0}, 1e-5f);
}

TEST(Matrix34, InvertOfSingularRotationGivesZeros) {
    Matrix34 flat{Matrix33{{1, 0, 0, 0, 1, 0, 0, 0, 0}}, GVector{1, 2, 3}};
    // Filled with other numbers first, so that the zeros below must have been written. The
    // translation is cleared too, not only the rotation.
    Matrix34 inv = SampleB();
    EXPECT_EQ(inv.Invert(flat), 0.0f);
    for (float e : inv.R.m) EXPECT_EQ(e, 0.0f);
    ExpectVecNear(inv.t, GVector{0, 0, 0}, 0.0f);
}

// Going from row vectors to column vectors turns the rotation over its diagonal: R element 3, a 4,
// lands in place 1. The translation goes to places 3, 7 and 11.
TEST(Matrix44, FromMatrix34TransposesRotationAndMovesTranslationToLastColumn) {
    Matrix34 a{Matrix33{{1, 2, 3, 4, 5, 6, 7, 8, 9}}, GVector{10, 11, 12}};
    Matrix44 m;
    m.FromMatrix34(a);
    const float expected[16] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], expected[i]) << "element " << i;

    // Same point either way.
    const Matrix34 s = SampleA();
    m.FromMatrix34(s);
    const GVector p{2, -3, 0.5f};
    ExpectVecNear(ApplyColumnVector(m, p), ApplyRowVector(s, p), 1e-5f);
}

TEST(Matrix44, ProductOfConvertedMatchesConvertedCompose) {
    const Matrix34 a = SampleA(), b = SampleB();
    Matrix34 c;
    c.Compose(a, b);
    Matrix44 ma, mb, mc, prod;
    ma.FromMatrix34(a);
    mb.FromMatrix34(b);
    mc.FromMatrix34(c);
    // Both kinds apply the right-hand operand first, so the order of a and b stays the same after
    // the conversion, although the rotations are transposed.
    prod.Multiply(ma, mb);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(prod.m[i], mc.m[i], 1e-5f) << "element " << i;
}

TEST(Matrix44, SetTranslationTouchesOnlyTheLastColumn) {
    Matrix44 m;
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i);
    m.SetTranslation(-1, -2, -3);
    for (int i = 0; i < 16; ++i) {
        const float want = i == 3 ? -1.0f : i == 7 ? -2.0f : i == 11 ? -3.0f : static_cast<float>(i);
        EXPECT_EQ(m.m[i], want);
    }
}

TEST(Matrix44, InvertWithRowExchangesGivesInverseAndSignedDeterminant) {
    // Both of the first two columns need a row exchange (pivots in rows 1
    // and 2); each exchange flips the sign, so the two cancel:
    // det = 2 * 3 * 4 * 5 = 120. The entry at (2, 3) must be eliminated.
    const Matrix44 a{{0, 0, 2, 0, 3, 0, 0, 0, 0, 4, 0, 1, 0, 0, 0, 5}};
    Matrix44 inv;
    EXPECT_NEAR(inv.Invert(a), 120.0f, 1e-3f);
    Matrix44 prod;
    prod.Multiply(a, inv);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(prod.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << "element " << i;

    const Matrix44 swapped{{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    // One exchange of rows brings this matrix to the identity, so its determinant is -1; a sign
    // that was not flipped would show here, while in the matrix above two flips cancel.
    EXPECT_FLOAT_EQ(inv.Invert(swapped), -1.0f);

    Matrix44 general;
    general.FromMatrix34(SampleA());
    Matrix44 same = general;
    same.Invert(same);
    prod.Multiply(general, same);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(prod.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f);
}

// The first column holds no pivot in any row, so elimination cannot start. The sevens put in
// before show that the zeros are written by the failed call.
TEST(Matrix44, InvertWithZeroColumnFailsToZeros) {
    const Matrix44 a{{0, 1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 0, 0, 1}};
    Matrix44 inv;
    for (float& e : inv.m) e = 7.0f;
    EXPECT_EQ(inv.Invert(a), 0.0f);
    for (float e : inv.m) EXPECT_EQ(e, 0.0f);
}

TEST(Box3, EmptyBoxGrowsToExactlyThePoints) {
    Box3 b;
    // An empty box is inside out, its minimum above its maximum, so the first Extend replaces both
    // corners without a special case. This holds for coordinates between -1e11 and 1e11.
    b.SetEmpty();
    EXPECT_EQ(b.minimum.x, 1e11f);
    EXPECT_EQ(b.maximum.z, -1e11f);

    b.Extend(1, -2, 3);
    ExpectVecNear(b.minimum, GVector{1, -2, 3}, 0.0f);
    ExpectVecNear(b.maximum, GVector{1, -2, 3}, 0.0f);

    b.Extend(-1, 4, 3.5f);
    ExpectVecNear(b.minimum, GVector{-1, -2, 3}, 0.0f);
    ExpectVecNear(b.maximum, GVector{1, 4, 3.5f}, 0.0f);

    GVector size, centre;
    b.Size(size);
    b.Center(centre);
    ExpectVecNear(size, GVector{2, 6, 0.5f}, 0.0f);
    ExpectVecNear(centre, GVector{0, 1, 3.25f}, 0.0f);
}

// In the centre-half form minimum holds the centre and maximum the half size: for x from -1 to 3
// that is 1 and 2, and back 1 - 2 = -1 and 1 + 2 = 3. Done in place, both numbers must be read
// before either is written.
TEST(Box3, CentreHalfFormRoundTrips) {
    const Box3 b{GVector{-1, 2, 10}, GVector{3, 8, 11}};
    Box3 ch;
    ch.ToCenterHalf(b);
    ExpectVecNear(ch.minimum, GVector{1, 5, 10.5f}, 0.0f);
    ExpectVecNear(ch.maximum, GVector{2, 3, 0.5f}, 0.0f);
    ch.FromCenterHalf(ch);  // aliasing allowed
    ExpectVecNear(ch.minimum, b.minimum, 0.0f);
    ExpectVecNear(ch.maximum, b.maximum, 0.0f);
}

TEST(Quat, QuarterTurnAboutZCarriesXOntoY) {
    // A turn by 90 degrees takes the sine and cosine of 45 degrees, both sqrt(0.5), for z and w; w
    // is the last component.
    const float h = std::sqrt(0.5f);
    Matrix33 r;
    Quat{0, 0, h, h}.ToMatrix(r);
    Matrix34 m{r, GVector{0, 0, 0}};
    ExpectVecNear(ApplyRowVector(m, GVector{1, 0, 0}), GVector{0, 1, 0}, 1e-6f);
    ExpectVecNear(ApplyRowVector(m, GVector{0, 1, 0}), GVector{-1, 0, 0}, 1e-6f);
}

TEST(Quat, MatrixRoundTripRecoversTheQuaternion) {
    // One case per dominant component, plus a general one and a negative w.
    const Quat cases[] = {{0.1f, 0.2f, 0.3f, 0.9f},  {0.9f, -0.2f, 0.3f, 0.1f},
                          {0.2f, 0.95f, -0.1f, 0.2f}, {-0.1f, 0.3f, 0.9f, 0.2f},
                          {0.5f, 0.5f, 0.5f, 0.5f},   {0.3f, -0.4f, 0.2f, -0.8f}};
    for (Quat q : cases) {
        const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // The cases are written with rounded numbers and are not all of unit length, as a rotation
        // needs: the first has a squared length of 0.95. FromMatrix gives a unit quaternion back,
        // so the comparison must start from one.
        q = Quat{q.x / n, q.y / n, q.z / n, q.w / n};
        Matrix33 r;
        q.ToMatrix(r);
        Quat back;
        back.FromMatrix(r);
        // q and -q are the same rotation.
        const float sign = (back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * back.x, q.x, 1e-5f);
        EXPECT_NEAR(sign * back.y, q.y, 1e-5f);
        EXPECT_NEAR(sign * back.z, q.z, 1e-5f);
        EXPECT_NEAR(sign * back.w, q.w, 1e-5f);
    }
}

// A full turn has 65536 units, so one unit is pi / 32768 and a quarter turn is 16384. The last
// unit, 65535, lies just below a whole turn and must not be rounded to 0.
TEST(Angle, BinaryAngleConversions) {
    struct Case {
        GAngle units;
        float radians;
    };
    const Case cases[] = {{0, 0.0f}, {1, kPi / 32768}, {16384, kPi / 2}, {32768, kPi},
                          {49152, 1.5f * kPi}, {65535, 2 * kPi - kPi / 32768}};
    for (const Case& c : cases) {
        EXPECT_NEAR(AngleToRadians(c.units), c.radians, 1e-6f) << c.units;
        EXPECT_EQ(RadiansToAngle(c.radians), c.units) << c.units;
    }
    // Every angle survives the trip through radians.
    for (uint32_t u = 0; u < 65536; ++u)
        ASSERT_EQ(RadiansToAngle(AngleToRadians(static_cast<GAngle>(u))), u);
    // Wrap-around: whole turns vanish, negative angles count down from 65536.
    EXPECT_EQ(RadiansToAngle(2 * kPi), 0);
    // A quarter turn backwards is -16384, or 65536 - 16384 = 49152. Two and a half pi is 81920
    // units, and 81920 - 65536 = 16384. NaN, which has no angle, is expected to give 0.
    EXPECT_EQ(RadiansToAngle(-kPi / 2), 49152);
    EXPECT_EQ(RadiansToAngle(5 * kPi / 2), 16384);
    EXPECT_EQ(RadiansToAngle(NAN), 0);
    // Unsigned 16-bit arithmetic wraps by itself.
    EXPECT_EQ(static_cast<GAngle>(GAngle{65000} + GAngle{1000}), 464);
}

// x1 and y1 lie one past the last column and row, so the sizes are plain differences: 30 - 10 = 20
// and 25 - 20 = 5. A cleared rectangle is thus empty.
TEST(Rect, WidthAndHeightExcludeTheFarEdge) {
    GRect r;
    r.Set(10, 20, 30, 25);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 5);
    GRect c;
    c.Copy(r);
    EXPECT_EQ(c.x1, 30);
    c.Clear();
    EXPECT_EQ(c.Width(), 0);
    EXPECT_EQ(c.x0 | c.y0 | c.x1 | c.y1, 0);
}

TEST(Color24, StoresBlueGreenRed) {
    GColor24 c;
    c.Set(255, 0, 0);
    unsigned char bytes[3];
    std::memcpy(bytes, &c, 3);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 255);
    c.Set(1, 2, 3);
    std::memcpy(bytes, &c, 3);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 1);
}

// ---------------------------------------------------------------- utilities

TEST(Random, PerObjectStepFromSeedZero) {
    uint32_t seed = 0;
    // From 0 the step leaves only the added constant, 2531011, as the new seed. The result is
    // taken from bit 16 up: 2531011 / 65536 = 38, without the remainder.
    EXPECT_EQ(NextRandom(&seed), 38);
    EXPECT_EQ(seed, 2531011u);
}

TEST(Random, MatchesTheFormulaInWideArithmetic) {
    uint32_t seed = 9431459;
    uint64_t ref = 9431459;
    for (int i = 0; i < 1000; ++i) {
        // The product stays below 2^50, so nothing is lost in 64 bits and the remainder is exact;
        // the 32-bit seed gets the same by wrapping. The mask keeps 15 bits, so results lie from 0
        // to 32767.
        ref = (ref * 214013 + 2531011) % 4294967296ULL;
        ASSERT_EQ(NextRandom(&seed), static_cast<int>((ref >> 16) & 0x7FFF)) << "step " << i;
        ASSERT_EQ(seed, ref);
    }
}

TEST(Random, ProgramWideGeneratorKnownSequences) {
    // Checked separately against the formula.
    SeedRandom(1);
    const int fromOne[] = {41, 18467, 6334, 26500, 19169};
    for (int v : fromOne) EXPECT_EQ(Random(), v);

    SeedRandom(0x3A);
    EXPECT_EQ(Random(), 228);
    uint32_t own = 0x3A;
    NextRandom(&own);  // a private seed leaves the shared stream alone
    NextRandom(&own);
    EXPECT_EQ(Random(), 8535);
    EXPECT_EQ(Random(), 8784);
}

TEST(ByteTables, ClampAndRealTables) {
    // The tables must be filled before the first read. g_ByteClamp takes negative indices too; the
    // checks span -256 to 767, so sums and differences of bytes within that range can be clamped
    // by a lookup.
    InitByteTables();
    EXPECT_EQ(g_ByteClamp[-256], 0);
    EXPECT_EQ(g_ByteClamp[-1], 0);
    EXPECT_EQ(g_ByteClamp[0], 0);
    EXPECT_EQ(g_ByteClamp[128], 128);
    EXPECT_EQ(g_ByteClamp[255], 255);
    EXPECT_EQ(g_ByteClamp[256], 255);
    EXPECT_EQ(g_ByteClamp[767], 255);

    EXPECT_EQ(g_ByteToReal[0], 0.0f);
    EXPECT_EQ(g_ByteToReal[255], 1.0f);
    EXPECT_NEAR(g_ByteToReal[51], 0.2f, 1e-6f);
    for (int i = 1; i < 256; ++i) ASSERT_GT(g_ByteToReal[i], g_ByteToReal[i - 1]);
}

// With the bounds the wrong way round, 5 between 10 and 2, the low bound wins and gives 10;
// testing the high one first would give 2. NaN compares false with everything, yet the low bound
// is expected for it and not NaN.
TEST(Clamp, LowBoundIsTestedFirst) {
    struct Case {
        int v, lo, hi, want;
    };
    const Case cases[] = {{5, 10, 2, 10}, {-3, 0, 9, 0}, {12, 0, 9, 9}, {4, 0, 9, 4}, {9, 0, 9, 9}};
    for (const Case& c : cases) EXPECT_EQ(ClampInt(c.v, c.lo, c.hi), c.want);

    EXPECT_EQ(Clamp(5.0f, 10.0f, 2.0f), 10.0f);
    EXPECT_EQ(Clamp(1.5f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Clamp(-0.5f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(Clamp(0.25f, 0.0f, 1.0f), 0.25f);
    EXPECT_EQ(Clamp(NAN, -1.0f, 1.0f), -1.0f);
}

TEST(Interpolation, CatmullRomPassesThroughInnerPointsAndFollowsAQuadratic) {
    // The curve runs from the second value at t = 0 to the third at t = 1; the outer two only
    // shape it. On the squares, t = 0.5 gives 1.5 * 1.5 = 2.25 and t = 0.25 gives 1.25 * 1.25 =
    // 1.5625.
    EXPECT_FLOAT_EQ(CatmullRom(0.0f, 7, 2, 5, -3), 2.0f);
    EXPECT_FLOAT_EQ(CatmullRom(1.0f, 7, 2, 5, -3), 5.0f);
    // Samples of (i)^2 at i = 0..3: the spline between 1 and 4 is (1 + t)^2.
    EXPECT_FLOAT_EQ(CatmullRom(0.5f, 0, 1, 4, 9), 2.25f);
    EXPECT_FLOAT_EQ(CatmullRom(0.25f, 0, 1, 4, 9), 1.5625f);
}

TEST(Interpolation, LerpPoint2MayWriteOverItsInput) {
    float a[2] = {0.0f, 10.0f};
    const float b[2] = {4.0f, 2.0f};
    LerpPoint2(a, 0.25f, a, b);
    EXPECT_FLOAT_EQ(a[0], 1.0f);
    EXPECT_FLOAT_EQ(a[1], 8.0f);
}

// ------------------------------------------------------- sphere directions

TEST(SphereDirections, LevelZeroIsTheIcosahedron) {
    std::vector<GVector> t(12);
    BuildSphereDirections(t.data(), 0);
    // The poles take places 0 and 11, the first and last of the twelve vertices. The first vertex
    // of the upper ring has z = sqrt(0.2), about 0.447, which is also the dot product of two
    // neighbours, tested below.
    ExpectVecNear(t[0], GVector{0, 0, 1}, 1e-6f);
    ExpectVecNear(t[11], GVector{0, 0, -1}, 1e-6f);
    ExpectVecNear(t[1], GVector{2 * std::sqrt(0.2f), 0, std::sqrt(0.2f)}, 1e-6f);
    // Every vertex has exactly five neighbours at the edge angle (63.43 deg).
    const float edgeDot = std::sqrt(0.2f);
    for (int i = 0; i < 12; ++i) {
        int neighbours = 0;
        for (int j = 0; j < 12; ++j) {
            const float d = t[i].x * t[j].x + t[i].y * t[j].y + t[i].z * t[j].z;
            if (i != j && std::fabs(d - edgeDot) < 1e-5f) ++neighbours;
        }
        EXPECT_EQ(neighbours, 5) << "vertex " << i;
    }
}

TEST(SphereDirections, LevelOneStartsEdgesAtTheMidpointOfTopAndFirstVertex) {
    std::vector<GVector> t(42);
    BuildSphereDirections(t.data(), 1);
    GVector mid;
    // The sum of two unit vectors points to the middle of the arc between them, so normalizing it
    // gives the midpoint. At level 1 an edge has one point, and edge 0 follows directly after the
    // 12 vertices.
    mid.Add(t[0], t[1]);
    mid.Normalize();
    ExpectVecNear(t[12], mid, 1e-6f);
}

TEST(SphereDirections, LevelOneEdgePointsJoinTheListedVertices) {
    std::vector<GVector> t(42);
    BuildSphereDirections(t.data(), 1);
    // Edge index and its two vertices: top fan, upper ring, the two zigzag
    // bands between the rings, lower ring, bottom fan.
    const int edges[][3] = {{0, 0, 1},   {4, 0, 5},   {5, 1, 2},   {9, 5, 1},
                            {10, 1, 6},  {14, 5, 10}, {15, 1, 10}, {16, 2, 6},
                            {20, 6, 7},  {24, 10, 6}, {25, 11, 6}, {29, 11, 10}};
    for (const auto& e : edges) {
        GVector mid;
        mid.Add(t[e[1]], t[e[2]]);
        mid.Normalize();
        ExpectVecNear(t[12 + e[0]], mid, 1e-6f);
    }
}

TEST(SphereDirections, FacePointsComeFaceByFaceAndRowByRow) {
    // Level 3: three inner points per face (rows of one and two points),
    // faces after the 12 vertices and 30 x 3 edge points. For the first
    // face of each group of five: its vertices, and the vertex the second
    // row starts next to and ends next to.
    std::vector<GVector> t(162);
    BuildSphereDirections(t.data(), 3);
    struct Face {
        int first, v0, v1, v2, start, end;
    };
    // The first face starts at 12 + 30 * 3 = 102, and five faces of three points put the groups 15
    // apart; the last ends at 147 + 15 = 162, the size of the table.
    const Face faces[] = {{102, 0, 1, 2, 1, 2},     // around the top
                          {117, 1, 10, 6, 10, 6},   // below the upper ring
                          {132, 6, 2, 1, 2, 1},     // above the lower ring
                          {147, 11, 7, 6, 7, 6}};   // around the bottom
    auto dist = [](const GVector& a, const GVector& b) {
        GVector d;
        d.Sub(a, b);
        return std::sqrt(d.LengthSq());
    };
    for (const Face& f : faces) {
        GVector centre;
        centre.Add(t[f.v0], t[f.v1]);
        centre.Add(centre, t[f.v2]);
        centre.Normalize();
        for (int i = 0; i < 3; ++i)
            EXPECT_LT(dist(t[f.first + i], centre), 0.3f) << "face at " << f.first << " point " << i;
        // The second row of a face holds its second and third points. Each must be nearer to its
        // own end of the row, which would fail if the row ran the other way.
        EXPECT_LT(dist(t[f.first + 1], t[f.start]), dist(t[f.first + 1], t[f.end])) << f.first;
        EXPECT_LT(dist(t[f.first + 2], t[f.end]), dist(t[f.first + 2], t[f.start])) << f.first;
    }
}

TEST(SphereDirections, EveryLevelGivesDistinctUnitVectorsCoveringTheSphere) {
    // The counts are 10 * (level + 1)^2 + 2. At level 3 that is 162: 12 vertices, 30 edges with 3
    // points and 20 faces with 3.
    const int expectedCounts[10] = {12, 42, 92, 162, 252, 362, 492, 642, 812, 1002};
    for (int level = 0; level <= 9; ++level) {
        const int count = SphereDirectionCount(level);
        ASSERT_EQ(count, expectedCounts[level]);
        std::vector<GVector> t(count + 1);
        t[count].Set(123, 456, 789);  // must stay untouched
        BuildSphereDirections(t.data(), level);
        EXPECT_EQ(t[count].x, 123);

        // The closest pair is not much closer than the spacing along an edge
        // (a repeated or misplaced point would break this) ...
        const float spacing = 1.1071487f / static_cast<float>(level + 1);  // edge arc / segments
        float closest = 10.0f;
        for (int i = 0; i < count; ++i) {
            ASSERT_NEAR(t[i].LengthSq(), 1.0f, 1e-5f) << "level " << level << " index " << i;
            for (int j = i + 1; j < count; ++j) {
                GVector d;
                d.Sub(t[i], t[j]);
                closest = std::fmin(closest, d.LengthSq());
            }
        }
        EXPECT_GT(std::sqrt(closest), 0.6f * spacing) << "level " << level;

        // ... and no direction of the sphere is far from the table (a face
        // left empty would leave a hole).
        uint32_t seed = 77;
        for (int probe = 0; probe < 300; ++probe) {
            // Subtracting 16383.5 centres the range 0 to 32767 on zero, and no component can be
            // exactly 0, so Normalize has a length to divide by. The braces evaluate the three
            // draws from left to right, so the probes are the same in every run.
            GVector p{static_cast<float>(NextRandom(&seed)) - 16383.5f,
                      static_cast<float>(NextRandom(&seed)) - 16383.5f,
                      static_cast<float>(NextRandom(&seed)) - 16383.5f};
            p.Normalize();
            float best = 10.0f;
            for (int i = 0; i < count; ++i) {
                GVector d;
                d.Sub(p, t[i]);
                best = std::fmin(best, d.LengthSq());
            }
            ASSERT_LT(std::sqrt(best), spacing) << "level " << level << " probe " << probe;
        }
    }
}
