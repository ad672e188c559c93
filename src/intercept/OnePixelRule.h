#pragma once

// For tests only; the program never includes this. While onePixelRuleOnly is
// set, ComputeIntercept returns the pick of the one-pixel rule unchanged also
// for pairs inside the one-pixel clearance, where its own rule can differ:
// what tests compare whole runs against.
namespace InterceptTesting {
extern bool onePixelRuleOnly;
}
