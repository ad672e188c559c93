#pragma once

#include "geometry/Circle.h"

// Cheap facts about a pair's time of contact, proved in double precision with
// margins far above the rounding of ComputeIntercept, so that the fast engine
// may skip the exact computation without changing any result it could gather.

// True only when ComputeIntercept(first, second) is certainly negative: the
// circles move without relative acceleration, and they either recede along
// the line of centres or approach on a path that misses. False means "not
// proved", never "they touch".
bool UniformPairMisses(const Circle& first, const Circle& second);

// A time before which the circles cannot meet, with half of it kept as a
// margin for the root solver's error: the longer of the time to come within
// r1 + r2 + 1 of each other (the largest contact distance of any model) and,
// for a receding pair under relative acceleration, the time before it can
// turn to close in. 0 when there
// is no useful bound: the circles are already that close and not receding,
// or a value is not finite or so large or so small that the bound could not
// be trusted.
double ContactTimeLowerBound(const Circle& first, const Circle& second);
// The same from the circles' motions and radii. A caller that only needs to
// know whether the bound exceeds `enough` may get a shorter one, still a
// bound, when the gap alone gives more than that: the turning time of a
// receding pair is then not worked out.
double ContactTimeLowerBound(const MotionState& first, double r1, const MotionState& second, double r2,
                             double enough = 0.0);

// Up to four pairs for ContactTimeLowerBound at once, lane by lane: a pair
// is the first circle's motion and radius in its lane of the f* arrays and the
// second's in the s* arrays.
struct BoundLanes {
    static constexpr int kWidth = 4;
    double fpx[kWidth], fpy[kWidth], fvx[kWidth], fvy[kWidth], fax[kWidth], fay[kWidth], fr[kWidth];
    double spx[kWidth], spy[kWidth], svx[kWidth], svy[kWidth], sax[kWidth], say[kWidth], sr[kWidth];
};
// out[lane] = ContactTimeLowerBound(first, second of the lane, enough) for lane < count,
// to the bit: the common case is worked out in vector lanes with the same
// operations, the rest (no relative acceleration, or a turning time to
// work out) one pair at a time.
void ContactTimeLowerBounds(const BoundLanes& lanes, int count, double enough, double* out);

// The bound for circles without relative acceleration, from their relative
// position and velocity and the sum of their radii, all finite and below
// 1e15 in magnitude (no square of them overflows).
double UniformContactTimeLowerBound(const Vec2& dp, const Vec2& dv, double sumR);
