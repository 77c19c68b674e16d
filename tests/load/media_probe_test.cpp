// Probing media: the facts of files made here with the ffmpeg program (test
// pattern and tone at 25, 29.97 drop frame and 24 fps, MXF OP1a and MOV with
// a start timecode, an MP4 without, a WAV, an image sequence, copies cut
// short, files that are not media, a name that is not ASCII), the paths
// that must never reach one of FFmpeg's protocols, and the conversion of a
// media range to a list's rate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <reelbin/reelbin_load.h>

#if !defined(_WIN32)
#  include <spawn.h>
#  include <sys/wait.h>
#  include <unistd.h>
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;

// 2024-05-06T07:08:09Z as 100 ns ticks since 1601.
constexpr int64_t kTagged = 133594528890000000LL;

bool BuiltWithMedia() {
  RBLMEDIA media{};
  media.dwSize = sizeof media;
  return rblProbeMedia("", 0, &media) != RBL_E_NO_MEDIA;
}

// Runs ffmpeg with the arguments, no shell between; true when it made its
// file.
bool Ffmpeg(std::vector<std::string> args) {
#if defined(_WIN32)
  (void)args;
  return false;
#else
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

long ProcessId() {
#if defined(_WIN32)
  return 0;  // no media is made there
#else
  return static_cast<long>(getpid());
#endif
}

void CutTo(const fs::path& from, const fs::path& to, size_t bytes) {
  std::ifstream in(from, std::ios::binary);
  std::string data(bytes, '\0');
  in.read(data.data(), static_cast<std::streamsize>(bytes));
  std::ofstream(to, std::ios::binary).write(data.data(), in.gcount());
}

class MediaProbe : public testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!BuiltWithMedia()) return;
    const char* tmp = std::getenv("REELBIN_TEST_TMP");
    // A folder of this process's own: the tests of the suite may run as
    // processes side by side, each making its media.
    s_dir = fs::path(tmp != nullptr ? tmp : fs::temp_directory_path().string()) /
            ("media_probe_" + std::to_string(ProcessId()));
    fs::remove_all(s_dir);
    fs::create_directories(s_dir / "seq");
    const auto at = [](const char* name) { return (s_dir / name).string(); };
    const std::vector<std::string> pattern25 = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi",
                                                "-i", "sine=frequency=1000:sample_rate=48000"};
    auto with = [](std::vector<std::string> a, std::vector<std::string> b) {
      a.insert(a.end(), b.begin(), b.end());
      return a;
    };
    s_made = Ffmpeg(with(pattern25, {"-t", "3", "-c:v", "mpeg2video", "-c:a", "pcm_s16le", "-timecode", "10:00:00:00",
                                     "-metadata", "reel_name=TAPE01", "-metadata", "creation_time=2024-05-06T07:08:09Z",
                                     "-f", "mxf", at("op1a.mxf")})) &&
             Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001", "-f", "lavfi", "-i", "sine", "-t", "3",
                     "-c:v", "mpeg4", "-c:a", "aac", "-timecode", "01:00:00;00", "-metadata",
                     "creation_time=2024-05-06T07:08:09Z", at("ntsc.mov")}) &&
             Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=24", "-f", "lavfi", "-i", "sine", "-t", "2", "-c:v",
                     "mpeg4", "-c:a", "aac", at("film.mp4")}) &&
             Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "3", "-c:v", "mpeg4", "-movflags",
                     "+faststart", at("whole.mov")}) &&
             Ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "2", at("tone.wav")}) &&
             Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "12", at("seq/shot_%04d.png")}) &&
             Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=24", "-t", "1", "-c:v", "mpeg4",
                     at("Überfahrt Nacht.mp4")});
    // Red for a second, then blue, a key picture only every 100 frames and
    // none at the change of colour:
    // a poster of frame 30 is decoded on from the red key picture at 0.
    s_made = s_made && Ffmpeg({"-f", "lavfi", "-i",
                               "color=red:s=160x90:r=25:d=1[a];color=blue:s=160x90:r=25:d=1[b];[a][b]concat=n=2",
                               "-c:v", "mpeg4", "-g", "100", "-sc_threshold", "1000000000", "-q:v", "2", at("red-blue.mp4")});
    if (!s_made) return;
    // Faststart keeps the index ahead of the pictures, so half a copy still
    // opens; a copy without the index at the end does not.
    CutTo(s_dir / "whole.mov", s_dir / "half.mov", fs::file_size(s_dir / "whole.mov") / 2);
    CutTo(s_dir / "film.mp4", s_dir / "headless.mp4", fs::file_size(s_dir / "film.mp4") / 2);
    // An MXF cut short loses the index at its end: its pictures are counted.
    CutTo(s_dir / "op1a.mxf", s_dir / "half.mxf", fs::file_size(s_dir / "op1a.mxf") / 2);
    // A '%' of a file's own name is no image sequence's number.
    fs::copy_file(s_dir / "seq" / "shot_0001.png", s_dir / "still%d.png");
    std::ofstream(s_dir / "notes.mov") << "not a movie at all\n";
    std::ofstream(s_dir / "list.ffconcat") << "ffconcat version 1.0\nfile op1a.mxf\n";
    std::ofstream(s_dir / "list.m3u8") << "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3,\nop1a.mxf\n#EXT-X-ENDLIST\n";
  }

  static void TearDownTestSuite() {
    std::error_code error;
    if (!s_dir.empty()) fs::remove_all(s_dir, error);
  }

  void SetUp() override {
    if (!BuiltWithMedia()) GTEST_SKIP() << "built without FFmpeg";
    ASSERT_TRUE(s_made) << "the ffmpeg program did not make the test media";
  }

  static std::string At(const char* name) { return (s_dir / name).string(); }

  static fs::path s_dir;
  static bool s_made;
};

