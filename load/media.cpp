// The media module: probing media files and their poster frames through
// FFmpeg's libraries. Built as a module of its own (libreelbin_media) that
// the loading library opens on its first media call, so that a host that
// reads no media never loads FFmpeg and its many libraries. One file (or
// one image sequence) is opened through libavformat, its headers read, its
// facts handed over as an RBLMEDIA.
//
// A probe never decodes a picture: the demuxer's header and, where the
// header leaves the streams unknown (an MPEG transport stream), a short
// look at the first packets, as FFmpeg's own probe does. The path is given
// to FFmpeg as "file:PATH", so that a name never picks a protocol, and only
// the "file" protocol and the demuxers of files that hold their own media
// are allowed: a playlist or a concat list would open further files by
// names the file itself gives.
#include "media.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <reelbin/hxutil.h>

#include "text.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/parseutils.h>
#include <libavutil/timecode.h>
#include <libswscale/swscale.h>
}

namespace rbload {

uint32_t NominalRate(int64_t num, int64_t den) {
  if (num <= 0 || den <= 0) return 0;
  const int64_t whole = (num + den / 2) / den;
  return whole > 0 && whole <= 1000 ? static_cast<uint32_t>(whole) : 0;
}

void CopyField(char* field, size_t size, const std::string& text) {
  if (size == 0) return;
  const std::string kept = CutName(text, size - 1);
  std::memcpy(field, kept.data(), kept.size());
  field[kept.size()] = '\0';
}

namespace {


// A fresh RBLMEDIA, the host's dwSize kept.
void Clear(RBLMEDIA* media) {
  const uint32_t size = media->dwSize;
  std::memset(media, 0, sizeof *media);
  media->dwSize = size;
  media->llCreated = -1;
}

// Containers of media of their own; no playlists, no lists of other files.
constexpr const char* kFormats =
    "mxf,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,mpegvideo,m4v,h264,hevc,dv,gxf,flv,asf,ogg,"
    "wav,w64,aiff,caf,flac,mp3,aac,ac3,eac3,image2,png_pipe,jpeg_pipe,tiff_pipe,dpx_pipe,exr_pipe,bmp_pipe,"
    "webp_pipe,j2k_pipe";

// No probe takes longer than this, whatever the file holds.
constexpr auto kProbeTime = std::chrono::seconds(10);

int PastDeadline(void* user) {
  return std::chrono::steady_clock::now() > *static_cast<std::chrono::steady_clock::time_point*>(user) ? 1 : 0;
}

void Quieten() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// A tag of the container, else of its first stream that has it.
const char* Tag(const AVFormatContext* format, const char* key) {
  if (const AVDictionaryEntry* entry = av_dict_get(format->metadata, key, nullptr, 0)) return entry->value;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (const AVDictionaryEntry* entry = av_dict_get(format->streams[i]->metadata, key, nullptr, 0)) {
      return entry->value;
    }
  }
  return nullptr;
}

const AVStream* PictureStream(const AVFormatContext* format) {
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
      return stream;
    }
  }
  return nullptr;
}

bool HasSound(const AVFormatContext* format) {
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return true;
  }
  return false;
}

AVRational RateOf(const AVStream* stream) {
  if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) return stream->avg_frame_rate;
  if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0) return stream->r_frame_rate;
  return AVRational{0, 1};
}

// Whether the header alone left something a clip needs unknown.
bool NeedsPackets(const AVFormatContext* format) {
  if (format->nb_streams == 0 || (format->ctx_flags & AVFMTCTX_NOHEADER) != 0) return true;
  const AVStream* picture = PictureStream(format);
  return picture != nullptr && (RateOf(picture).num == 0 || picture->codecpar->width == 0);
}

// Seconds of the whole file, or of the stream where the container says
// nothing; negative when neither knows.
double Seconds(const AVFormatContext* format, const AVStream* stream) {
  if (stream != nullptr && stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  }
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
    return static_cast<double>(format->duration) / AV_TIME_BASE;
  }
  return -1;
}

