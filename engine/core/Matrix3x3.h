// A 3x3 float matrix, row-major (m[0] m[1] m[2] / m[3] m[4] m[5] / m[6] m[7]
// m[8]), translation in the third column. A point (x, y) maps to
// (m0*x + m1*y + m2, m3*x + m4*y + m5); every matrix the engine builds has
// the last row 0 0 1.
#pragma once

#include "engine/core/Point_t.h"

namespace Kb2 {

class Matrix3x3 {
public:
    // The identity.
    Matrix3x3();
    Matrix3x3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8);
    Matrix3x3(const Matrix3x3& other);
    Matrix3x3& operator=(const Matrix3x3& other);
    virtual ~Matrix3x3() {}

    // The process-wide identity constant.
    static const Matrix3x3& identity();

    // Copies the identity into the matrix.
    Matrix3x3& setIdentity();
    // The translation by (tx, ty).
    Matrix3x3& setTranslation(float tx, float ty);
    // this = this x other.
    Matrix3x3& multiplyInPlace(const Matrix3x3& other);
    // result = a x b (result may be a or b).
    static Matrix3x3& multiply(Matrix3x3& result, const Matrix3x3& a, const Matrix3x3& b);

    // The image of the point (x, y).
    Point_t<float> transform(float x, float y) const;

    bool operator==(const Matrix3x3& other) const;
    bool operator!=(const Matrix3x3& other) const { return !(*this == other); }

    float m[9];
};

} // namespace Kb2
