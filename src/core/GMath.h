// Shared value types of the whole game: vectors, matrices, boxes,
// quaternions, binary angles, integer rectangles and points, byte colours.
//
// Every type is a plain aggregate copied by value; the default construction
// leaves the fields unset on purpose (large tables of them are filled right
// after allocation, so zeroing would be wasted work).
//
// Conventions every subsystem relies on (simulation, scene graph, renderer,
// 2D transforms):
//  - Matrix33 and Matrix44 are row-major: element (row i, column j) is at
//    index 3i + j (resp. 4i + j).
//  - Matrix34 works with row vectors: p' = p * R + t. Row i of R is the local
//    i-th axis expressed in the parent frame and t is the local origin.
//  - Matrix44 works with column vectors: p' = M * p, translation in elements
//    3, 7 and 11. Converting a Matrix34 therefore transposes the rotation.
//  - Matrix34::Compose(a, b) applies b first, then a, so a node's world
//    transform is Compose(parent world, node local).
#pragma once

#include <cstdint>

struct GVector {
    float x, y, z;

    GVector& Set(float nx, float ny, float nz) {
        x = nx; y = ny; z = nz;
        return *this;
    }
    GVector& Copy(const GVector& v) { return Set(v.x, v.y, v.z); }
    GVector& Add(const GVector& a, const GVector& b) {
        return Set(a.x + b.x, a.y + b.y, a.z + b.z);
    }
    GVector& Sub(const GVector& a, const GVector& b) {
        return Set(a.x - b.x, a.y - b.y, a.z - b.z);
    }
    // this += v, and the sum is handed back through out as well.
    GVector& AddInPlace(GVector& out, const GVector& v) {
        Set(x + v.x, y + v.y, z + v.z);
        out.Set(x, y, z);
        return out;
    }
    GVector& Scale(const GVector& v, float s) { return Set(v.x * s, v.y * s, v.z * s); }
    // Division by zero keeps the previous value rather than producing
    // infinities that would spread through the physics.
    GVector& Div(const GVector& v, float s) {
        if (s != 0.0f) Set(v.x / s, v.y / s, v.z / s);
        return *this;
    }
    float LengthSq() const { return x * x + y * y + z * z; }
    // Returns the former length; a zero vector is left alone.
    float Normalize();
    GVector& Lerp(float t, GVector a, GVector b) {
        return Set((1.0f - t) * a.x + t * b.x, (1.0f - t) * a.y + t * b.y,
                   (1.0f - t) * a.z + t * b.z);
    }
    // From a packed 0xRRGGBB colour to red, green, blue in 0..1.
    GVector& SetRGB(uint32_t packed) {
        const float k = 0.003921569f;  // 1/255
        return Set(static_cast<float>((packed >> 16) & 0xFF) * k,
                   static_cast<float>((packed >> 8) & 0xFF) * k,
                   static_cast<float>(packed & 0xFF) * k);
    }
};

struct Matrix33 {
    float m[9];  // row-major

    Matrix33& Zero() {
        for (float& e : m) e = 0.0f;
        return *this;
    }
    Matrix33& SetIdentity() {
        Zero();
        m[0] = m[4] = m[8] = 1.0f;
        return *this;
    }
    Matrix33& Copy(const Matrix33& o) {
        *this = o;
        return *this;
    }
    Matrix33& Transpose() {
        Swap(1, 3);
        Swap(2, 6);
        Swap(5, 7);
        return *this;
    }
    // this = a * b; the operands are copies so this may be either of them.
    Matrix33& Multiply(Matrix33 a, Matrix33 b) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] +
                               a.m[3 * i + 2] * b.m[6 + j];
        return *this;
    }
    Matrix33& AddAssign(Matrix33 o) {
        for (int i = 0; i < 9; ++i) m[i] += o.m[i];
        return *this;
    }
    static Matrix33 Scaled(float s, Matrix33 o) {
        for (float& e : o.m) e *= s;
        return o;
    }
    // this = inverse of src by cofactors. Returns the determinant; when its
    // magnitude is not above 0.00001 the matrix counts as singular: this
    // becomes all zeros and 0 is returned.
    float Invert(Matrix33 src);

private:
    void Swap(int i, int j) {
        float t = m[i];
        m[i] = m[j];
        m[j] = t;
    }
};

struct Matrix34 {
    Matrix33 R;  // rotation (and scale), row-major, rows are the local axes
    GVector t;   // translation: the local origin in the parent frame

    Matrix34& Copy(const Matrix34& o) {
        *this = o;
        return *this;
    }
    GVector* Translation() { return &t; }
    // this = the transform applying b first and then a.
    Matrix34& Compose(Matrix34 a, Matrix34 b);
    // this = inverse transform of src; returns the determinant of its
    // rotation. A singular rotation gives all twelve floats 0 and returns 0.
    float Invert(Matrix34 src);
};

struct Matrix44 {
    float m[16];  // row-major, for column vectors