// The picture stream's frames: its own count where the container keeps
// one, else its length at its rate.
int64_t PictureFrames(const AVFormatContext* format, const AVStream* stream, AVRational rate) {
  if (stream->nb_frames > 0) return stream->nb_frames;
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    return av_rescale_q_rnd(stream->duration, stream->time_base, av_inv_q(rate),
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF));
  }
  const double seconds = Seconds(format, nullptr);
  return seconds > 0 ? std::llround(seconds * av_q2d(rate)) : -1;
}

// Whether the picture of frame (from the stream's start) lies whole in the
// file: a seek before it, then packets up to it, the last one read ending
// within the file's bytes. Seeks land on the key picture before.
bool FrameIsWhole(AVFormatContext* format, const AVStream* stream, AVRational rate, int64_t frame, int64_t size) {
  const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  const int64_t at = start + av_rescale_q(frame, av_inv_q(rate), stream->time_base);
  if (av_seek_frame(format, stream->index, at, AVSEEK_FLAG_BACKWARD) < 0) return false;
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) return false;
  bool whole = false;
  for (int read = 0; read < 512 && av_read_frame(format, packet) >= 0; ++read) {
    const bool ours = packet->stream_index == stream->index;
    const int64_t when = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    const bool there = ours && when != AV_NOPTS_VALUE && when >= at;
    if (there) {
      whole = (packet->flags & AV_PKT_FLAG_CORRUPT) == 0 &&
              (packet->pos < 0 || size <= 0 || packet->pos + packet->size <= size);
    }
    av_packet_unref(packet);
    if (there) break;
  }
  av_packet_free(&packet);
  return whole;
}

// The frames whose pictures the file holds whole, of the frames its header
// claims: a copy cut short keeps the header of the whole. The last picture
// is looked for; only where it is missing are the pictures counted, packet
// by packet from the start (a cut file has lost the index seeks need).
int64_t WholeFrames(AVFormatContext* format, const AVStream* stream, AVRational rate, int64_t frames) {
  if (format->pb == nullptr || (format->iformat->flags & AVFMT_NOFILE) != 0) return frames;
  const int64_t size = avio_size(format->pb);
  if (FrameIsWhole(format, stream, rate, frames - 1, size)) return frames;
  if (avformat_seek_file(format, -1, INT64_MIN, 0, 0, 0) < 0 && avio_seek(format->pb, 0, SEEK_SET) < 0) return 0;
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) return 0;
  int64_t whole = 0;
  while (whole < frames && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream->index && (packet->flags & AV_PKT_FLAG_CORRUPT) == 0 &&
        (packet->pos < 0 || size <= 0 || packet->pos + packet->size <= size)) {
      ++whole;
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return whole;
}

// An open input: its deadline outlives the context whose interrupt
// callback reads it, as the close may still call it.
struct Input {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + kProbeTime;
  AVFormatContext* format = nullptr;
  AVDictionary* options = nullptr;
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() {
    av_dict_free(&options);
    avformat_close_input(&format);
  }
};

// Opens name (a sequence's pattern, from its image first, at fps) through
// the whitelists; why says what failed.
bool Open(Input& input, const std::string& name, bool sequence, uint32_t first, uint32_t fps, std::string* why) {
  Quieten();
  input.format = avformat_alloc_context();
  if (input.format == nullptr) {
    *why = "out of memory";
    return false;
  }
  input.format->interrupt_callback.callback = &PastDeadline;
  input.format->interrupt_callback.opaque = &input.deadline;
  av_dict_set(&input.options, "protocol_whitelist", "file", 0);
  av_dict_set(&input.options, "format_whitelist", kFormats, 0);
  const AVInputFormat* demuxer = nullptr;
  if (sequence) {
    demuxer = av_find_input_format("image2");
    av_dict_set(&input.options, "pattern_type", "sequence", 0);
    av_dict_set_int(&input.options, "start_number", first, 0);
    av_dict_set_int(&input.options, "framerate", fps, 0);
  } else {
    // A '%' in a file's own name is a character, not a sequence's number.
    av_dict_set(&input.options, "pattern_type", "none", 0);
  }
  const std::string url = "file:" + name;
  if (const int error = avformat_open_input(&input.format, url.c_str(), demuxer, &input.options); error < 0) {
    // avformat_open_input frees the context when it fails.
    input.format = nullptr;
    // The whitelists refuse with EINVAL: a container that is not one of
    // media (a playlist, a list of files).
    if (error == AVERROR(EINVAL)) {
      *why = "not a container of media";
    } else {
      *why = error == AVERROR_INVALIDDATA ? "not a media file FFmpeg reads" : ErrorText(error);
    }
    return false;
  }
  return true;
}

