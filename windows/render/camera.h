// camera.h - the camera as pure functions: vector helpers, the right-handed look-at and
// [0, 1]-depth perspective matrices and the six-viewpoint camera tour. Row-vector convention: a
// point p maps to (p, 1) * M. No platform headers: built and tested natively.
#pragma once

struct Vec3 {
    float x, y, z;
};

// Row-major 4x4: m[row * 4 + column].
struct Mat4 {
    float m[16];
};

constexpr Vec3 kWorldUp = {0.0f, 1.0f, 0.0f};

float Dot(Vec3 a, Vec3 b);
Vec3 Sub(Vec3 a, Vec3 b);
Vec3 Cross(Vec3 a, Vec3 b);
Vec3 Normalize(Vec3 v); // the zero vector stays zero
Mat4 Multiply(const Mat4& a, const Mat4& b); // a then b: (p * a) * b
Mat4 LookAtRH(Vec3 eye, Vec3 target, Vec3 up);
Mat4 PerspectiveFovRH(float fovAngleY, float aspectRatio, float nearZ, float farZ);

// The tour.
constexpr float kViewpointSeconds = 9.0f; // per viewpoint: a move, then a hold
constexpr float kMoveFraction = 0.45f;    // the move's share of those 9 s
constexpr int kViewpointCount = 6;
// The tour's period, by which the renderer's camera clock folds (core/gfclock.h): 6 viewpoints x 9 s.
constexpr double kCameraTourPeriod = 54.0;

struct CameraPose {
    Vec3 eye, target;
};

// Fixed camera, or with `panning` the tour position at `cameraTime` seconds. The tour's sideways
// offsets of eye and target are divided by the rain's breadth (gf_breadth), so that a wide view,
// whose edges reach far out to the sides, never swings past the ends of the rain; breadth 1 is the
// tour as it always was.
CameraPose CameraAt(float cameraTime, bool panning, float breadth = 1.0f);