fs::path MediaProbe::s_dir;
bool MediaProbe::s_made = false;

TEST_F(MediaProbe, EachFileGivesItsRateStartLengthAndDates) {
  struct Case {
    const char* file;
    uint32_t flags;
    uint32_t num, den, fps;
    uint32_t start, frames;
    const char* timecode;
    const char* reel;
    const char* format;
  };
  const uint32_t av = RBL_MEDIA_VIDEO | RBL_MEDIA_AUDIO;
  for (const Case& c : std::vector<Case>{
           {"op1a.mxf", av | RBL_MEDIA_TIMECODE | RBL_MEDIA_CREATED, 25, 1, 25, 900000, 75, "10:00:00:00", "TAPE01", "mxf"},
           {"ntsc.mov", av | RBL_MEDIA_TIMECODE | RBL_MEDIA_DROP_FRAME | RBL_MEDIA_CREATED, 30000, 1001, 30, 107892, 90,
            "01:00:00;00", "", "mov"},
           {"film.mp4", av, 24, 1, 24, 0, 48, "", "", "mov"},
           {"tone.wav", RBL_MEDIA_AUDIO | RBL_MEDIA_COUNTED, 25, 1, 25, 0, 50, "", "", "wav"},
           {"Überfahrt Nacht.mp4", RBL_MEDIA_VIDEO, 24, 1, 24, 0, 24, "", "", "mov"},
           {"still%d.png", RBL_MEDIA_VIDEO | RBL_MEDIA_COUNTED, 25, 1, 25, 0, 1, "", "", "image2"},
       }) {
    SCOPED_TRACE(c.file);
    RBLMEDIA media{};
    media.dwSize = sizeof media;
    ASSERT_EQ(rblProbeMedia(At(c.file).c_str(), 25, &media), RBL_OK) << media.szWhy;
    EXPECT_EQ(media.dwFlags, c.flags);
    EXPECT_EQ(media.dwRateNum, c.num);
    EXPECT_EQ(media.dwRateDen, c.den);
    EXPECT_EQ(media.dwFrameRate, c.fps);
    EXPECT_EQ(media.dwStart, c.start);
    EXPECT_EQ(media.dwFrames, c.frames);
    EXPECT_EQ(media.dwHeaderFrames, c.frames);
    EXPECT_STREQ(media.szTimecode, c.timecode);
    EXPECT_STREQ(media.szReel, c.reel);
    EXPECT_STREQ(media.szFormat, c.format);
    if ((c.flags & RBL_MEDIA_CREATED) != 0) {
      EXPECT_EQ(media.llCreated, kTagged);
    } else {
      // The file's own time: made by this run, so after the tagged date.
      EXPECT_GT(media.llCreated, kTagged);
    }
    EXPECT_EQ(media.dwWidth, (c.flags & RBL_MEDIA_VIDEO) == 0 ? 0u : (c.flags & RBL_MEDIA_COUNTED) != 0 ? 64u : 160u);
  }
}

