// A 2-D point of whole numbers or floats (Point_t<int>, Point_t<float>).
#pragma once

namespace Kb2 {

template <class T>
class Point_t {
public:
    Point_t() : x(T()), y(T()) {}
    Point_t(T x, T y) : x(x), y(y) {}
    Point_t(const Point_t&) = default;
    Point_t& operator=(const Point_t&) = default;
    virtual ~Point_t() {}

    // The component-wise difference.
    Point_t operator-(const Point_t& other) const { return Point_t(x - other.x, y - other.y); }

    T x;
    T y;
};

} // namespace Kb2
