/*
 * Holds the longer arithmetic of the value types: unit vectors, products and inverses of
 * transforms, and conversions between rotation and angle forms. The products and inverses take
 * their operands by value, so the target may be one of its own operands, as in m.Invert(m). An
 * inverse that fails returns exactly 0 and leaves zeros, and the Matrix34 inverse depends on that
 * signal from its rotation block. Nothing is kept between calls.
 */
#include "core/GMath.h"

#include <cmath>

#include <xmmintrin.h>

float GVector::Normalize() {
    const float len = std::sqrt(x * x + y * y + z * z);
    // (3, 0, 4) becomes (0.6, 0, 0.8) and returns 5. A result of 0 tells the caller that the
    // vector has no direction and was not made unit length.
    if (len != 0.0f) {
        const float inv = 1.0f / len;
        x *= inv;
        y *= inv;
        z *= inv;
    }
    return len;
}

float Matrix33::Invert(Matrix33 src) {
    const float* a = src.m;
    float r[9];
    // r is the transposed cofactor matrix, so its first column (r[0], r[3], r[6]) pairs with the
    // first row of a to give the determinant.
    r[0] = a[4] * a[8] - a[7] * a[5];
    r[1] = a[7] * a[2] - a[8] * a[1];
    r[2] = a[5] * a[1] - a[4] * a[2];
    r[3] = a[6] * a[5] - a[8] * a[3];
    r[4] = a[0] * a[8] - a[6] * a[2];
    r[5] = a[3] * a[2] - a[0] * a[5];
    r[6] = a[7] * a[3] - a[4] * a[6];
    r[7] = a[6] * a[1] - a[7] * a[0];
    r[8] = a[4] * a[0] - a[3] * a[1];
    const float det = a[0] * r[0] + a[1] * r[3] + a[2] * r[6];
    // The limit is absolute, so small scales count as singular too: a uniform scale of 0.02 has
    // determinant 0.000008 and gives zeros. A NaN determinant fails the comparison and ends there
    // as well.
    if (std::fabs(det) > 0.00001f) {
        const float inv = 1.0f / det;
        for (int i = 0; i < 9; ++i) m[i] = r[i] * inv;
        return det;
    }
    Zero();
    return 0.0f;
}

Matrix34& Matrix34::Compose(Matrix34 a, Matrix34 b) {
    // Row vectors: p' = (p Rb + tb) Ra + ta = p (Rb Ra) + (tb Ra + ta). Every row of the result,
    // the translation included, is x Ra0 + y Ra1 + z Ra2 for one row (x, y, z) of b: summed in
    // that order a row at a time, each element comes out as the scalar sums give it.
    const float* ra = a.R.m;
    const __m128 r0 = _mm_setr_ps(ra[0], ra[1], ra[2], 0.0f);
    const __m128 r1 = _mm_setr_ps(ra[3], ra[4], ra[5], 0.0f);
    const __m128 r2 = _mm_setr_ps(ra[6], ra[7], ra[8], 0.0f);
    auto row = [&](float x, float y, float z) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(x), r0), _mm_mul_ps(_mm_set1_ps(y), r1)),
                          _mm_mul_ps(_mm_set1_ps(z), r2));
    };
    const float* rb = b.R.m;
    // Each store writes four floats, the fourth being padding. Going through out keeps the last
    // row's padding from landing on t.x, which follows R.
    float out[16];
    _mm_storeu_ps(out, row(rb[0], rb[1], rb[2]));
    _mm_storeu_ps(out + 4, row(rb[3], rb[4], rb[5]));
    _mm_storeu_ps(out + 8, row(rb[6], rb[7], rb[8]));
    // Only the translation row adds a.t. With a scaling by 2 and moving by (10, 0, 0), and b.t =
    // (1, 0, 0), the new x is 1 * 2 + 10 = 12.
    _mm_storeu_ps(out + 12, _mm_add_ps(row(b.t.x, b.t.y, b.t.z), _mm_setr_ps(a.t.x, a.t.y, a.t.z, 0.0f)));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) R.m[3 * i + j] = out[4 * i + j];
    t.Set(out[12], out[13], out[14]);
    return *this;
}