uint32_t Fail(RBLMEDIA* media, const std::string& why) {
  CopyField(media->szWhy, sizeof media->szWhy, Escaped(why));
  return RBL_E_MEDIA;
}

// The probe of both kinds: name is the file, or the image sequence's
// pattern with first its first number.
uint32_t Probe(const std::string& name, bool sequence, uint32_t first, uint32_t fps, RBLMEDIA* media) {
  Clear(media);
  Input open;
  if (std::string why; !Open(open, name, sequence, first, fps, &why)) return Fail(media, why);
  if (sequence) media->dwFirst = first;
  AVFormatContext* format = open.format;
  const bool looked = NeedsPackets(format);
  if (looked) {
    if (const int error = avformat_find_stream_info(format, nullptr); error < 0) return Fail(media, ErrorText(error));
  }

  CopyField(media->szFormat, sizeof media->szFormat,
            std::string(format->iformat->name).substr(0, std::string(format->iformat->name).find(',')));
  const AVStream* picture = PictureStream(format);
  const bool sound = HasSound(format);
  if (picture == nullptr && !sound) return Fail(media, "has neither picture nor sound");
  media->dwFlags |= (picture != nullptr ? RBL_MEDIA_VIDEO : 0u) | (sound ? RBL_MEDIA_AUDIO : 0u) |
                    (sequence ? RBL_MEDIA_SEQUENCE : 0u);

  AVRational rate = picture != nullptr ? RateOf(picture) : AVRational{0, 1};
  // A still (one picture, no rate of its own that timecodes count), an
  // image sequence (its images are its frames) or sound alone is counted
  // at the rate asked.
  const bool still = picture != nullptr && !sequence && (picture->codecpar->codec_id == AV_CODEC_ID_PNG ||
                                                         std::strstr(format->iformat->name, "_pipe") != nullptr);
  if (picture == nullptr || still || sequence || NominalRate(rate.num, rate.den) == 0) {
    rate = AVRational{static_cast<int>(fps), 1};
    media->dwFlags |= RBL_MEDIA_COUNTED;
  }
  media->dwRateNum = static_cast<uint32_t>(rate.num);
  media->dwRateDen = static_cast<uint32_t>(rate.den);
  media->dwFrameRate = NominalRate(rate.num, rate.den);

  const auto length = [&]() -> int64_t {
    if (still) return 1;
    if (picture != nullptr && (media->dwFlags & RBL_MEDIA_COUNTED) == 0) return PictureFrames(format, picture, rate);
    const double seconds = Seconds(format, nullptr);
    return seconds > 0 ? std::llround(seconds * fps) : -1;
  };
  int64_t frames = length();
  if (frames < 0 && !looked) {
    // Sound whose header gives no length (a WAV) has it from its packets.
    if (const int error = avformat_find_stream_info(format, nullptr); error < 0) return Fail(media, ErrorText(error));
    frames = length();
  }
  if (frames < 0) return Fail(media, "its length is not known");
  media->dwHeaderFrames = frames > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(frames);
  if (picture != nullptr && !still && !sequence && (media->dwFlags & RBL_MEDIA_COUNTED) == 0 && frames > 0) {
    const int64_t whole = WholeFrames(format, picture, rate, frames);
    if (whole < frames) {
      media->dwFlags |= RBL_MEDIA_CUT_SHORT;
      frames = whole;
    }
  }
  if (frames > UINT32_MAX) return Fail(media, "is longer than 2^32 frames");
  media->dwFrames = static_cast<uint32_t>(frames);
  if (picture != nullptr) {
    media->dwWidth = static_cast<uint32_t>(std::max(picture->codecpar->width, 0));
    media->dwHeight = static_cast<uint32_t>(std::max(picture->codecpar->height, 0));
  }

  if (const char* timecode = Tag(format, "timecode")) {
    AVTimecode tc{};
    if (av_timecode_init_from_string(&tc, rate, timecode, nullptr) == 0 && tc.start >= 0) {
      media->dwFlags |= RBL_MEDIA_TIMECODE;
      if ((tc.flags & AV_TIMECODE_FLAG_DROPFRAME) != 0) media->dwFlags |= RBL_MEDIA_DROP_FRAME;
      media->dwStart = static_cast<uint32_t>(tc.start);
      CopyField(media->szTimecode, sizeof media->szTimecode, Escaped(timecode));
    }
  }
  for (const char* key : {"reel_name", "reel", "tape_name"}) {
    if (const char* reel = Tag(format, key); reel != nullptr && reel[0] != '\0') {
      CopyField(media->szReel, sizeof media->szReel, reel);
      break;
    }
  }

  // An MXF's identification keeps the date it was written as its
  // modification date; FFmpeg gives no creation_time of it.
  const char* date = Tag(format, "creation_time");
  if (date == nullptr && std::strcmp(media->szFormat, "mxf") == 0) date = Tag(format, "modification_date");
  int64_t us = 0;
  if (date != nullptr && av_parse_time(&us, date, 0) == 0) {
    media->llCreated = TicksOfUnixMicroseconds(us);
    media->dwFlags |= RBL_MEDIA_CREATED;
  } else {
    std::string file = name;
    if (sequence) {
      char buffer[4096];
      if (av_get_frame_filename(buffer, sizeof buffer, name.c_str(), static_cast<int>(first)) == 0) file = buffer;
    }
    media->llCreated = hxOSFileTimeCreated(file.c_str());
  }
  return RBL_OK;
}

