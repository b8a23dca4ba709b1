/*
 * Plain value types for display geometry; a default Matrix is the identity.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace kite {

struct Point {
    double x = 0, y = 0;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool contains(double px, double py) const {
        // Right and bottom edges are excluded, so a point on the border of two adjoining
        // rectangles belongs to just one.
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

/// 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// this after `m`: (this * m)(p) == this(m(p)).
    Matrix operator*(const Matrix& m) const {
        return {a * m.a + c * m.b, b * m.a + d * m.b,        a * m.c + c * m.d,
                b * m.c + d * m.d, a * m.tx + c * m.ty + tx, b * m.tx + d * m.ty + ty};
    }
    Matrix inverted() const {
        double det = a * d - b * c;
        // A singular matrix has no inverse; the zero matrix avoids dividing by zero and sends
        // every point to (0, 0).
        if (det == 0) return {0, 0, 0, 0, 0, 0};
        // Scale 2 with tx 10 inverts to scale 0.5 with tx -5.
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
};

} // namespace kite
