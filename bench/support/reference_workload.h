#pragma once

// One fixed pure workload, timed in the same run as a benchmark's figures, so that figures taken on
// machines of different speed can be compared: sorting a million seeded integers.
namespace pm::bench {

// The fastest of a few runs, in milliseconds.
double referenceWorkloadMs();

}  // namespace pm::bench