// The poster's pieces, each freed with its own call.
struct Decoding {
  AVCodecContext* decoder = nullptr;
  AVCodecContext* encoder = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* scaled = nullptr;
  SwsContext* scaler = nullptr;
  ~Decoding() {
    sws_freeContext(scaler);
    av_frame_free(&scaled);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&encoder);
    avcodec_free_context(&decoder);
  }
};

// Decodes from the seek's key picture to the first picture at or past
// target; the last one decoded where the stream ends before. False when
// none decodes.
bool DecodeAt(Input& input, const AVStream* stream, int64_t target, Decoding& d) {
  bool have = false;
  bool draining = false;
  // Bounded whatever the file holds: packets, and the input's deadline.
  for (int packets = 0; packets < 20000;) {
    if (!draining) {
      const int read = av_read_frame(input.format, d.packet);
      if (read < 0) {
        draining = true;
        avcodec_send_packet(d.decoder, nullptr);
      } else {
        ++packets;
        const bool ours = d.packet->stream_index == stream->index;
        if (ours) avcodec_send_packet(d.decoder, d.packet);
        av_packet_unref(d.packet);
        if (!ours) continue;
      }
    }
    for (;;) {
      AVFrame* next = av_frame_alloc();
      if (next == nullptr) return have;
      if (avcodec_receive_frame(d.decoder, next) < 0) {
        av_frame_free(&next);
        break;
      }
      av_frame_free(&d.frame);
      d.frame = next;
      have = true;
      const int64_t when = next->best_effort_timestamp;
      if (when == AV_NOPTS_VALUE || when >= target) return true;
    }
    if (draining) return have;
  }
  return have;
}

