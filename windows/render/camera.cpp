// camera.cpp - the camera's maths and its tour (see camera.h). Everything is single precision.
#include "camera.h"

#include <cmath>

namespace {

// Camera tour: eye and target of each viewpoint, visited in this order and then again.
constexpr CameraPose kViewpoints[kViewpointCount] = {
    {{0.0f, 3.0f, 48.0f}, {0.0f, 0.0f, -8.0f}},
    {{15.0f, 7.0f, 45.0f}, {-3.0f, 0.0f, -8.0f}},
    {{0.0f, 15.0f, 43.0f}, {0.0f, -3.0f, -10.0f}},
    {{-15.0f, 6.0f, 45.0f}, {3.0f, 0.0f, -8.0f}},
    {{0.0f, -5.0f, 50.0f}, {0.0f, 4.0f, -6.0f}},
    {{9.0f, 2.0f, 38.0f}, {-4.0f, 0.0f, -10.0f}},
};
constexpr CameraPose kFixedCamera = {{0.0f, 0.0f, 48.0f}, {0.0f, 0.0f, -8.0f}};

Vec3 Lerp(Vec3 from, Vec3 to, float s)
{
    return {(to.x - from.x) * s + from.x, (to.y - from.y) * s + from.y, (to.z - from.z) * s + from.z};
}

} // namespace

float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Normalize(Vec3 v)
{
    float length = std::sqrt(Dot(v, v));
    if (length <= 0.0f)
        return {0.0f, 0.0f, 0.0f};
    float inv = 1.0f / length;
    return {v.x * inv, v.y * inv, v.z * inv};
}

Mat4 Multiply(const Mat4& a, const Mat4& b)
{
    Mat4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.m[row * 4 + col] = a.m[row * 4 + 0] * b.m[0 * 4 + col] + a.m[row * 4 + 1] * b.m[1 * 4 + col] +
                                 a.m[row * 4 + 2] * b.m[2 * 4 + col] + a.m[row * 4 + 3] * b.m[3 * 4 + col];
    return r;
}

Mat4 LookAtRH(Vec3 eye, Vec3 target, Vec3 up)
{
    Vec3 zaxis = Normalize(Sub(eye, target));
    Vec3 xaxis = Normalize(Cross(up, zaxis));
    Vec3 yaxis = Cross(zaxis, xaxis);
    return {{
        xaxis.x, yaxis.x, zaxis.x, 0.0f,
        xaxis.y, yaxis.y, zaxis.y, 0.0f,
        xaxis.z, yaxis.z, zaxis.z, 0.0f,
        -Dot(xaxis, eye), -Dot(yaxis, eye), -Dot(zaxis, eye), 1.0f,
    }};
}

Mat4 PerspectiveFovRH(float fovAngleY, float aspectRatio, float nearZ, float farZ)
{
    float half = 0.5f * fovAngleY;
    float hs = std::cos(half) / std::sin(half);
    float ws = hs / aspectRatio;
    float range = farZ / (nearZ - farZ);
    return {{
        ws, 0.0f, 0.0f, 0.0f,
        0.0f, hs, 0.0f, 0.0f,
        0.0f, 0.0f, range, -1.0f,
        0.0f, 0.0f, range * nearZ, 0.0f,
    }};
}

CameraPose CameraAt(float cameraTime, bool panning, float breadth)
{
    if (!panning)
        return kFixedCamera;
    // Ease from viewpoint i to j during the first 45% of each 9 s, then rest on j.
    float c = cameraTime / kViewpointSeconds;
    float k = std::floor(c);
    float f = c - k;
    float t = std::fmin(f / kMoveFraction, 1.0f);
    float s = (3.0f - (t + t)) * (t * t);
    int i = static_cast<int>(std::fmod(static_cast<double>(k), static_cast<double>(kViewpointCount)));
    if (i < 0)
        i += kViewpointCount;
    int j = (i + 1) % kViewpointCount;
    CameraPose pose = {Lerp(kViewpoints[i].eye, kViewpoints[j].eye, s),
                       Lerp(kViewpoints[i].target, kViewpoints[j].target, s)};
    pose.eye.x /= breadth;
    pose.target.x /= breadth;
    return pose;
}
