/* clean_jpeg: cleans one JPEG file with libkavrel and says what went.
 *
 *   cc clean_jpeg.c $(pkg-config --cflags --libs kavrel) -o clean_jpeg
 *   ./clean_jpeg photo.jpg clean.jpg [KEEP-KINDS [DROP-KINDS]]
 *
 * KEEP-KINDS and DROP-KINDS are lists as kavrel's --keep and --drop take them ("exif,xmp").
 * The exit status is 0 when the cleaned file was written, 1 otherwise.
 */
#include <kavrel.h>
#include <stdio.h>
#include <stdlib.h>

/* Returns a malloc'ed buffer the caller frees, or NULL on failure. An empty file gives a buffer
   with *size 0, so NULL alone means failure. */
static unsigned char *read_file(const char *path, size_t *size) {
  FILE *file = fopen(path, "rb");
  if (file == NULL) return NULL;
  size_t capacity = 1 << 16;
  unsigned char *bytes = malloc(capacity);
  *size = 0;
  while (bytes != NULL) {
    *size += fread(bytes + *size, 1, capacity - *size, file);
    /* A short read means the end or an error, which ferror tells apart below. A file of exactly
       65536 bytes fills the first buffer, so it grows to 131072 and the next read adds 0. */
    if (*size < capacity) break;
    capacity *= 2;
    unsigned char *bigger = realloc(bytes, capacity);
    /* A failed realloc leaves the old block allocated; the NULL then ends the loop. */
    if (bigger == NULL) free(bytes);
    bytes = bigger;
  }
  if (ferror(file)) {
    free(bytes);
    bytes = NULL;
  }
  fclose(file);
  return bytes;
}

int main(int argc, char **argv) {
  if (argc < 3 || argc > 5) {
    fprintf(stderr, "usage: %s INPUT OUTPUT [KEEP-KINDS [DROP-KINDS]]\n", argv[0]);
    return 2;
  }
  unsigned int policy = KAVREL_POLICY_DEFAULT;
  kavrel_error error =
      kavrel_policy_from_kinds(argc > 3 ? argv[3] : NULL, argc > 4 ? argv[4] : NULL, &policy);
  if (error != KAVREL_OK) {
    fprintf(stderr, "clean_jpeg: %s\n", kavrel_error_text(error));
    return 2;
  }
  size_t size = 0;
  unsigned char *bytes = read_file(argv[1], &size);
  if (bytes == NULL) {
    perror(argv[1]);
    return 1;
  }

  kavrel_result *result = NULL;
  error = kavrel_clean(bytes, size, policy, &result);
  free(bytes);
  /* An error can come with or without a result. Only with one is there a report to print and an
     object to free. */
  if (result == NULL) {
    fprintf(stderr, "clean_jpeg: %s\n", kavrel_error_text(error));
    return 1;
  }
  const kavrel_report *report = kavrel_result_report(result);
  if (error != KAVREL_OK) {
    fprintf(stderr, "clean_jpeg: %s: %s (%s)\n", argv[1], kavrel_error_text(error),
            report->problem);
    kavrel_result_free(result);
    return 1;
  }

  printf("%s: %lld -> %lld B (libkavrel %s)\n", argv[1], (long long)report->bytes_before,
         (long long)report->bytes_after, kavrel_version());
  for (size_t i = 0; i < report->segment_count; ++i) {
    const kavrel_segment *segment = &report->segments[i];
    printf("  %s %lld B: %s\n", segment->name, (long long)segment->length,
           segment->kept ? "kept" : "removed");
  }
  for (size_t i = 0; i < report->written_count; ++i) {
    const kavrel_written_piece *piece = &report->written[i];
    printf("  %s %lld B: written%s%s%s\n", piece->name, (long long)piece->length,
           piece->note[0] ? " (" : "", piece->note, piece->note[0] ? ")" : "");
  }

  size_t cleaned_size = 0;
  const unsigned char *cleaned = kavrel_result_data(result, &cleaned_size);
  /* Opened only after cleaning succeeded, because "wb" empties an existing file at once. */
  FILE *output = fopen(argv[2], "wb");
  int status = 0;
  if (output == NULL || fwrite(cleaned, 1, cleaned_size, output) != cleaned_size) status = 1;
  /* Buffered bytes may reach the disk only here, so a full disk can first show up as a failed
     fclose. */
  if (output != NULL && fclose(output) != 0) status = 1;
  if (status != 0) perror(argv[2]);
  /* Freed after the write, since the cleaned bytes were obtained from the result and are not freed
     separately. */
  kavrel_result_free(result);
  return status;
}
