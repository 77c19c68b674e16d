// The process-wide registry of open clip spaces.
#pragma once

class CReelbin;

// The instance behind a handle that is open, or null for a null handle or one
// that is not open. Every exported function but rbnOpen and rbnClose starts
// here and answers null as it answers a null handle. Any pointer may be
// passed: it is never dereferenced, only compared, in constant time and
// without a lock.
CReelbin* rbnInstance(void* handle) noexcept;

// As rbnInstance, and logs format (one "%lX") with RBN_E_NULL_HANDLE when
// the handle is not open.
CReelbin* rbnInstanceOrLog(void* handle, const char* format);
