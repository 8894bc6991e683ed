/*
 * Turns the engine's plan for one file into a report and words such reports for people and for
 * programs. The plan's status picks the outcome first. Sizes, segments and notes in the report
 * then feed either terminal text, where control bytes in names are escaped, or a line of JSON,
 * where bytes that are no UTF-8 are replaced and the exact value goes along in Base64. Run totals
 * are counted from the same reports and worded as one closing line. The functions share no state;
 * each works only from its arguments.
 */
#include "cli/file_report.h"

#include <array>
#include <cstdio>

namespace kavrel::cli {

namespace {

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kCleaned:
      return "cleaned";
    case Outcome::kWouldClean:
      return "would-clean";
    case Outcome::kAlreadyClean:
      return "already-clean";
    case Outcome::kNotJpeg:
      return "not-jpeg";
    case Outcome::kDamaged:
      return "damaged";
    case Outcome::kNotCleanable:
      return "not-cleanable";
    case Outcome::kHardLinked:
      return "hard-linked";
    case Outcome::kFailed:
      return "failed";
  }
  return "failed";
}

// The length of the UTF-8 sequence at the start of `text`, or 0 when it is not one (a stray
// continuation byte, an overlong form, a surrogate, a code point past U+10FFFF, a cut end).
std::size_t Utf8SequenceLength(std::string_view text) {
  // Plain char may be signed, so 0xC3 could compare as a negative number; the cast makes the range
  // tests below hold. The text must not be empty, which both callers ensure by looping only while
  // bytes are left.
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // These bounds apply to the second byte alone, where the lead byte can narrow them. After 0xED
  // it may reach only 0x9F, because ED A0 80 would be U+D800, a surrogate; after 0xE0 it starts at
  // 0xA0, because anything lower would be an overlong form.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out as leads: they could only encode code points below U+0080, which
  // take one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads of the later bytes, which would otherwise run past a cut end.
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t at = 2; at < length; ++at) {
    if (byte(at) < 0x80 || byte(at) > 0xBF) return 0;
  }
  return length;
}

std::string Bytes(std::int64_t count) { return std::to_string(count) + " B"; }

void AppendField(std::string& json, std::string_view name, std::string_view value) {
  json += ',';
  json += JsonString(name);
  json += ':';
  json += JsonString(value);
  if (!IsValidUtf8(value)) {
    json += ',';
    json += JsonString(std::string(name) + "_base64");
    json += ':';
    json += JsonString(Base64(value));
  }
}

void AppendNumber(std::string& json, std::string_view name, std::int64_t value) {
  json += ',';
  json += JsonString(name);
  json += ':';
  json += std::to_string(value);
}

void AppendSegments(std::string& json, std::string_view name,
                    const std::vector<PlannedSegment>& segments, bool kept) {
  json += ',';
  json += JsonString(name);
  json += ":[";
  // The loop skips segments of the other kind, so the position in the list cannot tell whether a
  // comma is due.
  bool first = true;
  for (const PlannedSegment& segment : segments) {
    if (segment.kept != kept) continue;
    if (!first) json += ',';
    first = false;
    json += "{\"name\":" + JsonString(segment.name) +
            ",\"kind\":" + JsonString(SegmentKindName(segment.kind)) +
            ",\"offset\":" + std::to_string(segment.offset) +
            ",\"length\":" + std::to_string(segment.length) + "}";
  }
  json += ']';
}

// "photo.jpg" or, with -o, "photo.jpg -> out/photo.jpg".
std::string Heading(const FileReport& report) {
  std::string heading = ShownName(report.path);
  if (!report.output.empty()) heading += " -> " + ShownName(report.output);
  return heading;
}

// A piece the plan writes, with its name for the report: the new header carries the
// source's SOI and JFIF fields, a minimal APP1 its orientation.
WrittenPiece Described(const PlanPiece& piece, const PolicyResult& planned) {
  WrittenPiece described{piece.name, piece.Size(), {}};
  if (piece.kind == SegmentKind::kJfif) {
    described.note = "normalised header";
  } else if (piece.kind == SegmentKind::kExif && planned.orientation != 0) {
    described.note = "orientation " + std::to_string(planned.orientation);
  }
  return described;
}

}  // namespace

