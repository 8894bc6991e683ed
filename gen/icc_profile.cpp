#include "gen/icc_profile.h"

#include <cmath>
#include <cstddef>

#include "gen/byte_writer.h"

namespace kavrel::gen {

namespace {

constexpr std::size_t kHeaderSize = 128;

struct Xyz {
  double x, y, z;
};

// The D50 white of the profile connection space, and sRGB's primaries adapted to it.
constexpr Xyz kD50{0.9642, 1.0, 0.8249};
constexpr Xyz kRed{0.4360657, 0.2224884, 0.0139160};
constexpr Xyz kGreen{0.3851471, 0.7168732, 0.0970764};
constexpr Xyz kBlue{0.1430664, 0.0606079, 0.7140961};

std::uint32_t Signature(std::string_view four) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(four[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(four[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(four[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(four[3]));
}

void S15Fixed16(ByteWriter& out, double value) {
  out.U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value * 65536.0))));
}

void XyzNumber(ByteWriter& out, const Xyz& xyz) {
  S15Fixed16(out, xyz.x);
  S15Fixed16(out, xyz.y);
  S15Fixed16(out, xyz.z);
}

std::vector<std::uint8_t> XyzElement(const Xyz& xyz) {
  ByteWriter out;
  out.Text("XYZ ");
  out.Zeros(4);
  XyzNumber(out, xyz);
  return out.Take();
}

// textDescriptionType: an ASCII description, an empty Unicode one, an empty ScriptCode one.
std::vector<std::uint8_t> DescriptionElement(std::string_view text) {
  ByteWriter out;
  out.Text("desc");
  out.Zeros(4);
  out.U32(static_cast<std::uint32_t>(text.size() + 1));
  out.Text(text);
  out.U8(0);
  out.U32(0);  // Unicode language code
  out.U32(0);  // Unicode character count
  out.U16(0);  // ScriptCode code
  out.U8(0);   // ScriptCode count
  out.Zeros(67);
  return out.Take();
}

std::vector<std::uint8_t> TextElement(std::string_view text) {
  ByteWriter out;
  out.Text("text");
  out.Zeros(4);
  out.Text(text);
  out.U8(0);
  return out.Take();
}

// A pure power curve: one entry, the gamma as u8Fixed8Number.
std::vector<std::uint8_t> GammaCurveElement(double gamma) {
  ByteWriter out;
  out.Text("curv");
  out.Zeros(4);
  out.U32(1);
  out.U16(static_cast<std::uint16_t>(std::lround(gamma * 256.0)));
  return out.Take();
}

}  // namespace

std::vector<std::uint8_t> BuildIccProfile(std::string_view description,
                                          std::string_view copyright) {
  struct Element {
    std::vector<std::uint8_t> bytes;
    std::uint32_t offset = 0;
  };
  std::vector<Element> elements;
  elements.push_back({DescriptionElement(description)});
  elements.push_back({TextElement(copyright)});
  elements.push_back({XyzElement(kD50)});
  elements.push_back({XyzElement(kRed)});
  elements.push_back({XyzElement(kGreen)});
  elements.push_back({XyzElement(kBlue)});
  elements.push_back({GammaCurveElement(2.2)});

  // The three tone curves share one element, as profiles commonly do.
  struct Tag {
    std::string_view signature;
    std::size_t element;
  };
  constexpr Tag kTags[] = {{"desc", 0}, {"cprt", 1}, {"wtpt", 2}, {"rXYZ", 3}, {"gXYZ", 4},
                           {"bXYZ", 5}, {"rTRC", 6}, {"gTRC", 6}, {"bTRC", 6}};
  constexpr std::size_t kTagCount = sizeof kTags / sizeof kTags[0];

  // Elements start on 4-byte boundaries after the tag table.
  std::size_t offset = kHeaderSize + 4 + 12 * kTagCount;
  for (Element& element : elements) {
    element.offset = static_cast<std::uint32_t>(offset);
    offset += (element.bytes.size() + 3) / 4 * 4;
  }
  const auto profileSize = static_cast<std::uint32_t>(offset);

  ByteWriter out;
  out.U32(profileSize);
  out.U32(0);           // preferred colour management module: none
  out.U32(0x02100000);  // version 2.1.0
  out.Text("mntr");     // display device
  out.Text("RGB ");
  out.Text("XYZ ");  // connection space
  for (int part : {2020, 6, 15, 10, 0, 0}) out.U16(static_cast<std::uint16_t>(part));
  out.Text("acsp");
  out.U32(0);    // primary platform: none
  out.U32(0);    // flags
  out.U32(0);    // device manufacturer
  out.U32(0);    // device model
  out.Zeros(8);  // device attributes
  out.U32(0);    // perceptual rendering intent
  XyzNumber(out, kD50);
  out.U32(0);     // creator
  out.Zeros(16);  // profile ID (not used before version 4)
  out.Zeros(28);  // reserved

  out.U32(static_cast<std::uint32_t>(kTagCount));
  for (const Tag& tag : kTags) {
    const Element& element = elements[tag.element];
    out.U32(Signature(tag.signature));
    out.U32(element.offset);
    out.U32(static_cast<std::uint32_t>(element.bytes.size()));
  }
  for (const Element& element : elements) {
    out.Bytes(element.bytes);
    out.PadTo(4);
  }
  return out.Take();
}

}  // namespace kavrel::gen
