// The TIFF structure inside an Exif APP1 segment, as a camera writes it: IFD0 with the
// camera's name, the date and the orientation; an Exif sub-IFD with the shot's settings and
// its original date; and IFD1 describing an embedded JPEG thumbnail, whose bytes follow it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kavrel::gen {

struct ExifFields {
  bool bigEndian = false;  // "MM" (Motorola) rather than "II" (Intel) byte order
  std::string make{};
  std::string model{};
  std::string software{};
  std::string dateTime{};  // "YYYY:MM:DD HH:MM:SS", written as DateTime and DateTimeOriginal
  std::uint16_t orientation = 1;
  std::uint32_t pixelWidth = 0;  // the main image's size, for the Exif sub-IFD
  std::uint32_t pixelHeight = 0;
  std::uint32_t exposureDenominator = 125;  // exposure time 1/n s
  std::uint32_t fNumberTenths = 56;         // f/5.6
  std::uint16_t iso = 100;
  std::uint32_t focalLengthTenths = 350;  // 35.0 mm
};

// The bytes that follow "Exif\0\0": TIFF header, IFD0, Exif sub-IFD, IFD1 and the thumbnail.
// An empty `thumbnailJpeg` leaves IFD1 out.
std::vector<std::uint8_t> BuildExifTiff(const ExifFields& fields,
                                        std::span<const std::uint8_t> thumbnailJpeg);

}  // namespace kavrel::gen