uint32_t Poster(const std::string& name, const RBLMEDIA& media, uint32_t frame, uint32_t width, RBLWRITEPROC write,
                void* user) {
  Input input;
  std::string why;
  const bool sequence = (media.dwFlags & RBL_MEDIA_SEQUENCE) != 0;
  if (!Open(input, name, sequence, media.dwFirst, media.dwFrameRate != 0 ? media.dwFrameRate : 30, &why)) {
    return RBL_E_MEDIA;
  }
  if (NeedsPackets(input.format) && avformat_find_stream_info(input.format, nullptr) < 0) return RBL_E_MEDIA;
  const AVStream* stream = PictureStream(input.format);
  if (stream == nullptr) return RBL_E_MEDIA;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  const AVCodec* jpeg = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (codec == nullptr || jpeg == nullptr) return RBL_E_MEDIA;
  Decoding d;
  d.decoder = avcodec_alloc_context3(codec);
  d.packet = av_packet_alloc();
  if (d.decoder == nullptr || d.packet == nullptr) return RBL_E_NO_MEMORY;
  if (avcodec_parameters_to_context(d.decoder, stream->codecpar) < 0) return RBL_E_MEDIA;
  d.decoder->thread_count = 1;
  if (avcodec_open2(d.decoder, codec, nullptr) < 0) return RBL_E_MEDIA;

  AVRational rate = RateOf(stream);
  if ((media.dwFlags & RBL_MEDIA_COUNTED) != 0 || rate.num == 0) {
    rate = AVRational{static_cast<int>(media.dwRateNum != 0 ? media.dwRateNum : 30),
                      static_cast<int>(media.dwRateDen != 0 ? media.dwRateDen : 1)};
  }
  const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  const int64_t target = start + av_rescale_q(frame, av_inv_q(rate), stream->time_base);
  if (frame > 0) av_seek_frame(input.format, stream->index, target, AVSEEK_FLAG_BACKWARD);
  if (!DecodeAt(input, stream, target, d)) return RBL_E_MEDIA;

  const int sourceWidth = d.frame->width, sourceHeight = d.frame->height;
  if (sourceWidth <= 0 || sourceHeight <= 0) return RBL_E_MEDIA;
  const int outWidth = static_cast<int>(width) & ~1;
  const int outHeight = std::max(2, static_cast<int>(std::lround(static_cast<double>(outWidth) * sourceHeight / sourceWidth)) & ~1);
  d.scaler = sws_getContext(sourceWidth, sourceHeight, static_cast<AVPixelFormat>(d.frame->format), outWidth, outHeight,
                            AV_PIX_FMT_YUVJ420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  d.scaled = av_frame_alloc();
  if (d.scaler == nullptr || d.scaled == nullptr) return RBL_E_MEDIA;
  d.scaled->format = AV_PIX_FMT_YUVJ420P;
  d.scaled->width = outWidth;
  d.scaled->height = outHeight;
  if (av_frame_get_buffer(d.scaled, 0) < 0) return RBL_E_NO_MEMORY;
  sws_scale(d.scaler, d.frame->data, d.frame->linesize, 0, sourceHeight, d.scaled->data, d.scaled->linesize);

  d.encoder = avcodec_alloc_context3(jpeg);
  if (d.encoder == nullptr) return RBL_E_NO_MEMORY;
  d.encoder->width = outWidth;
  d.encoder->height = outHeight;
  d.encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
  d.encoder->time_base = AVRational{1, 25};
  // A fixed quality: a thumbnail's bytes matter more than its detail.
  d.encoder->flags |= AV_CODEC_FLAG_QSCALE;
  d.encoder->global_quality = FF_QP2LAMBDA * 6;
  d.scaled->quality = d.encoder->global_quality;
  d.encoder->thread_count = 1;
  if (avcodec_open2(d.encoder, jpeg, nullptr) < 0) return RBL_E_MEDIA;
  d.scaled->pts = 0;
  if (avcodec_send_frame(d.encoder, d.scaled) < 0 || avcodec_receive_packet(d.encoder, d.packet) < 0) return RBL_E_MEDIA;
  const int32_t taken = write(user, reinterpret_cast<const char*>(d.packet->data), static_cast<size_t>(d.packet->size));
  av_packet_unref(d.packet);
  return taken != 0 ? RBL_OK : RBL_E_WRITE;
}

}  // namespace

}  // namespace rbload

namespace {

uint32_t ProbeEntry(const char* name, int32_t sequence, uint32_t first, uint32_t fps, RBLMEDIA* media) noexcept {
  try {
    return rbload::Probe(name, sequence != 0, first, fps, media);
  } catch (...) {
    return rbload::Fail(media, "out of memory");
  }
}

uint32_t PosterEntry(const char* name, const RBLMEDIA* media, uint32_t frame, uint32_t width, RBLWRITEPROC write,
                     void* user) noexcept {
  try {
    return rbload::Poster(name, *media, frame, width, write, user);
  } catch (...) {
    return RBL_E_NO_MEMORY;
  }
}

const rbload::MediaModule kModule = {rbload::kMediaModuleVersion, &ProbeEntry, &PosterEntry};

}  // namespace

extern "C" __attribute__((visibility("default"))) const rbload::MediaModule* reelbin_media_module() { return &kModule; }
