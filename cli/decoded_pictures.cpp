#include "cli/decoded_pictures.h"

#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
// After jpeglib.h: the warning the readers give of a file that ends early.
#include <jerror.h>
// After jpeglib.h: the warning the readers give of a file that ends early.
#include <jerror.h>

namespace kavrel::cli {

namespace {

constexpr std::size_t kReadSize = 1 << 16;
// What one decoder may allocate: far above what a photo needs, even a progressive one of
// a hundred megapixels; a file that asks for more is not decoded.
constexpr long kMostDecoderMemory = 1L << 30;

const char* ColourSpaceName(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
      return "grey";
    case JCS_RGB:
      return "RGB";
    case JCS_YCbCr:
      return "YCbCr";
    case JCS_CMYK:
      return "CMYK";
    case JCS_YCCK:
      return "YCCK";
    default:
      return "unknown";
  }
}

// Everything a comparison works on lives on the heap, in one place: a decoder's failure
// jumps back to the comparison's start (libjpeg's way of failing), past nothing that
// would need destroying.
struct Session;

// One file's decoder, reading its descriptor through a buffer of its own.
struct Decoder {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr source{};
  Session* session = nullptr;
  int descriptor = -1;
  std::int64_t offset = 0;
  std::vector<JOCTET> buffer = std::vector<JOCTET>(kReadSize);
  std::vector<JSAMPLE> row;
  bool created = false;
};

struct Session {
  Decoder before;  // the source
  Decoder after;   // the cleaned copy
  std::jmp_buf failed{};
  Decoder* broken = nullptr;  // the decoder that failed
  char message[JMSG_LENGTH_MAX] = {};
  PictureComparison outcome;

  ~Session() {
    if (before.created) jpeg_destroy_decompress(&before.info);
    if (after.created) jpeg_destroy_decompress(&after.info);
  }
};

Decoder& DecoderOf(j_common_ptr info) { return *static_cast<Decoder*>(info->client_data); }
Decoder& DecoderOf(j_decompress_ptr info) { return *static_cast<Decoder*>(info->client_data); }

void FailDecoding(j_common_ptr info) {
  Decoder& decoder = DecoderOf(info);
  Session& session = *decoder.session;
  session.broken = &decoder;
  (*info->err->format_message)(info, session.message);
  std::longjmp(session.failed, 1);
}

// Warnings (corrupt data the decoder works around) are the same for both files when their
// scans are; they are not printed.
void KeepQuiet(j_common_ptr) {}

void StartReading(j_decompress_ptr) {}
void StopReading(j_decompress_ptr) {}

boolean FillBuffer(j_decompress_ptr info) {
  Decoder& decoder = DecoderOf(info);
  ssize_t got = 0;
  do {
    got = ::pread(decoder.descriptor, decoder.buffer.data(), decoder.buffer.size(), decoder.offset);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    // The file ends (or cannot be read) early: an end-of-image marker ends the image there,
    // as libjpeg's own readers do; the decoder warns of it.
    WARNMS(info, JWRN_JPEG_EOF);
    decoder.buffer[0] = 0xFF;
    decoder.buffer[1] = JPEG_EOI;
    got = 2;
  } else {
    decoder.offset += got;
  }
  info->src->next_input_byte = decoder.buffer.data();
  info->src->bytes_in_buffer = static_cast<std::size_t>(got);
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& source = *info->src;
  while (count > static_cast<long>(source.bytes_in_buffer)) {
    count -= static_cast<long>(source.bytes_in_buffer);
    FillBuffer(info);
  }
  source.next_input_byte += count;
  source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void Create(Decoder& decoder, Session& session, int descriptor) {
  decoder.session = &session;
  decoder.descriptor = descriptor;
  decoder.info.err = jpeg_std_error(&decoder.errors);
  decoder.errors.error_exit = FailDecoding;
  decoder.errors.output_message = KeepQuiet;
  decoder.info.client_data = &decoder;
  jpeg_create_decompress(&decoder.info);
  decoder.created = true;
  decoder.info.mem->max_memory_to_use = kMostDecoderMemory;
  decoder.source.init_source = StartReading;
  decoder.source.fill_input_buffer = FillBuffer;
  decoder.source.skip_input_data = SkipInput;
  decoder.source.resync_to_restart = jpeg_resync_to_restart;
  decoder.source.term_source = StopReading;
  decoder.info.src = &decoder.source;
}

void Differ(Session& session, const char* what) {
  session.outcome.result = PictureComparison::Result::kDifferent;
  session.outcome.difference = what;
}

// Decodes both files in step and compares them; every failure jumps back to the caller.
void Compare(Session& session) {
  jpeg_decompress_struct& before = session.before.info;
  jpeg_decompress_struct& after = session.after.info;
  if (jpeg_read_header(&before, TRUE) != JPEG_HEADER_OK) {
    session.outcome.result = PictureComparison::Result::kSourceUndecodable;
    return;
  }
  if (jpeg_read_header(&after, TRUE) != JPEG_HEADER_OK) {
    return Differ(session, "a decoder finds no image in the written file");
  }
  if (after.jpeg_color_space != before.jpeg_color_space) {
    std::snprintf(session.message, sizeof session.message,
                  "a decoder reads the written file's colours as %s, the source's as %s",
                  ColourSpaceName(after.jpeg_color_space),
                  ColourSpaceName(before.jpeg_color_space));
    return Differ(session, session.message);
  }
  jpeg_start_decompress(&before);
  jpeg_start_decompress(&after);
  if (after.output_width != before.output_width || after.output_height != before.output_height ||
      after.output_components != before.output_components ||
      after.out_color_space != before.out_color_space) {
    return Differ(session, "the written file decodes to another size or kind of picture");
  }
  const std::size_t rowSize = static_cast<std::size_t>(before.output_width) *
                              static_cast<std::size_t>(before.output_components);
  session.before.row.resize(rowSize);
  session.after.row.resize(rowSize);
  while (before.output_scanline < before.output_height) {
    JSAMPROW first = session.before.row.data();
    JSAMPROW second = session.after.row.data();
    const JDIMENSION line = before.output_scanline;
    if (jpeg_read_scanlines(&before, &first, 1) != 1 ||
        jpeg_read_scanlines(&after, &second, 1) != 1) {
      return Differ(session, "the written file decodes to fewer rows");
    }
    if (std::memcmp(first, second, rowSize) != 0) {
      std::snprintf(session.message, sizeof session.message,
                    "the written file decodes to other pixels in row %u",
                    static_cast<unsigned>(line));
      return Differ(session, session.message);
    }
  }
}

}  // namespace

PictureComparison ComparePictures(int source, int cleaned) {
  const auto session = std::make_unique<Session>();
  if (setjmp(session->failed) != 0) {
    if (session->broken == &session->before) {
      session->outcome.result = PictureComparison::Result::kSourceUndecodable;
      session->outcome.difference = session->message;
    } else {
      session->outcome.result = PictureComparison::Result::kDifferent;
      session->outcome.difference =
          std::string("a decoder cannot read the written file: ") + session->message;
    }
    return session->outcome;
  }
  Create(session->before, *session, source);
  Create(session->after, *session, cleaned);
  Compare(*session);
  return session->outcome;
}

}  // namespace kavrel::cli
