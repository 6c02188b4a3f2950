// Clip 0: a dancer in silhouette under a spotlight: one phrase of a dance (sway, raised arms, a lifted leg, a
// swinging skirt) against the lit cone and the pool of light on the stage.
#include <algorithm>
#include <array>
#include <cmath>

#include "content/pictures/clips.h"

namespace {

// Proportions in pixels.
constexpr double TORSO = 44.0;
constexpr double NECK = 7.0;
constexpr double HEAD = 9.5;
constexpr double UPPER_ARM = 25.0;
constexpr double FOREARM = 23.0;
constexpr double THIGH = 35.0;
constexpr double SHIN = 33.0;
constexpr double FLOOR = 182.0;
// The spotlight's cone: its half-width at the top of the picture and where it meets the floor, and the haze's
// brightness there.
constexpr double CONE_TOP = 28.0;
constexpr double CONE_FLOOR = 120.0;
constexpr double FLOOR_HAZE = 0.2;

// The end of a limb of length `length` leaving `from` at `angle` radians from straight down, positive toward
// the right of the screen.
Point limb(Point from, double angle, double length)
{
    return {from.x + std::sin(angle) * length, from.y + std::cos(angle) * length};
}

// One dancer's pose.
struct Pose {
    Point hip;
    double lean;  // torso, from upright, positive to the right
    double arm_left, elbow_left, arm_right, elbow_right;
    double leg_left, knee_left, leg_right, knee_right;
    double skirt;  // sideways swing of the hem, pixels
};

Pose pose_at(double t)
{
    const double phase = 2.0 * PI * t;
    const double s = std::sin(phase);
    Pose pose{};
    pose.hip = {160.0 + 22.0 * s, 114.0};
    pose.lean = 0.22 * s;
    pose.arm_right = 2.2 + 0.7 * std::sin(phase + 0.6);
    pose.elbow_right = 0.5 + 0.4 * std::sin(2.0 * phase);
    pose.arm_left = -1.5 - 1.0 * std::sin(phase - 0.4);
    pose.elbow_left = -0.6 - 0.5 * std::cos(phase);
    pose.leg_left = -0.12 - 0.75 * std::max(0.0, -s);
    pose.knee_left = 0.9 * std::max(0.0, -s);
    pose.leg_right = 0.12 + 0.75 * std::max(0.0, s);
    pose.knee_right = -0.9 * std::max(0.0, s);
    pose.skirt = -14.0 * std::cos(phase);
    return pose;
}

// The lower of the two feet, for the pose's hip.
double lowest_foot(const Pose& pose)
{
    const Point knee_left = limb({pose.hip.x - 5.0, pose.hip.y}, pose.leg_left, THIGH);
    const Point knee_right = limb({pose.hip.x + 5.0, pose.hip.y}, pose.leg_right, THIGH);
    return std::max(limb(knee_left, pose.leg_left + pose.knee_left, SHIN).y,
                    limb(knee_right, pose.leg_right + pose.knee_right, SHIN).y);
}

void draw_dancer(Raster& raster, const Pose& pose, float ink)
{
    const Point hip_left = {pose.hip.x - 5.0, pose.hip.y};
    const Point hip_right = {pose.hip.x + 5.0, pose.hip.y};
    const Point knee_left = limb(hip_left, pose.leg_left, THIGH);
    const Point foot_left = limb(knee_left, pose.leg_left + pose.knee_left, SHIN);
    const Point knee_right = limb(hip_right, pose.leg_right, THIGH);
    const Point foot_right = limb(knee_right, pose.leg_right + pose.knee_right, SHIN);
    draw_line(raster, hip_left, knee_left, 9.0, ink);
    draw_line(raster, knee_left, foot_left, 6.0, ink);
    draw_line(raster, hip_right, knee_right, 9.0, ink);
    draw_line(raster, knee_right, foot_right, 6.0, ink);
    draw_line(raster, foot_left, {foot_left.x - 7.0, foot_left.y + 1.0}, 4.0, ink);
    draw_line(raster, foot_right, {foot_right.x + 7.0, foot_right.y + 1.0}, 4.0, ink);

    // Torso: waist to shoulders, leaning with the pose.
    const Point neck = limb(pose.hip, PI + pose.lean, TORSO);
    const double ca = std::cos(pose.lean);
    const double sa = std::sin(pose.lean);
    auto across = [&](Point p, double offset) { return Point{p.x + offset * ca, p.y - offset * sa}; };
    const Point waist = limb(pose.hip, PI + pose.lean, 14.0);
    const std::array<Point, 6> torso = {across(pose.hip, -8.0), across(waist, -6.0), across(neck, -11.0),
                                        across(neck, 11.0),     across(waist, 6.0),  across(pose.hip, 8.0)};
    fill_polygon(raster, torso, ink);

    // The skirt, flaring from the waist, its hem swinging behind the sway.
    const std::array<Point, 5> skirt = {across(waist, -7.0),
                                        across(waist, 7.0),
                                        {pose.hip.x + 27.0 + pose.skirt, pose.hip.y + 30.0},
                                        {pose.hip.x + pose.skirt * 0.6, pose.hip.y + 34.0},
                                        {pose.hip.x - 27.0 + pose.skirt, pose.hip.y + 30.0}};
    fill_polygon(raster, skirt, ink);

    // Arms from the shoulders.
    const Point shoulder_left = across(neck, -10.0);
    const Point shoulder_right = across(neck, 10.0);
    const Point elbow_left = limb(shoulder_left, pose.arm_left, UPPER_ARM);
    const Point hand_left = limb(elbow_left, pose.arm_left + pose.elbow_left, FOREARM);
    const Point elbow_right = limb(shoulder_right, pose.arm_right, UPPER_ARM);
    const Point hand_right = limb(elbow_right, pose.arm_right + pose.elbow_right, FOREARM);
    draw_line(raster, shoulder_left, elbow_left, 7.0, ink);
    draw_line(raster, elbow_left, hand_left, 5.0, ink);
    draw_line(raster, shoulder_right, elbow_right, 7.0, ink);
    draw_line(raster, elbow_right, hand_right, 5.0, ink);
    fill_disc(raster, hand_left, 3.5, ink);
    fill_disc(raster, hand_right, 3.5, ink);

    // Neck, head and the bun of hair.
    const Point head = limb(neck, PI + pose.lean * 1.4, NECK + HEAD);
    draw_line(raster, neck, head, 6.0, ink);
    fill_ellipse(raster, head, HEAD * 0.85, HEAD, pose.lean, ink);
    fill_disc(raster, limb(head, PI + pose.lean * 1.4 - 0.9, HEAD), 5.0, ink);
}

}  // namespace

