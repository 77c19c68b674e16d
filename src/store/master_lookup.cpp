// The library's store: its one instance, the rules over the clip index.
#include "store/master_lookup.h"

#include "store/master_lookup_add.h"
#include "store/master_lookup_impl.h"

template class BasicMasterLookup<ClipIndex>;