// Fills in what the plan alone can tell; path, output and backup stay unset here. A cleanable file
// is reported as would-clean, since nothing has been written at this point.
FileReport PlannedReport(const PolicyResult& planned, const Policy& policy) {
  FileReport report;
  report.bytesBefore = planned.inputSize;
  // Stays equal to the input size unless the plan is cleanable, so the other outcomes show no
  // bytes removed.
  report.bytesAfter = planned.inputSize;
  report.segments = planned.segments;
  switch (planned.status) {
    case PolicyStatus::kNotJpeg:
      report.outcome = Outcome::kNotJpeg;
      report.message = "not a JPEG file";
      break;
    case PolicyStatus::kBroken:
      // The designed cut refuses sound files too (no JFIF header, another APP0 first).
      report.outcome = policy.designed ? Outcome::kNotCleanable : Outcome::kDamaged;
      report.message =
          (policy.designed ? "the designed cut leaves it alone: " : "damaged JPEG, left alone: ") +
          planned.problem;
      break;
    case PolicyStatus::kAlreadyClean:
      report.outcome = Outcome::kAlreadyClean;
      break;
    case PolicyStatus::kCleanable:
      if (planned.motionPhotoXmpDropped) {
        report.note =
            "its XMP, which makes it a motion photo, goes (--keep=trailer,xmp keeps it one)";
      }
      for (const PlanPiece& piece : planned.plan.pieces) {
        // Pieces copied from the source are left out here; only those with bytes of their own are
        // listed as written.
        if (!piece.IsCopy()) report.written.push_back(Described(piece, planned));
      }
      report.bytesAfter = planned.plan.OutputSize();
      report.outcome = Outcome::kWouldClean;
      break;
  }
  return report;
}

