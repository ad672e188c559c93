#pragma once

// For tests only; the program never includes this. While writtenRuleOnly is
// set, ComputeIntercept returns the pick of the written rules unchanged also
// for pairs inside the one-pixel clearance, where its own rule can differ:
// the reference that tests compare whole runs against.
namespace InterceptTesting {
extern bool writtenRuleOnly;
}
