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
    if (this != &other) {
        for (int i = 0; i < 9; ++i)
            m[i] = other.m[i];
    }
    return *this;
}

const Matrix3x3& Matrix3x3::identity()
{
    static const Matrix3x3 constant;
    return constant;
}

Matrix3x3& Matrix3x3::setIdentity()
{
    return *this = identity();
}

Matrix3x3& Matrix3x3::setTranslation(float tx, float ty)
{
    setIdentity();
    m[2] = tx;
    m[5] = ty;
    return *this;
}

Matrix3x3& Matrix3x3::multiplyInPlace(const Matrix3x3& other)
{
    return multiply(*this, *this, other);
}

Matrix3x3& Matrix3x3::multiply(Matrix3x3& result, const Matrix3x3& a, const Matrix3x3& b)
{
    float product[9];
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            product[row * 3 + column] = a.m[row * 3] * b.m[column] + a.m[row * 3 + 1] * b.m[3 + column] +
                                        a.m[row * 3 + 2] * b.m[6 + column];
        }
    }
    for (int i = 0; i < 9; ++i)
        result.m[i] = product[i];
    return result;
}

Point_t<float> Matrix3x3::transform(float x, float y) const
{
    return Point_t<float>(m[0] * x + m[1] * y + m[2], m[3] * x + m[4] * y + m[5]);
}

bool Matrix3x3::operator==(const Matrix3x3& other) const
{
    for (int i = 0; i < 9; ++i) {
        if (m[i] != other.m[i])
            return false;
    }
    return true;
}

} // namespace Kb2
