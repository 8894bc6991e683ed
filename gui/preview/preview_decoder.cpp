#include "gui/preview/preview_decoder.h"

#include <span>

namespace kavrel {

PreviewDecoder::PreviewDecoder(QObject* parent)
    : QObject(parent), worker_([this](std::stop_token stop) { Run(stop); }) {}

PreviewDecoder::~PreviewDecoder() {
  worker_.request_stop();
  worker_.join();
}

void PreviewDecoder::Decode(std::uint64_t id, QByteArray data, ScaleFactor scale) {
  {
    const std::lock_guard lock(mutex_);
    waiting_ = Request{id, std::move(data), scale};
  }
  wake_.notify_one();
}

void PreviewDecoder::Run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!wake_.wait(lock, stop, [this] { return waiting_.has_value(); })) return;
    if (stop.stop_requested()) return;
    Request request = std::move(*waiting_);
    waiting_.reset();
    lock.unlock();

    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(request.data.constData()),
        static_cast<std::size_t>(request.data.size()));
    DecodedPicture picture = DecodeJpeg(bytes, request.scale);
    request.data = QByteArray();  // the file's bytes are not needed any longer

    lock.lock();
    // A newer request makes this result useless; it is not delivered.
    if (waiting_.has_value() || stop.stop_requested()) continue;
    QMetaObject::invokeMethod(
        this, [this, id = request.id, picture = std::move(picture)] { emit Decoded(id, picture); },
        Qt::QueuedConnection);
  }
}

}  // namespace kavrel