TEST_F(MediaProbe, SoundAloneCountsAtTheRateAsked) {
  for (const uint32_t fps : {24u, 25u, 30u}) {
    SCOPED_TRACE(fps);
    RBLMEDIA media{};
    media.dwSize = sizeof media;
    ASSERT_EQ(rblProbeMedia(At("tone.wav").c_str(), fps, &media), RBL_OK);
    EXPECT_EQ(media.dwFrameRate, fps);
    EXPECT_EQ(media.dwFrames, 2 * fps);
  }
}

TEST_F(MediaProbe, AnImageSequenceIsOneClipOfItsImages) {
  RBLMEDIA media{};
  media.dwSize = sizeof media;
  ASSERT_EQ(rblProbeSequence(At("seq/shot_%04d.png").c_str(), 1, 30, &media), RBL_OK) << media.szWhy;
  EXPECT_EQ(media.dwFlags, RBL_MEDIA_VIDEO | RBL_MEDIA_SEQUENCE | RBL_MEDIA_COUNTED);
  EXPECT_EQ(media.dwFrames, 12u);
  EXPECT_EQ(media.dwFrameRate, 30u);
  EXPECT_EQ(media.dwWidth, 64u);
  // From a later first image the sequence is shorter by as many.
  ASSERT_EQ(rblProbeSequence(At("seq/shot_%04d.png").c_str(), 5, 30, &media), RBL_OK) << media.szWhy;
  EXPECT_EQ(media.dwFrames, 8u);
}

TEST_F(MediaProbe, ACopyCutShortCountsThePicturesItHolds) {
  RBLMEDIA media{};
  media.dwSize = sizeof media;
  ASSERT_EQ(rblProbeMedia(At("half.mov").c_str(), 25, &media), RBL_OK) << media.szWhy;
  EXPECT_EQ(media.dwFlags & RBL_MEDIA_CUT_SHORT, RBL_MEDIA_CUT_SHORT);
  EXPECT_EQ(media.dwHeaderFrames, 75u);
  EXPECT_GT(media.dwFrames, 0u);
  EXPECT_LT(media.dwFrames, 75u);
  ASSERT_EQ(rblProbeMedia(At("whole.mov").c_str(), 25, &media), RBL_OK) << media.szWhy;
  EXPECT_EQ(media.dwFlags & RBL_MEDIA_CUT_SHORT, 0u);
  EXPECT_EQ(media.dwFrames, 75u);
  // Half the bytes of an MXF of 75 pictures hold about half of them.
  ASSERT_EQ(rblProbeMedia(At("half.mxf").c_str(), 25, &media), RBL_OK) << media.szWhy;
  EXPECT_EQ(media.dwFlags & RBL_MEDIA_CUT_SHORT, RBL_MEDIA_CUT_SHORT);
  EXPECT_EQ(media.dwHeaderFrames, 75u);
  EXPECT_GT(media.dwFrames, 25u);
  EXPECT_LT(media.dwFrames, 50u);
}

TEST_F(MediaProbe, WhatIsNotMediaSaysWhy) {
  struct Case {
    std::string path;
    const char* why;
  };
  for (const Case& c : std::vector<Case>{
           {At("notes.mov"), "not a media file FFmpeg reads"},
           {At("headless.mp4"), "not a media file FFmpeg reads"},
           {At("missing.mxf"), "No such file or directory"},
       }) {
    SCOPED_TRACE(c.path);
    RBLMEDIA media{};
    media.dwSize = sizeof media;
    EXPECT_EQ(rblProbeMedia(c.path.c_str(), 25, &media), RBL_E_MEDIA);
    EXPECT_STREQ(media.szWhy, c.why);
    EXPECT_EQ(media.dwFlags, 0u);
  }
}

TEST_F(MediaProbe, APathNeverOpensAProtocolOrAListOfOtherFiles) {
  // Each names a real media file through something other than a plain
  // local name; a probe that followed any of them would read op1a.mxf.
  const std::string real = At("op1a.mxf");
  for (const std::string& path : std::vector<std::string>{
           "file:" + real,
           "subfile:,,start,0,end,0,,:" + real,
           "concat:" + real + "|" + real,
           "async:" + real,
           "cache:" + real,
           At("list.ffconcat"),
           At("list.m3u8"),
       }) {
    SCOPED_TRACE(path);
    RBLMEDIA media{};
    media.dwSize = sizeof media;
    EXPECT_EQ(rblProbeMedia(path.c_str(), 25, &media), RBL_E_MEDIA);
    // Nothing was opened: no container, no streams.
    EXPECT_STREQ(media.szFormat, "");
    EXPECT_EQ(media.dwFlags, 0u);
  }
  RBLMEDIA media{};
  media.dwSize = sizeof media;
  EXPECT_EQ(rblProbeMedia(At("list.ffconcat").c_str(), 25, &media), RBL_E_MEDIA);
  EXPECT_STREQ(media.szWhy, "not a container of media");
}

