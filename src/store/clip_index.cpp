// The library's clip index.
#include "store/clip_index_ops.h"

template class BasicClipIndex<64, 16>;