void paint_dancer(Raster& raster, int frame, int frame_count)
{
    const double t = static_cast<double>(frame) / (frame_count - 1);
    Pose pose = pose_at(t);
    pose.hip.y += FLOOR - 1.0 - lowest_foot(pose);  // one foot always on the floor

    // The spotlight: a cone of hazy light from above the stage onto a soft pool on the floor. The cone
    // spreads the same light over a wider row as it falls, so that every row of the picture holds about as
    // much light as any other: when the show rolls this clip through the film gate, no half or quarter of the
    // screen brightens and darkens as the floor passes (a bright floor made them flash five times a second).
    raster.paint([&](double x, double y) {
        const double half_width = CONE_TOP + (y / FLOOR) * (CONE_FLOOR - CONE_TOP);
        const double inside = 1.0 - smoothstep(half_width * 0.7, half_width, std::fabs(x - 160.0));
        const double haze = std::min(0.7, FLOOR_HAZE * CONE_FLOOR / half_width) * inside;
        const double dx = (x - 160.0) / 128.0;
        const double dy = (y - FLOOR) / 17.0;
        const double pool = 0.4 * (1.0 - smoothstep(0.55, 1.0, std::sqrt(dx * dx + dy * dy)));
        return static_cast<float>(std::max(haze, pool));
    });
    // The dancer's shadow on the floor, under her feet.
    fill_ellipse(raster, {pose.hip.x + 6.0, FLOOR + 3.0}, 26.0, 4.0, 0.0, 0.3f);
    draw_dancer(raster, pose, 0.0f);
}