    Matrix44& Zero() {
        for (float& e : m) e = 0.0f;
        return *this;
    }
    Matrix44& Copy(const Matrix44& o) {
        *this = o;
        return *this;
    }
    Matrix44& SetTranslation(float x, float y, float z) {
        m[3] = x;
        m[7] = y;
        m[11] = z;
        return *this;
    }
    // The renderer's form of a row-vector transform: the rotation block is
    // the transpose of R and t goes into the last column.
    Matrix44& FromMatrix34(const Matrix34& a);
    // this = a * b (a on the left, so b acts first on a column vector).
    Matrix44& Multiply(Matrix44 a, Matrix44 b);
    // this = inverse of src by Gaussian elimination with partial pivoting.
    // Returns the determinant; a singular matrix returns 0 and leaves this
    // all zeros so a caller that forgets the check draws nothing rather
    // than a half-eliminated garbage transform.
    float Invert(Matrix44 src);
};

// Axis-aligned box. The same six floats are sometimes used as
// {centre, half size}; the conversions below move between the two forms.
struct Box3 {
    GVector minimum;
    GVector maximum;

    // The empty box: any point extends it to exactly that point.
    Box3& SetEmpty() {
        minimum.Set(1e11f, 1e11f, 1e11f);
        maximum.Set(-1e11f, -1e11f, -1e11f);
        return *this;
    }
    Box3& Copy(const Box3& b) {
        *this = b;
        return *this;
    }
    Box3& Extend(float x, float y, float z) {
        if (x < minimum.x) minimum.x = x;
        if (y < minimum.y) minimum.y = y;
        if (z < minimum.z) minimum.z = z;
        if (x > maximum.x) maximum.x = x;
        if (y > maximum.y) maximum.y = y;
        if (z > maximum.z) maximum.z = z;
        return *this;
    }
    GVector& Size(GVector& out) const { return out.Sub(maximum, minimum); }
    GVector& Center(GVector& out) const {
        return out.Set((minimum.x + maximum.x) * 0.5f, (minimum.y + maximum.y) * 0.5f,
                       (minimum.z + maximum.z) * 0.5f);
    }
    // this = {centre, half size} of the min/max box b.
    Box3& ToCenterHalf(Box3 b) {
        b.Center(minimum);
        maximum.Set((b.maximum.x - b.minimum.x) * 0.5f, (b.maximum.y - b.minimum.y) * 0.5f,
                    (b.maximum.z - b.minimum.z) * 0.5f);
        return *this;
    }
    // this = min/max box of c given as {centre, half size}.
    Box3& FromCenterHalf(Box3 c) {
        minimum.Sub(c.minimum, c.maximum);
        maximum.Add(c.minimum, c.maximum);
        return *this;
    }
};

// Unit rotation quaternion, w last.
struct Quat {
    float x, y, z, w;

    // Rotation rows for the row-vector convention of Matrix34.
    Matrix33& ToMatrix(Matrix33& out) const;
    // The unit quaternion of a pure rotation matrix (sign chosen so that
    // the largest component is positive).
    Quat& FromMatrix(const Matrix33& r);
};

// Binary angle: 65536 units per full turn, so wrap-around is free.
using GAngle = uint16_t;

constexpr float kAngleToRadians = 3.14159265358979f / 32768.0f;
constexpr float kRadiansToAngle = 32768.0f / 3.14159265358979f;

inline float AngleToRadians(GAngle a) { return static_cast<float>(a) * kAngleToRadians; }
// Rounded to the nearest unit and taken modulo one turn (negative angles
// wrap to the top of the range). Non-finite input gives 0.
GAngle RadiansToAngle(float radians);

// Integer rectangle; x1 and y1 are one past the last pixel.
struct GRect {
    int32_t x0, y0, x1, y1;

    GRect& Set(int32_t nx0, int32_t ny0, int32_t nx1, int32_t ny1) {
        x0 = nx0; y0 = ny0; x1 = nx1; y1 = ny1;
        return *this;
    }
    GRect& Clear() { return Set(0, 0, 0, 0); }
    GRect& Copy(const GRect& r) { return Set(r.x0, r.y0, r.x1, r.y1); }
    int32_t Width() const { return x1 - x0; }
    int32_t Height() const { return y1 - y0; }
};

struct GPoint {
    int32_t x, y;

    GPoint& Copy(const GPoint& p) {
        x = p.x;
        y = p.y;
        return *this;
    }
};

// Three bytes in pixel order (blue, green, red); set in the usual
// red, green, blue order.
struct GColor24 {
    uint8_t b, g, r;

    GColor24& Set(uint8_t red, uint8_t green, uint8_t blue) {
        b = blue; g = green; r = red;
        return *this;
    }
};

// Files and the renderer read these types as raw memory.
static_assert(sizeof(GVector) == 12);
static_assert(sizeof(Matrix33) == 36);
static_assert(sizeof(Matrix34) == 48);
static_assert(sizeof(Matrix44) == 64);
static_assert(sizeof(Box3) == 24);
static_assert(sizeof(Quat) == 16);
static_assert(sizeof(GAngle) == 2);
static_assert(sizeof(GRect) == 16);
static_assert(sizeof(GPoint) == 8);
static_assert(sizeof(GColor24) == 3);
