#pragma once

// Float vectors passed by value everywhere in the engine. Plain records: no
// virtual functions, no heap; copies are member-wise. Sums of products and
// lengths are worked out in double and stored as float, so results do not
// depend on the order the compiler picks for the float operations.

namespace VO50 {

struct TVec2 {
    float x = 0.0f;
    float y = 0.0f;

    TVec2() = default;
    TVec2(float x_, float y_) : x(x_), y(y_) {}

    TVec2& operator+=(const TVec2& v) {
        x += v.x;
        y += v.y;
        return *this;
    }
    TVec2& operator-=(const TVec2& v) {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    TVec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    TVec2& operator/=(float s) {
        x /= s;
        y /= s;
        return *this;
    }
    TVec2 operator-() const { return TVec2(-x, -y); }

    // Exact component-wise comparison: callers use marker values such as
    // (-9999, -9999) and rely on it.
    bool operator==(const TVec2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const TVec2& v) const { return !(*this == v); }

    static float Dot(const TVec2& a, const TVec2& b) { return float(double(a.x) * b.x + double(a.y) * b.y); }
    float Length() const;
    // Divides by the length; a zero vector stays zero.
    void Normalize();
};

struct TVec4;

struct TVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    TVec3() = default;
    TVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    TVec3(const TVec2& v, float z_) : x(v.x), y(v.y), z(z_) {}
    // The first three components; w is dropped.
    explicit TVec3(const TVec4& v);

    TVec3& operator+=(const TVec3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    TVec3& operator-=(const TVec3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    TVec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    TVec3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    TVec3 operator-() const { return TVec3(-x, -y, -z); }

    bool operator==(const TVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const TVec3& v) const { return !(*this == v); }

    static float Dot(const TVec3& a, const TVec3& b) {
        return float(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z);
    }
    static TVec3 Cross(const TVec3& a, const TVec3& b);
    float Length() const;
    void Normalize();
};

struct TVec4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    TVec4() = default;
    TVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    TVec4(const TVec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    TVec4& operator+=(const TVec4& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    TVec4& operator-=(const TVec4& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    TVec4& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    TVec4& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
    TVec4 operator-() const { return TVec4(-x, -y, -z, -w); }

    bool operator==(const TVec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const TVec4& v) const { return !(*this == v); }

    static float Dot(const TVec4& a, const TVec4& b) {
        return float(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w);
    }
    // Four-dimensional cross product: orthogonal to a, b and c. Component i is
    // (-1)^i times the 3x3 determinant of the rows a, b, c without column i,
    // so Dot(v, Cross(a, b, c)) is the determinant of the rows v, a, b, c.
    static TVec4 Cross(const TVec4& a, const TVec4& b, const TVec4& c);
    float Length() const;
    void Normalize();
};

inline TVec3::TVec3(const TVec4& v) : x(v.x), y(v.y), z(v.z) {}

inline TVec2 operator+(TVec2 a, const TVec2& b) {
    return a += b;
}
inline TVec2 operator-(TVec2 a, const TVec2& b) {
    return a -= b;
}
inline TVec2 operator*(TVec2 v, float s) {
    return v *= s;
}
inline TVec2 operator*(float s, TVec2 v) {
    return v *= s;
}
inline TVec2 operator/(TVec2 v, float s) {
    return v /= s;
}

inline TVec3 operator+(TVec3 a, const TVec3& b) {
    return a += b;
}
inline TVec3 operator-(TVec3 a, const TVec3& b) {
    return a -= b;
}
inline TVec3 operator*(TVec3 v, float s) {
    return v *= s;
}
inline TVec3 operator*(float s, TVec3 v) {
    return v *= s;
}
inline TVec3 operator/(TVec3 v, float s) {
    return v /= s;
}

inline TVec4 operator+(TVec4 a, const TVec4& b) {
    return a += b;
}
inline TVec4 operator-(TVec4 a, const TVec4& b) {
    return a -= b;
}
inline TVec4 operator*(TVec4 v, float s) {
    return v *= s;
}
inline TVec4 operator*(float s, TVec4 v) {
    return v *= s;
}
inline TVec4 operator/(TVec4 v, float s) {
    return v /= s;
}

}  // namespace VO50
