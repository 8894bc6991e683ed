/* libkavrel: Kavrel's cleaning engine for other programs, in C.
 *
 * A JPEG file goes in (bytes in memory, or a file descriptor); out come the cleaned file's
 * bytes and a report of its segments: which stayed, which went, what was written anew (the
 * normalised JFIF header, a minimal orientation segment). Nothing is decoded or re-encoded:
 * the image data is copied byte for byte. The policy is the kinds of `kavrel --keep/--drop`
 * as bits; the default keeps the ICC profile and the orientation.
 *
 *   kavrel_result *result = NULL;
 *   kavrel_error error = kavrel_clean(bytes, size, KAVREL_POLICY_DEFAULT, &result);
 *   if (error == KAVREL_OK) {
 *     size_t cleaned_size = 0;
 *     const unsigned char *cleaned = kavrel_result_data(result, &cleaned_size);
 *     ... kavrel_result_report(result)->segments ...
 *   } else {
 *     fprintf(stderr, "%s: %s\n", kavrel_error_text(error), kavrel_result_report(result)->problem);
 *   }
 *   kavrel_result_free(result);
 *
 * Rules of the interface:
 * - Every function returns its failure as a kavrel_error; nothing throws, nothing exits.
 * - A function that takes `kavrel_result **result` sets it whenever memory allowed, also on
 *   failure (the report then says what was found), and NULL otherwise. Free it with
 *   kavrel_result_free. Everything a result points to lives as long as the result.
 * - No state is shared between calls: any number of threads may call at once, each with its
 *   own results (a result itself may be read by several threads, not freed while they read).
 * - Texts are UTF-8, NUL-terminated, never NULL (empty when there is nothing to say).
 * - Sizes and offsets are 64-bit.
 *
 * Link with `pkg-config --cflags --libs kavrel`.
 */
#ifndef KAVREL_H
#define KAVREL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KAVREL_API __attribute__((visibility("default")))
#else
#define KAVREL_API
#endif

/* The interface's version: a program built against this header works with every library of
 * the same major version (the soname's number). */
#define KAVREL_API_VERSION_MAJOR 1
#define KAVREL_API_VERSION_MINOR 0

/* The kinds a policy keeps, one bit each; a clear bit removes that kind. What the image needs
 * (frame, tables, scans) always stays; other application segments always go. */
#define KAVREL_KEEP_ICC 0x01u         /* the ICC colour profile */
#define KAVREL_KEEP_ORIENTATION 0x02u /* a minimal Exif segment with the orientation only */
#define KAVREL_KEEP_EXIF 0x04u        /* the whole Exif segment (camera data, GPS, ...) */
#define KAVREL_KEEP_XMP 0x08u
#define KAVREL_KEEP_IPTC 0x10u
#define KAVREL_KEEP_COMMENT 0x20u
#define KAVREL_KEEP_TRAILER 0x40u   /* what follows the image (motion photos, MPF images) */
#define KAVREL_KEEP_THUMBNAIL 0x80u /* JFIF and JFXX thumbnails */
#define KAVREL_KEEP_ALL 0xFFu
/* Exactly the cut of the console program kavrel32 (the kinds are then not looked at). */
#define KAVREL_DESIGNED_CUT 0x10000u
/* What `kavrel` does without --keep or --drop. */
#define KAVREL_POLICY_DEFAULT (KAVREL_KEEP_ICC | KAVREL_KEEP_ORIENTATION)

typedef enum kavrel_error {
  KAVREL_OK = 0,
  KAVREL_ERROR_NOT_JPEG = 1,      /* no start-of-image marker */
  KAVREL_ERROR_DAMAGED = 2,       /* the marker chain breaks off: the report's problem says how */
  KAVREL_ERROR_NOT_CLEANABLE = 3, /* KAVREL_DESIGNED_CUT: a file that cut leaves alone */
  KAVREL_ERROR_READ = 4,          /* the input could not be read */
  KAVREL_ERROR_WRITE = 5,         /* the output could not be written (a full disk, a closed pipe) */
  KAVREL_ERROR_NO_MEMORY = 6,
  KAVREL_ERROR_TOO_LARGE = 7,   /* bigger than this build can hold (size_t) */
  KAVREL_ERROR_ARGUMENT = 8,    /* a NULL pointer, a bad descriptor, an unknown policy bit */
  KAVREL_ERROR_UNKNOWN_KIND = 9 /* kavrel_policy_from_kinds: a name that is no kind */
} kavrel_error;

/* What cleaning does to the file, as the report says it. */
typedef enum kavrel_outcome {
  KAVREL_OUTCOME_CLEANED = 0,       /* something goes: the output is smaller or rewritten */
  KAVREL_OUTCOME_ALREADY_CLEAN = 1, /* nothing goes: the output is the input */
  KAVREL_OUTCOME_NOT_JPEG = 2,
  KAVREL_OUTCOME_DAMAGED = 3,       /* left alone */
  KAVREL_OUTCOME_NOT_CLEANABLE = 4, /* left alone by the designed cut */
  KAVREL_OUTCOME_FAILED = 5         /* a read or write failed, or memory ran out */
} kavrel_outcome;

