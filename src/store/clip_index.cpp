// The library's clip index: its one instance, nodes of 64 and 16.
#include "store/clip_index_impl.h"

template class BasicClipIndex<64, 16>;
