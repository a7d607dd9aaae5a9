// For the test that proves what the record locks of shared handles
// (SharedRecords.h) prevent, and for nothing else: no program calls these.
#pragma once

namespace keyed {

// From now on this process's stores into shared handles take no lock
// (their reads still do), so that readers beside it can be shown to copy
// records half old and half new.
void StoreSharedRecordsUnlockedForTest();

// From now on this process's writes of a whole record into a shared handle
// are made as a writer preempted in the middle of its store would make
// them: the first half, a pause, the second half, all inside the record's
// lock when stores take one. A single write of a few hundred bytes is
// over too soon for a reader to meet it half done, so without this a test
// could not show that the locks are needed.
void StoreSharedRecordsInTwoHalvesForTest();

}  // namespace keyed
