/*
 * Plain value types with exact, member-by-member equality. Rotations are built from an axis and an
 * angle or from Euler degrees, combined by multiplication and applied to vectors with rotate,
 * which rests on the cross product.
 */
#pragma once
// Small value types shared by the scene model: vectors, rotations, colours.
#include <cmath>
#include <cstdint>

namespace velmora {

struct Vec2 {
    float x = 0, y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2, Vec2) = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    // Multiplies component by component, as a scale does; dot and cross are separate functions.
    friend Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    friend bool operator==(Vec3, Vec3) = default;
    [[nodiscard]] float length() const { return std::sqrt(x * x + y * y + z * z); }
};

inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Quat {
    float w = 1, x = 0, y = 0, z = 0;

    // The axis must have length 1, or the result is not a pure rotation. Dividing by 360 halves
    // the angle while turning it into radians: 90 degrees gives pi/4.
    static Quat axisAngle(Vec3 axis, float degrees) {
        const float half = degrees * 3.14159265358979323846f / 360.0f;
        const float s = std::sin(half);
        return {std::cos(half), axis.x * s, axis.y * s, axis.z * s};
    }
    // Euler angles in degrees, applied about z first, then x, then y.
    static Quat euler(Vec3 degrees) {
        return axisAngle({0, 1, 0}, degrees.y) * axisAngle({1, 0, 0}, degrees.x) *
               axisAngle({0, 0, 1}, degrees.z);
    }
    // a * b turns by b first and then by a, so swapping the factors changes the result.
    friend Quat operator*(Quat a, Quat b) {
        return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
    }
    // Equals q * v * conjugate(q) for a unit quaternion, at the cost of two cross products. For 90
    // degrees about z, w and z are 0.707: v = (1, 0, 0) gives t = (0, 1.414, 0), and (1, 1, 0) +
    // (-1, 0, 0) = (0, 1, 0).
    [[nodiscard]] Vec3 rotate(Vec3 v) const {
        const Vec3 u{x, y, z};
        const Vec3 t = cross(u, v) * 2.0f;
        return v + t * w + cross(u, t);
    }
    // Compares components, so q and -q are unequal although they turn a vector alike.
    friend bool operator==(Quat, Quat) = default;
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(Color, Color) = default;
};

// A colour of four 8-bit channels, as scenes write key colours and tints.
struct Color32 {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    [[nodiscard]] Color toFloat() const {
        return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
                static_cast<float>(a) / 255.0f};
    }
    friend bool operator==(Color32, Color32) = default;
};

}  // namespace velmora