// For display only: JsonReport uses the raw path, since the escaped form is not the file's name.
std::string ShownName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  auto hex = [&shown](unsigned char byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // Zero after the last byte fails the range test below, so a lone 0xC2 at the end is passed on
    // as it is.
    const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      hex(byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // U+0080-U+009F in UTF-8: the C1 controls, which a terminal obeys as it does ESC
      // sequences (U+009B starts one). Both bytes are shown.
      hex(byte);
      hex(next);
      // Steps over the second byte, which would otherwise be added again, raw.
      ++i;
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

// With 5000 bytes before and 4200 after, a cleaned file reads "cleaned, 5000 -> 4200 B (800 B
// removed)".
std::string TextReport(const FileReport& report, bool listSegments) {
  std::string text = Heading(report) + ": ";
  const std::int64_t removed = report.bytesBefore - report.bytesAfter;
  switch (report.outcome) {
    case Outcome::kCleaned:
      text += "cleaned, " + std::to_string(report.bytesBefore) + " -> " + Bytes(report.bytesAfter) +
              " (" + Bytes(removed) + " removed)";
      if (!report.backup.empty()) text += ", original kept as " + ShownName(report.backup);
      break;
    case Outcome::kWouldClean:
      text += "would remove " + std::to_string(removed) + " of " + Bytes(report.bytesBefore) +
              ", leaving " + Bytes(report.bytesAfter);
      if (!report.note.empty()) text += "; " + report.note;
      break;
    case Outcome::kAlreadyClean:
      text += report.output.empty() ? "already clean" : "already clean, copied";
      break;
    default:
      // Drops the heading too: the remaining outcomes get no text here, even when segments were
      // asked for.
      return {};
  }
  text += '\n';
  if (!listSegments) return text;
  for (const PlannedSegment& segment : report.segments) {
    text += "  " + segment.name + " " + Bytes(segment.length) +
            (segment.kept ? ": kept\n" : ": removed\n");
  }
  for (const WrittenPiece& piece : report.written) {
    text += "  " + piece.name + " " + Bytes(piece.length) + ": written";
    if (!piece.note.empty()) text += " (" + piece.note + ")";
    text += '\n';
  }
  return text;
}

std::string ErrorLine(const FileReport& report) {
  if (!report.Problem()) return {};
  return "kavrel: " + ShownName(report.path) + ": " + report.message + "\n";
}

// Ends in the only raw newline, as JsonString escapes those inside values, so each report takes
// exactly one line.
std::string JsonReport(const FileReport& report) {
  std::string json = "{";
  // Written by hand rather than with AppendField, whose leading comma would be wrong right after
  // the brace.
  json += JsonString("path") + ":" + JsonString(report.path);
  if (!IsValidUtf8(report.path)) json += ",\"path_base64\":" + JsonString(Base64(report.path));
  json += ",\"outcome\":" + JsonString(OutcomeName(report.outcome));
  if (!report.output.empty()) AppendField(json, "output", report.output);
  if (!report.backup.empty()) AppendField(json, "backup", report.backup);
  AppendNumber(json, "bytes_before", report.bytesBefore);
  AppendNumber(json, "bytes_after", report.bytesAfter);
  AppendSegments(json, "removed", report.segments, false);
  AppendSegments(json, "kept", report.segments, true);
  json += ",\"written\":[";
  for (std::size_t i = 0; i < report.written.size(); ++i) {
    if (i > 0) json += ',';
    json += "{\"name\":" + JsonString(report.written[i].name) +
            ",\"length\":" + std::to_string(report.written[i].length);
    if (!report.written[i].note.empty()) json += ",\"note\":" + JsonString(report.written[i].note);
    json += '}';
  }
  json += ']';
  if (report.Problem()) AppendField(json, "error", report.message);
  json += "}\n";
  return json;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// The result includes its quotes. Names and values both pass through here.
std::string JsonString(std::string_view text) {
  std::string json = "\"";
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) {
      json += "\\ufffd";  // the replacement character for a byte that is no UTF-8
      // Moves on by one byte only, so that a valid sequence right after a bad byte survives. A
      // three-byte sequence cut to E2 82 gives two replacement characters.
      text.remove_prefix(1);
      continue;
    }
    const auto byte = static_cast<unsigned char>(text.front());
    if (length > 1) {
      json.append(text.substr(0, length));
    } else if (byte == '"') {
      json += "\\\"";
    } else if (byte == '\\') {
      json += "\\\\";
    } else if (byte == '\n') {
      json += "\\n";
    } else if (byte == '\t') {
      json += "\\t";
    } else if (byte == '\r') {
      json += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      json += escaped;
    } else {
      json += static_cast<char>(byte);
    }
    text.remove_prefix(length);
  }
  json += '"';
  return json;
}

// Standard Base64 with padding: "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==". Empty
// input gives an empty string.
std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    // Going through an unsigned byte keeps one of 0x80 or more from extending its sign over the
    // rest of the group.
    const std::uint32_t group = static_cast<std::uint8_t>(bytes[at]) << 16 |
                                static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
                                static_cast<std::uint8_t>(bytes[at + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) encoded += kDigits[(group >> shift) & 0x3F];
  }
  const std::size_t left = bytes.size() - at;
  if (left > 0) {
    // One or two bytes are left, placed at the top of the group with zeros below. For "M" (0x4D)
    // the group is 0x4D0000: its top six bits are 19, "T", the next six 16, "Q", and two "=" fill
    // up.
    std::uint32_t group = static_cast<std::uint8_t>(bytes[at]) << 16;
    if (left == 2) group |= static_cast<std::uint8_t>(bytes[at + 1]) << 8;
    encoded += kDigits[(group >> 18) & 0x3F];
    encoded += kDigits[(group >> 12) & 0x3F];
    encoded += left == 2 ? kDigits[(group >> 6) & 0x3F] : '=';
    encoded += '=';
  }
  return encoded;
}

// Puts each file into exactly one of three counts, so cleaned, alreadyClean and problems grow
// together by as much as files does. Dry and real runs share the cleaned count.
void RunTotals::Count(const FileReport& report) {
  files += 1;
  switch (report.outcome) {
    case Outcome::kCleaned:
    case Outcome::kWouldClean:
      cleaned += 1;
      bytesRemoved += report.bytesBefore - report.bytesAfter;
      break;
    case Outcome::kAlreadyClean:
      alreadyClean += 1;
      break;
    default:
      problems += 1;
      break;
  }
}

// The totals do not tell a dry run from a real one, so the flag has to match the run that was
// counted.
std::string SummaryLine(const RunTotals& totals, bool dryRun) {
  return "kavrel: " + std::to_string(totals.files) + (totals.files == 1 ? " file: " : " files: ") +
         std::to_string(totals.cleaned) + (dryRun ? " would be cleaned, " : " cleaned, ") +
         std::to_string(totals.alreadyClean) + " already clean, " +
         std::to_string(totals.problems) + " not cleaned; " + std::to_string(totals.bytesRemoved) +
         (dryRun ? " bytes would be removed\n" : " bytes removed\n");
}

}  // namespace kavrel::cli
