// The library's store: the store's rules over the clip index.
#include "store/master_lookup.h"

#include "store/insert_ops.h"
#include "store/master_lookup_ops.h"

template class BasicMasterLookup<ClipIndex>;