float Matrix34::Invert(Matrix34 src) {
    const float det = R.Invert(src.R);
    // Comparing with exact zero is enough, because the rotation inverse has already applied its
    // tolerance and zeroed R.
    if (det == 0.0f) {
        t.Set(0.0f, 0.0f, 0.0f);
        return 0.0f;
    }
    // p = (p' - t) Ri, so the new translation is -(t Ri).
    const float* ri = R.m;
    const GVector& s = src.t;
    t.Set(-(s.x * ri[0] + s.y * ri[3] + s.z * ri[6]),
          -(s.x * ri[1] + s.y * ri[4] + s.z * ri[7]),
          -(s.x * ri[2] + s.y * ri[5] + s.z * ri[8]));
    return det;
}

Matrix44& Matrix44::FromMatrix34(const Matrix34& a) {
    const float* r = a.R.m;
    m[0] = r[0]; m[1] = r[3]; m[2] = r[6]; m[3] = a.t.x;
    m[4] = r[1]; m[5] = r[4]; m[6] = r[7]; m[7] = a.t.y;
    m[8] = r[2]; m[9] = r[5]; m[10] = r[8]; m[11] = a.t.z;
    // This last row keeps w at 1 for transformed points, and products of such matrices keep the
    // same row.
    m[12] = 0.0f; m[13] = 0.0f; m[14] = 0.0f; m[15] = 1.0f;
    return *this;
}

Matrix44& Matrix44::Multiply(Matrix44 a, Matrix44 b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[4 * i + j] = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] +
                           a.m[4 * i + 2] * b.m[8 + j] + a.m[4 * i + 3] * b.m[12 + j];
    return *this;
}

