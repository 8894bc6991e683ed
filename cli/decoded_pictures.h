// Whether two JPEG files show the same picture: libjpeg-turbo decodes both, colour transform
// included, as a viewer would, and every sample of every row must be the same. This is what
// --verify asks of a cleaned copy beyond its bytes: a segment that tells the decoder another
// colour space (a JFIF header in front of an RGB image) leaves the scans as they were and
// still changes every pixel.
//
// The files are read through their descriptors a block at a time and decoded a row at a
// time, so the memory a comparison needs does not grow with the file (a progressive image
// needs its coefficients, up to a limit past which the source counts as not decodable).
#pragma once

#include <string>

namespace kavrel::cli {

struct PictureComparison {
  enum class Result {
    kSame,
    kDifferent,          // `difference` says how
    kSourceUndecodable,  // the source cannot be decoded (whole) here; nothing was compared
  };
  Result result = Result::kSame;
  std::string difference;  // kDifferent: in a few words; kSourceUndecodable: the decoder's
};

// `source` and `cleaned` are open descriptors, read with pread from their start; both stay
// open.
PictureComparison ComparePictures(int source, int cleaned);

}  // namespace kavrel::cli