int32_t Gather(void* user, const char* bytes, size_t length) {
  static_cast<std::string*>(user)->append(bytes, length);
  return 1;
}

int32_t Refuse(void*, const char*, size_t) { return 0; }

// The poster's mean colour, as the ffmpeg program reads the JPEG back.
std::string MeanColour(const fs::path& jpeg) {
  const fs::path rgb = jpeg.string() + ".rgb";
  if (!Ffmpeg({"-i", jpeg.string(), "-vf", "scale=1:1", "-f", "rawvideo", "-pix_fmt", "rgb24", rgb.string()})) return "";
  std::ifstream in(rgb, std::ios::binary);
  unsigned char pixel[3] = {};
  in.read(reinterpret_cast<char*>(pixel), 3);
  if (in.gcount() != 3) return "";
  if (pixel[0] > 160 && pixel[1] < 80 && pixel[2] < 80) return "red";
  if (pixel[2] > 160 && pixel[0] < 80 && pixel[1] < 80) return "blue";
  return "other";
}

TEST_F(MediaProbe, APosterIsTheJpegOfTheFrameAsked) {
  RBLMEDIA media{};
  media.dwSize = sizeof media;
  ASSERT_EQ(rblProbeMedia(At("red-blue.mp4").c_str(), 25, &media), RBL_OK) << media.szWhy;
  ASSERT_EQ(media.dwFrames, 50u);
  struct Case {
    uint32_t frame;
    uint32_t width;
    const char* colour;
    uint32_t height;  // of the JPEG: the picture's shape kept, even
  };
  for (const Case& c : std::vector<Case>{
           {0, 160, "red", 90},
           {24, 96, "red", 54},
           {30, 96, "blue", 54},   // decoded on from the key picture at 0
           {49, 64, "blue", 36},
           {400, 64, "blue", 36},  // past the end: the last picture
       }) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame);
    std::string jpeg;
    ASSERT_EQ(rblMediaPoster(At("red-blue.mp4").c_str(), &media, c.frame, c.width, &Gather, &jpeg), RBL_OK);
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_EQ(jpeg.substr(0, 3), std::string("\xFF\xD8\xFF"));
    // The frame's size from the JPEG's start-of-frame marker.
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    const auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(jpeg[at])); };
    EXPECT_EQ(byte(sof + 5) << 8 | byte(sof + 6), c.height);
    EXPECT_EQ(byte(sof + 7) << 8 | byte(sof + 8), c.width);
    const fs::path file = s_dir / ("poster-" + std::to_string(c.frame) + ".jpg");
    std::ofstream(file, std::ios::binary) << jpeg;
    EXPECT_EQ(MeanColour(file), c.colour);
  }
}

TEST_F(MediaProbe, APosterOfWhatHasNoPicturesIsRefused) {
  RBLMEDIA media{};
  media.dwSize = sizeof media;
  ASSERT_EQ(rblProbeMedia(At("tone.wav").c_str(), 25, &media), RBL_OK);
  std::string jpeg;
  EXPECT_EQ(rblMediaPoster(At("tone.wav").c_str(), &media, 0, 160, &Gather, &jpeg), RBL_E_MEDIA);
  EXPECT_EQ(rblMediaPoster(At("notes.mov").c_str(), &media, 0, 160, &Gather, &jpeg), RBL_E_MEDIA);
  EXPECT_EQ(jpeg, "");
  ASSERT_EQ(rblProbeMedia(At("film.mp4").c_str(), 25, &media), RBL_OK);
  EXPECT_EQ(rblMediaPoster(At("film.mp4").c_str(), &media, 0, 160, &Refuse, nullptr), RBL_E_WRITE);
  for (const uint32_t width : {0u, 15u, 1025u}) {
    EXPECT_EQ(rblMediaPoster(At("film.mp4").c_str(), &media, 0, width, &Gather, &jpeg), RBL_E_OPTIONS);
  }
  EXPECT_EQ(rblMediaPoster(At("film.mp4").c_str(), &media, 0, 160, nullptr, nullptr), RBL_E_ARGUMENT);
  // A sequence's poster is its image.
  ASSERT_EQ(rblProbeSequence(At("seq/shot_%04d.png").c_str(), 1, 25, &media), RBL_OK);
  EXPECT_EQ(rblMediaPoster(At("seq/shot_%04d.png").c_str(), &media, 3, 32, &Gather, &jpeg), RBL_OK);
  EXPECT_EQ(jpeg.substr(0, 2), std::string("\xFF\xD8"));
}

