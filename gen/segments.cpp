/*
 * Builds marker segments as byte vectors ready to be placed in a JPEG. The JFIF, AVI1, Exif, XMP,
 * ICC and comment builders assemble a payload and hand it to MakeSegment, which adds the marker
 * and length and holds the one check on the size limit, so an oversized payload comes back as its
 * error text. OffsetAfterLeadingApp0 works the other way: it reads a finished JPEG to find the
 * place just behind its first APP0 segment.
 */
#include "gen/segments.h"

#include <algorithm>

#include "gen/byte_writer.h"
#include "gen/icc_profile.h"

namespace kavrel::gen {

namespace {

// The explicit lengths keep the NUL bytes that end these identifiers; built from the bare literal,
// a string_view would stop at the first NUL and the identifier would be cut short.
constexpr std::string_view kExifIdentifier("Exif\0\0", 6);
constexpr std::string_view kXmpIdentifier("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kIccIdentifier("ICC_PROFILE\0", 12);

// Works in a single pass over the input, so the ampersands it inserts are not escaped again.
// Apostrophes pass through, which is enough because XmpSegment puts its attribute values in double
// quotes.
std::string XmlEscaped(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// "YYYY:MM:DD HH:MM:SS" as "YYYY-MM-DDTHH:MM:SS"; other texts are left as they are.
std::string XmpDate(std::string_view exifDate) {
  std::string date(exifDate);
  // Only the length and three separators are tested, not the digits: "2024:05:06 07:08:09" becomes
  // "2024-05-06T07:08:09".
  if (date.size() == 19 && date[4] == ':' && date[7] == ':' && date[10] == ' ') {
    date[4] = '-';
    date[7] = '-';
    date[10] = 'T';
  }
  return date;
}

}  // namespace

BytesResult MakeSegment(std::uint8_t marker, std::span<const std::uint8_t> payload) {
  if (payload.size() > kMaxSegmentPayload) {
    return {{},
            "segment payload of " + std::to_string(payload.size()) +
                " bytes is over the limit of " + std::to_string(kMaxSegmentPayload)};
  }
  // The length field counts itself, so the largest payload, 65533, gives 65535, the most that 16
  // bits hold. AviSegment's 14 bytes give 16, stored as 00 10, and a segment of 18 bytes.
  const std::size_t length = payload.size() + 2;
  std::vector<std::uint8_t> segment(2 + length);
  segment[0] = 0xFF;
  segment[1] = marker;
  segment[2] = static_cast<std::uint8_t>(length >> 8);
  segment[3] = static_cast<std::uint8_t>(length);
  std::copy(payload.begin(), payload.end(), segment.begin() + 4);
  return {std::move(segment), {}};
}

BytesResult JfifSegment(const JfifFields& fields, const RgbImage& thumbnail) {
  const bool withThumbnail = !thumbnail.empty();
  // Each side is stored in one byte, hence 255. The segment limit is tighter for big areas: the 14
  // fixed bytes leave 65519, room for 21839 pixels, so 255 x 255 passes here and MakeSegment
  // returns the error.
  if (withThumbnail && (thumbnail.width > 255 || thumbnail.height > 255)) {
    return {{}, "a JFIF thumbnail is at most 255 x 255 pixels"};
  }
  ByteWriter payload;
  payload.Text(std::string_view("JFIF\0", 5));
  payload.U8(fields.versionMajor);
  payload.U8(fields.versionMinor);
  payload.U8(fields.units);
  payload.U16(fields.xDensity);
  payload.U16(fields.yDensity);
  payload.U8(static_cast<std::uint8_t>(withThumbnail ? thumbnail.width : 0));
  payload.U8(static_cast<std::uint8_t>(withThumbnail ? thumbnail.height : 0));
  if (withThumbnail) payload.Bytes(thumbnail.pixels);
  return MakeSegment(kMarkerApp0, payload.bytes());
}

BytesResult AviSegment() {
  ByteWriter payload;
  payload.Text("AVI1");
  payload.U8(0);   // not interlaced
  payload.U8(0);   // reserved
  payload.U32(0);  // field size: unknown
  payload.U32(0);  // field size without padding: unknown
  return MakeSegment(kMarkerApp0, payload.bytes());
}

BytesResult ExifSegment(const ExifFields& fields, std::span<const std::uint8_t> thumbnailJpeg) {
  ByteWriter payload;
  payload.Text(kExifIdentifier);
  payload.Bytes(BuildExifTiff(fields, thumbnailJpeg));
  return MakeSegment(kMarkerApp1, payload.bytes());
}

BytesResult XmpSegment(const XmpFields& fields) {
  const std::string date = XmpDate(fields.dateTime);
  std::string packet;
  // The three escaped bytes are the UTF-8 byte order mark, which tells a packet scanner the
  // encoding of the text.
  packet += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  packet += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
  packet += " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  packet += "  <rdf:Description rdf:about=\"\"\n";
  packet += "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n";
  packet += "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n";
  packet += "   xmp:CreatorTool=\"" + XmlEscaped(fields.creatorTool) + "\"\n";
  packet += "   xmp:CreateDate=\"" + XmlEscaped(date) + "\"\n";
  packet += "   xmp:ModifyDate=\"" + XmlEscaped(date) + "\"";
  // The rating is another attribute of rdf:Description, so it has to be added before the closing
  // bracket below.
  if (fields.rating > 0) packet += "\n   xmp:Rating=\"" + std::to_string(fields.rating) + "\"";
  packet += ">\n";
  if (!fields.title.empty()) {
    packet += "   <dc:title>\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\">" +
              XmlEscaped(fields.title) + "</rdf:li>\n    </rdf:Alt>\n   </dc:title>\n";
  }
  if (!fields.keywords.empty()) {
    packet += "   <dc:subject>\n    <rdf:Bag>\n";
    for (const std::string& keyword : fields.keywords) {
      packet += "     <rdf:li>" + XmlEscaped(keyword) + "</rdf:li>\n";
    }
    packet += "    </rdf:Bag>\n   </dc:subject>\n";
  }
  packet += "  </rdf:Description>\n";
  packet += " </rdf:RDF>\n";
  packet += "</x:xmpmeta>\n";
  // Editors leave room to grow the packet in place: some 2 KB of white space.
  for (int line = 0; line < 20; ++line) packet += std::string(99, ' ') + "\n";
  packet += "<?xpacket end=\"w\"?>";

  ByteWriter payload;
  payload.Text(kXmpIdentifier);
  payload.Text(packet);
  return MakeSegment(kMarkerApp1, payload.bytes());
}

BytesResult IccSegment(std::string_view description, std::string_view copyright) {
  // The profile is not split over several segments: after 14 bytes of identifier and chunk numbers
  // it may take 65519 bytes, and a longer one ends in MakeSegment's error.
  ByteWriter payload;
  payload.Text(kIccIdentifier);
  payload.U8(1);  // this chunk
  payload.U8(1);  // of one
  payload.Bytes(BuildIccProfile(description, copyright));
  return MakeSegment(kMarkerApp2, payload.bytes());
}

BytesResult CommentSegment(std::string_view text) {
  return MakeSegment(kMarkerComment,
                     {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::size_t OffsetAfterLeadingApp0(std::span<const std::uint8_t> jpeg) {
  if (jpeg.size() < 6 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg[2] != 0xFF ||
      jpeg[3] != kMarkerApp0) {
    return 0;
  }
  // The length field stands at offset 4 and counts itself, so the next marker is at 4 + length: 16
  // gives 20. Both bytes of that marker must lie inside the data. A real result is at least 6,
  // which leaves 0 free to mean failure.
  const std::size_t length = static_cast<std::size_t>(jpeg[4] << 8 | jpeg[5]);
  const std::size_t next = 4 + length;
  if (length < 2 || next + 2 > jpeg.size() || jpeg[next] != 0xFF) return 0;
  return next;
}

}  // namespace kavrel::gen
