/*
 * Implements the row-major 3x3 float matrix: construction, identity, translation, product and
 * point mapping. setTranslation starts from the shared identity constant. multiplyInPlace goes
 * through multiply, which reads every entry of both factors into locals before writing, so the
 * result may alias either factor.
 */
#include "engine/core/Matrix3x3.h"

namespace Kb2 {

Matrix3x3::Matrix3x3() : m{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f} {}

Matrix3x3::Matrix3x3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8)
    : m{m0, m1, m2, m3, m4, m5, m6, m7, m8}
{
}

Matrix3x3::Matrix3x3(const Matrix3x3& other)
{
    for (int i = 0; i < 9; ++i)
        m[i] = other.m[i];
}

Matrix3x3& Matrix3x3::operator=(const Matrix3x3& other)
{
    // Self-assignment skips the copy, which would change nothing.
    if (this != &other) {
        for (int i = 0; i < 9; ++i)
            m[i] = other.m[i];
    }
    return *this;
}

const Matrix3x3& Matrix3x3::identity()
{
    // Built on the first call, so every caller gets the same object whatever the static
    // initialisation order.
    static const Matrix3x3 constant;
    return constant;
}

Matrix3x3& Matrix3x3::setIdentity()
{
    return *this = identity();
}

Matrix3x3& Matrix3x3::setTranslation(float tx, float ty)
{
    // Resetting first means only the translation column differs from the identity;
    // setTranslation(3, 4) maps (1, 1) to (4, 5).
    setIdentity();
    m[2] = tx;
    m[5] = ty;
    return *this;
}

Matrix3x3& Matrix3x3::multiplyInPlace(const Matrix3x3& other)
{
    // Passing *this as both result and first factor works because multiply copies both factors
    // before it writes.
    return multiply(*this, *this, other);
}

Matrix3x3& Matrix3x3::multiply(Matrix3x3& result, const Matrix3x3& a, const Matrix3x3& b)
{
    // Read both first (result may be either), then each entry as row times
    // column, in that order.
    const float a0 = a.m[0], a1 = a.m[1], a2 = a.m[2], a3 = a.m[3], a4 = a.m[4], a5 = a.m[5], a6 = a.m[6],
                a7 = a.m[7], a8 = a.m[8];
    const float b0 = b.m[0], b1 = b.m[1], b2 = b.m[2], b3 = b.m[3], b4 = b.m[4], b5 = b.m[5], b6 = b.m[6],
                b7 = b.m[7], b8 = b.m[8];
    // Example: translation (1, 0) times translation (0, 2) gives m[2] = 0 + 0 + 1 = 1 and m[5] = 0
    // + 2 + 0 = 2, a translation by (1, 2).
    result.m[0] = a0 * b0 + a1 * b3 + a2 * b6;
    result.m[1] = a0 * b1 + a1 * b4 + a2 * b7;
    result.m[2] = a0 * b2 + a1 * b5 + a2 * b8;
    result.m[3] = a3 * b0 + a4 * b3 + a5 * b6;
    result.m[4] = a3 * b1 + a4 * b4 + a5 * b7;
    result.m[5] = a3 * b2 + a4 * b5 + a5 * b8;
    result.m[6] = a6 * b0 + a7 * b3 + a8 * b6;
    result.m[7] = a6 * b1 + a7 * b4 + a8 * b7;
    result.m[8] = a6 * b2 + a7 * b5 + a8 * b8;
    return result;
}

Point_t<float> Matrix3x3::transform(float x, float y) const
{
    // The third row is not used and there is no divide, so the mapping is affine only.
    return Point_t<float>(m[0] * x + m[1] * y + m[2], m[3] * x + m[4] * y + m[5]);
}

bool Matrix3x3::operator==(const Matrix3x3& other) const
{
    for (int i = 0; i < 9; ++i) {
        // Exact float comparison: entries that differ only by rounding make the matrices unequal.
        if (m[i] != other.m[i])
            return false;
    }
    return true;
}

} // namespace Kb2