TEST(MediaArguments, NullAndSmallRecordsAreRefused) {
  RBLMEDIA media{};
  media.dwSize = sizeof media;
  EXPECT_EQ(rblProbeMedia(nullptr, 25, &media), RBL_E_ARGUMENT);
  EXPECT_EQ(rblProbeMedia("x.mov", 25, nullptr), RBL_E_ARGUMENT);
  EXPECT_EQ(rblProbeSequence(nullptr, 0, 25, &media), RBL_E_ARGUMENT);
  EXPECT_EQ(rblProbeMedia("x.mov", 1001, &media), RBL_E_OPTIONS);
  media.dwSize = sizeof media - 1;
  EXPECT_EQ(rblProbeMedia("x.mov", 25, &media), RBL_E_ARGUMENT);
  uint32_t in = 0, out = 0;
  EXPECT_EQ(rblMediaRange(&media, 25, &in, &out), RBL_E_ARGUMENT);
  media.dwSize = sizeof media;
  EXPECT_EQ(rblMediaRange(&media, 25, nullptr, &out), RBL_E_ARGUMENT);
  EXPECT_EQ(rblMediaRange(nullptr, 25, &in, &out), RBL_E_ARGUMENT);
}

TEST(MediaArguments, ARangeConvertsToTheListsRateWhereExact) {
  struct Case {
    uint32_t fps, num, den, start, frames;  // the media's
    uint32_t listFps;
    uint32_t status, in, out;
  };
  for (const Case& c : std::vector<Case>{
           {25, 25, 1, 900000, 75, 25, RBL_OK, 900000, 900075},
           {25, 25, 1, 900000, 75, 30, RBL_OK, 1080000, 1080090},
           {25, 25, 1, 900000, 75, 50, RBL_OK, 1800000, 1800150},
           {24, 24, 1, 0, 48, 30, RBL_OK, 0, 60},
           {24, 24, 1, 0, 47, 30, RBL_E_RATE, 0, 59},  // 58.75 frames: the nearest
           {30, 30, 1, 1, 90, 25, RBL_E_RATE, 1, 76},  // 0.83 and 75.83
           {30, 30, 1, 0, 0, 30, RBL_OK, 0, 0},
           // 29.97 counts one for one at 30, drop frame or not.
           {30, 30000, 1001, 107892, 90, 30, RBL_OK, 107892, 107982},
           // At 25, by time: 01:00:00;00 drop frame is an hour, 90000 at 25.
           {30, 30000, 1001, 107892, 90, 25, RBL_E_RATE, 90000, 90075},
           {24, 24000, 1001, 0, 24000, 30, RBL_OK, 0, 30030},
           // A record without the fraction: the whole rate.
           {25, 0, 0, 0, 75, 30, RBL_OK, 0, 90},
           {25, 25, 1, UINT32_MAX - 10, 10, 50, RBL_E_OPTIONS, 0, 0},  // past 2^32 frames
           {25, 25, 1u << 21, 0, 10, 50, RBL_E_OPTIONS, 0, 0},         // a fraction it cannot take
           {0, 25, 1, 0, 10, 25, RBL_E_OPTIONS, 0, 0},
       }) {
    SCOPED_TRACE(testing::Message() << c.start << "+" << c.frames << " at " << c.num << "/" << c.den << " to "
                                    << c.listFps);
    RBLMEDIA media{};
    media.dwSize = sizeof media;
    media.dwFrameRate = c.fps;
    media.dwRateNum = c.num;
    media.dwRateDen = c.den;
    media.dwStart = c.start;
    media.dwFrames = c.frames;
    uint32_t in = 0, out = 0;
    EXPECT_EQ(rblMediaRange(&media, c.listFps, &in, &out), c.status);
    if (c.status == RBL_E_OPTIONS) continue;
    EXPECT_EQ(in, c.in);
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
