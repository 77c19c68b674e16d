// The media files scan and conform look at: paths walked into files, image
// sequences gathered into one, and each probed through reelbin_load.
//
// A path named by the user is always probed, whatever its name; a folder
// gives the files whose names end as media files do (a list of the usual
// extensions), the rest counted as skipped. Folders found inside a folder
// are walked only with --recursive, never through a link (no loop). Numbered
// images of one folder (shot_0001.png, shot_0002.png, ...) whose numbers
// follow on one another are one sequence, probed as FFmpeg's image2 reads
// it. Paths are names of files only: none is given to a shell or read as
// anything but a local file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <reelbin/reelbin_load.h>

namespace rbtool {

struct MediaFile {
  std::string path;     // the file, or a sequence's pattern (shot_%04d.png)
  std::string name;     // the clip name it gives: its base name without the extension (a sequence's stem)
  bool sequence = false;
  uint32_t first = 0;   // a sequence's first number
  uint32_t count = 1;   // a sequence's images
};

struct MediaWalk {
  std::vector<MediaFile> files;  // in path order
  uint64_t skipped = 0;          // files in folders that are not named as media
  std::vector<std::string> missing;  // paths that are neither file nor folder
};

// Walks the paths as above.
MediaWalk WalkMedia(const std::vector<std::string>& paths, bool recursive);

// rblProbeMedia or rblProbeSequence of the file at fps.
uint32_t ProbeMediaFile(const MediaFile& file, uint32_t fps, RBLMEDIA* media);

// Whether this build reads media at all (reelbin_load was built with FFmpeg).
bool MediaBuiltIn();

// A clip's file as a media file: an image sequence's pattern (a "%0Nd" in
// its name, as scan writes one) from the first number its folder holds.
// False for a pattern whose folder holds none of its images.
bool MediaFileOf(const std::string& file, MediaFile* media);

// Poster frames at this width, in pixels.
constexpr uint32_t kPosterWidth = 96;

// The JPEG of the picture at a clip's source in (counted at fps, the list's
// rate), or empty where its media is missing or has no pictures. A relative
// file is looked for as given, then in the list's folder.
std::string PosterOf(const std::string& file, const std::string& listFolder, uint32_t srcIn, uint32_t fps);

}  // namespace rbtool