float Matrix44::Invert(Matrix44 src) {
    float* A = src.m;
    float* res = m;
    // Indices 0, 5, 10 and 15 are the diagonal. res starts as the identity and receives every row
    // operation done on A, which turns it into the inverse.
    for (int i = 0; i < 16; ++i) res[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    float det = 1.0f;

    for (int i = 0; i < 4; ++i) {
        // Partial pivoting; on equal magnitudes the earliest row wins.
        int p = i;
        float best = std::fabs(A[4 * i + i]);
        for (int r = i + 1; r < 4; ++r) {
            const float v = std::fabs(A[4 * r + i]);
            if (v > best) {
                best = v;
                p = r;
            }
        }
        // Written as a negation so that a NaN pivot is refused as well. There is no tolerance
        // here, unlike in Matrix33: any pivot above zero is accepted.
        if (!(best > 0.0f)) {
            Zero();
            return 0.0f;
        }
        if (p != i) {
            // Columns left of i are not read again, so A is swapped from column i on, while res
            // needs its whole row swapped.
            for (int k = i; k < 4; ++k) {
                const float tmp = A[4 * i + k];
                A[4 * i + k] = A[4 * p + k];
                A[4 * p + k] = tmp;
            }
            for (int k = 0; k < 4; ++k) {
                const float tmp = res[4 * i + k];
                res[4 * i + k] = res[4 * p + k];
                res[4 * p + k] = tmp;
            }
            det = -det;
        }
        const float pivot = A[4 * i + i];
        // The determinant is the product of the pivots, negated once per row swap, so the pivot
        // must be taken before its row is scaled to 1.
        det *= pivot;
        const float inv = 1.0f / pivot;
        for (int k = i + 1; k < 4; ++k) A[4 * i + k] *= inv;
        for (int k = 0; k < 4; ++k) res[4 * i + k] *= inv;
        for (int r = i + 1; r < 4; ++r) {
            const float f = A[4 * r + i];
            for (int k = i + 1; k < 4; ++k) A[4 * r + k] -= f * A[4 * i + k];
            for (int k = 0; k < 4; ++k) res[4 * r + k] -= f * res[4 * i + k];
        }
    }
    // A now counts as upper triangular with ones on the diagonal. Working from the last column
    // back means row d of res is final before it is subtracted from the rows above; A itself needs
    // no further update.
    for (int d = 3; d >= 1; --d)
        for (int j = 0; j < d; ++j) {
            const float f = A[4 * j + d];
            for (int k = 0; k < 4; ++k) res[4 * j + k] -= f * res[4 * d + k];
        }
    return det;
}

Matrix33& Quat::ToMatrix(Matrix33& out) const {
    // Expects a unit quaternion, as nothing is normalised here. A quarter turn about z (z = w =
    // 0.7071) gives the first row (0, 1, 0).
    float* r = out.m;
    r[0] = 1.0f - 2.0f * (y * y + z * z);
    r[1] = 2.0f * (x * y + w * z);
    r[2] = 2.0f * (x * z - w * y);
    r[3] = 2.0f * (x * y - w * z);
    r[4] = 1.0f - 2.0f * (x * x + z * z);
    r[5] = 2.0f * (y * z + w * x);
    r[6] = 2.0f * (x * z + w * y);
    r[7] = 2.0f * (y * z - w * x);
    r[8] = 1.0f - 2.0f * (x * x + y * y);
    return out;
}

Quat& Quat::FromMatrix(const Matrix33& rot) {
    // Start from the largest of w, x, y, z to stay clear of dividing by a
    // small number; the off-diagonal sums and differences give the rest.
    const float* r = rot.m;
    const float tr = r[0] + r[4] + r[8];
    // tr >= r[0] is the same test as w * w >= x * x, and likewise for y and z. The largest
    // component of a unit quaternion is at least 0.5, so s is at least 2 for a true rotation; fmax
    // only absorbs rounding below zero. A half turn about x, diagonal (1, -1, -1), has tr = -1 and
    // takes the next branch: s = 4, x = 1, the rest 0.
    if (tr >= r[0] && tr >= r[4] && tr >= r[8]) {
        const float s = 2.0f * std::sqrt(std::fmax(0.0f, 1.0f + tr));  // 4w
        w = 0.25f * s;
        x = (r[5] - r[7]) / s;
        y = (r[6] - r[2]) / s;
        z = (r[1] - r[3]) / s;
    } else if (r[0] >= r[4] && r[0] >= r[8]) {
        const float s = 2.0f * std::sqrt(std::fmax(0.0f, 1.0f + r[0] - r[4] - r[8]));  // 4x
        x = 0.25f * s;
        w = (r[5] - r[7]) / s;
        y = (r[1] + r[3]) / s;
        z = (r[2] + r[6]) / s;
    } else if (r[4] >= r[8]) {
        const float s = 2.0f * std::sqrt(std::fmax(0.0f, 1.0f + r[4] - r[0] - r[8]));  // 4y
        y = 0.25f * s;
        w = (r[6] - r[2]) / s;
        x = (r[1] + r[3]) / s;
        z = (r[5] + r[7]) / s;
    } else {
        const float s = 2.0f * std::sqrt(std::fmax(0.0f, 1.0f + r[8] - r[0] - r[4]));  // 4z
        z = 0.25f * s;
        w = (r[1] - r[3]) / s;
        x = (r[2] + r[6]) / s;
        y = (r[5] + r[7]) / s;
    }
    return *this;
}

GAngle RadiansToAngle(float radians) {
    if (!std::isfinite(radians)) return 0;
    // Reducing to one turn first keeps huge angles within what llround can return.
    double units = std::fmod(static_cast<double>(radians) * (32768.0 / 3.14159265358979323846),
                             65536.0);
    const long long whole = std::llround(units);  // in (-65536, 65536]
    // The mask does the final wrap: -pi/2 gives -16384, which becomes 49152, and a value rounded
    // up to 65536 becomes 0.
    return static_cast<GAngle>(static_cast<uint32_t>(whole) & 0xFFFFu);
}
