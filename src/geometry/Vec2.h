#pragma once

#include <cmath>

// A two-dimensional vector of doubles in window coordinates (y grows downward).
struct Vec2 {
    double x;
    double y;

    constexpr Vec2() : x(0.0), y(0.0) {}
    constexpr Vec2(double x_, double y_) : x(x_), y(y_) {}

    // Scales to unit length in place. The zero vector (-0.0 included) is left
    // as it is, so callers get (0, 0) rather than NaN for coincident points.
    Vec2& Normalize() {
        if (x == 0.0 && y == 0.0) return *this;
        const double length = std::sqrt(x * x + y * y);
        x = x / length;
        y = y / length;
        return *this;
    }

    Vec2& Add(const Vec2& other) {
        x += other.x;
        y += other.y;
        return *this;
    }
};

inline Vec2 operator+(const Vec2& a, const Vec2& b) { return Vec2(a.x + b.x, a.y + b.y); }
inline Vec2 operator-(const Vec2& a, const Vec2& b) { return Vec2(a.x - b.x, a.y - b.y); }
inline Vec2 operator-(const Vec2& a) { return Vec2(-a.x, -a.y); }
inline Vec2 operator*(const Vec2& v, double s) { return Vec2(v.x * s, v.y * s); }
inline Vec2 operator*(double s, const Vec2& v) { return Vec2(v.x * s, v.y * s); }

inline double Dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
inline double Length(const Vec2& v) { return std::sqrt(Dot(v, v)); }
