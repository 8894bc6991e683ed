/* library_clean: cleans each FILE into OUTDIR/ under its own name with libkavrel's
 * kavrel_clean_fd, one after the other, the way a program using the library would; for
 * bench/library_speed.sh, against kavrel -j 1 -o OUTDIR on the same files.
 *
 *   library_clean OUTDIR FILE...
 */
#include <fcntl.h>
#include <kavrel.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: library_clean OUTDIR FILE...\n");
    return 2;
  }
  int failures = 0;
  char path[4096];
  for (int i = 2; i < argc; ++i) {
    const char *slash = strrchr(argv[i], '/');
    snprintf(path, sizeof path, "%s/%s", argv[1], slash ? slash + 1 : argv[i]);
    const int input = open(argv[i], O_RDONLY | O_CLOEXEC);
    const int output = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    kavrel_result *result = NULL;
    const kavrel_error error =
        input < 0 || output < 0 ? KAVREL_ERROR_ARGUMENT
                                : kavrel_clean_fd(input, output, KAVREL_POLICY_DEFAULT, &result);
    if (error != KAVREL_OK) {
      fprintf(stderr, "library_clean: %s: %s\n", argv[i], kavrel_error_text(error));
      ++failures;
    }
    kavrel_result_free(result);
    if (input >= 0) close(input);
    if (output >= 0) close(output);
  }
  return failures == 0 ? 0 : 1;
}
