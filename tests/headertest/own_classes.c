/* A host with clip classes of its own (a house header of its compiler, of
 * the shared layout) defines RBN_OWN_CLIP_CLASSES: every public header then
 * gives the C interface over the host's types and defines none of its own,
 * so nothing is defined twice, in C and in C++. */
#include <stddef.h>
#include <stdint.h>

/* The record, plain in both languages. */
#pragma pack(push, 4)
typedef struct HXCLIP {
  uint32_t dwSrcIn;
  uint32_t dwSrcOut;
  uint8_t bMiddle[28];
  char* pszClip;
  char* pszFile;
  uint8_t bRest[136];
} HXCLIP;
#pragma pack(pop)

#ifdef __cplusplus
class CTCRange {
public:
  virtual ~CTCRange() {}
  uint32_t dwIn;
  uint32_t dwDur;
  uint8_t bReserved[160];
};
class CClip : public virtual CTCRange, public virtual HXCLIP {
public:
  ~CClip() {}
  uint64_t qwValue;
  uint32_t dwReserved16;
  uint32_t dwMark;
  uint8_t bReserved24[24];
};
class CMasterClip : public CClip {
public:
  uint8_t bReserved48[1552];
};
typedef struct CTCRangeOps {
  int host;
} CTCRangeOps;
struct HXCLIPHEAD {
  int host;
};
#else
typedef struct CTCRange {
  const void* pOps;
  uint32_t dwIn;
  uint32_t dwDur;
  uint8_t bReserved[160];
} CTCRange;
typedef struct CMasterClip {
  uint64_t qwParts[246];
} CMasterClip;
typedef struct CClip {
  uint64_t qwParts[52];
} CClip;
typedef struct CTCRangeOps {
  int host;
} CTCRangeOps;
typedef struct HXCLIPHEAD {
  int host;
} HXCLIPHEAD;
#endif

#define RBN_OWN_CLIP_CLASSES
#include <reelbin/hxclipctl.h>
#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>

/* The C interface takes the host's objects and records as they are. */
int ownClassesRound(CMasterClip* clip, HXCLIP* record, void* handle);
int ownClassesRound(CMasterClip* clip, HXCLIP* record, void* handle) {
  int failed = 0;
  failed |= hxClipSetClipName(clip, "NEWS");
  failed |= hxClipGetClip(clip, record);
  failed |= rbnAddClip(handle, clip) != RBN_OK;
  failed |= hxClipCopy(clip, clip);
  failed |= _rbnAddEdlLine(handle, record, NULL) != RBN_OK;
  return failed | (hxClipGetClipName(clip) == NULL);
}
