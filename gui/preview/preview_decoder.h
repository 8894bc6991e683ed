// The preview's decoding, on a thread of its own, so that going through a list of big photos
// keeps the windows responsive.
//
// Only the newest request counts: a request that arrives while another one is being decoded
// takes the place of any request still waiting. Every result carries its request's number,
// and the window drops results it no longer waits for, so the last selection always wins.
#pragma once

#include <QByteArray>
#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "gui/preview/jpeg_decoder.h"

namespace kavrel {

class PreviewDecoder : public QObject {
  Q_OBJECT

 public:
  explicit PreviewDecoder(QObject* parent = nullptr);
  // Waits for a decoding in progress to end; results not yet delivered are dropped.
  ~PreviewDecoder() override;

  // Decodes the JPEG `data` at `scale`; Decoded follows with `id`.
  void Decode(std::uint64_t id, QByteArray data, ScaleFactor scale);

 signals:
  // A request's picture, delivered on the thread the decoder belongs to.
  void Decoded(quint64 id, const kavrel::DecodedPicture& picture);

 private:
  struct Request {
    std::uint64_t id = 0;
    QByteArray data;
    ScaleFactor scale;
  };

  void Run();

  std::mutex mutex_;
  // Woken for a new request and for the end. The end is a flag under mutex_, not a stop
  // token: a stop token's wake-up can fall between the worker's last look and its wait
  // (seen with mingw's threads), and the destructor would then wait for ever.
  std::condition_variable wake_;
  std::optional<Request> waiting_;  // guarded by mutex_
  bool ending_ = false;             // guarded by mutex_
  std::thread worker_;              // last, so it starts after the members it uses
};

}  // namespace kavrel
