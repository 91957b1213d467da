#pragma once

// A descriptor that becomes readable once the program has been asked to end, or -1 (the
// default) for none; POSIX only. A write that waits for a stalled line watches it too, so
// that the request ends the write at once, as a failed one, instead of after its time-out
// of 100 ms a byte; the descriptor is only looked at, never read.
int& endRequestDescriptor();
