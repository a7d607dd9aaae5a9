// For running a writer many times in one process (the tests and the
// benchmarks do): what the death of a program run would leave behind.
#pragma once

namespace repair {

// Releases every writer lock this process holds and keeps the markers, as
// the death of the process would (WriterLock.h).
void AbandonWriterLocks();
// The same for a run that was preparing or doing its writing (Recovery.h).
void AbandonWriting();

}  // namespace repair
