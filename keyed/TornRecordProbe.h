// For the test that proves what the record locks of shared handles
// (SharedRecords.h) prevent, and for nothing else: no program calls it.
#pragma once

namespace keyed {

// From now on this process's stores into shared handles take no lock
// (their reads still do), so that readers beside it can be shown to copy
// records half old and half new.
void StoreSharedRecordsUnlockedForTest();

}  // namespace keyed