/* One stretch of the input, in file order and without gaps: a segment, scan data, the
 * trailer. What `kavrel -n` lists. */
typedef struct kavrel_segment {
  int64_t offset;   /* fill bytes before the marker included */
  int64_t length;   /* marker included */
  const char* name; /* "APP1 Exif", "APP2 ICC_PROFILE 1/1", "DQT", "scan data", "trailer" */
  const char* kind; /* "exif", "icc", "xmp", "iptc", "comment", "thumbnail", "jfif", "mpf",
                       "other", "image", "trailer", "padding" */
  int kept;         /* 1: the output carries it; 0: removed */
} kavrel_segment;

/* A piece the cleaned file has that is written anew rather than copied. */
typedef struct kavrel_written_piece {
  int64_t length;
  const char* name; /* "SOI, APP0 JFIF", "APP1 Exif" */
  const char* note; /* "normalised header", "orientation 6", or "" */
} kavrel_written_piece;

typedef struct kavrel_report {
  kavrel_outcome outcome;
  const char* problem;  /* for a failure: what is wrong, in a few words; else "" */
  int64_t bytes_before; /* the input's size */
  int64_t bytes_after;  /* the cleaned file's size; bytes_before when nothing is cleaned */
  int orientation;      /* 2-8: the orientation the written Exif segment keeps; else 0 */
  size_t segment_count;
  const kavrel_segment* segments;
  size_t written_count;
  const kavrel_written_piece* written;
} kavrel_report;

/* A plan or a cleaning: its report and, from kavrel_clean, the cleaned bytes. */
typedef struct kavrel_result kavrel_result;

/* Plans the cleaning of `size` bytes at `data` under `policy` and reports it, as `kavrel -n`
 * does; nothing is written. `data` may be NULL when `size` is 0. */
KAVREL_API kavrel_error kavrel_plan(const void* data, size_t size, unsigned int policy,
                                    kavrel_result** result);

/* Cleans `size` bytes at `data`: the result holds the cleaned file (for an already clean
 * file, a copy of the input) and its report. The input is not changed. */
KAVREL_API kavrel_error kavrel_clean(const void* data, size_t size, unsigned int policy,
                                     kavrel_result** result);

/* The same on a file descriptor open for reading. A regular file is read from its start by
 * positional reads (its position stays as it is): at once when it is up to 8 MiB, else in
 * blocks as the cleaning asks, whatever its size. Anything else (a pipe, a socket, a
 * terminal) is read from where it stands to its end, without seeking: up to 8 MiB in memory,
 * beyond that into an unnamed temporary file in $TMPDIR (or /tmp), which disappears when the
 * call returns, so memory stays bounded. */
KAVREL_API kavrel_error kavrel_plan_fd(int input_fd, unsigned int policy, kavrel_result** result);

/* Cleans what `input_fd` holds (read as kavrel_plan_fd reads it) and writes the cleaned file
 * to `output_fd` from where that stands. Nothing is written unless the whole input has been
 * read and found sound: a damaged or non-JPEG input writes nothing. An already clean input
 * is written as it is. The result holds the report (kavrel_result_data gives nothing).
 * - An output that is the input's own file is refused (KAVREL_ERROR_ARGUMENT).
 * - A regular file over 8 MiB is copied from the disk as the output is written: should it
 *   change during the call, KAVREL_ERROR_READ says so, and the output must be discarded.
 * - A pipe or socket whose reader went gives KAVREL_ERROR_WRITE, never SIGPIPE: the signal
 *   is blocked for the calling thread while it writes, and the one raised is taken back. */
KAVREL_API kavrel_error kavrel_clean_fd(int input_fd, int output_fd, unsigned int policy,
                                        kavrel_result** result);

/* The report of a result; never NULL for a result that is not NULL. */
KAVREL_API const kavrel_report* kavrel_result_report(const kavrel_result* result);

/* The cleaned bytes of a kavrel_clean result, and their count in *size (when size is not
 * NULL). NULL with *size 0 for any other result and for a failed cleaning. */
KAVREL_API const unsigned char* kavrel_result_data(const kavrel_result* result, size_t* size);

/* Frees a result and everything it points to; NULL is allowed. */
KAVREL_API void kavrel_result_free(kavrel_result* result);

/* Makes a policy from the lists `kavrel --keep=... --drop=...` take: comma-separated kind
 * names (icc, orientation, exif, xmp, iptc, comment, trailer, thumbnail, all), `keep` applied
 * to the default policy first, then `drop`. Either may be NULL or "" for none. On
 * KAVREL_ERROR_UNKNOWN_KIND *policy is left as it was. */
KAVREL_API kavrel_error kavrel_policy_from_kinds(const char* keep, const char* drop,
                                                 unsigned int* policy);

/* A short English text for an error code ("not a JPEG file"); never NULL. */
KAVREL_API const char* kavrel_error_text(kavrel_error error);

/* The library's version, "1.9". */
KAVREL_API const char* kavrel_version(void);

#ifdef __cplusplus
}
#endif

#endif /* KAVREL_H */
