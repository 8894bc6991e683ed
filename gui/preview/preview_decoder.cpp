/*
 * Hands JPEG bytes from the caller's thread to one worker through a single slot, waiting_, guarded
 * by mutex_. The worker empties the slot, decodes without holding the lock and posts the result
 * back to the object's own thread.
 */
#include "gui/preview/preview_decoder.h"

#include <span>

namespace kavrel {

PreviewDecoder::PreviewDecoder(QObject* parent) : QObject(parent), worker_([this] { Run(); }) {}

PreviewDecoder::~PreviewDecoder() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void PreviewDecoder::Decode(std::uint64_t id, QByteArray data, ScaleFactor scale) {
  {
    const std::lock_guard lock(mutex_);
    waiting_ = Request{id, std::move(data), scale};
  }
  wake_.notify_one();
}

void PreviewDecoder::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || waiting_.has_value(); });
    if (ending_) return;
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
    if (waiting_.has_value() || ending_) continue;
    // Queued because this runs on the worker: the event loop of the object's thread emits the
    // signal later, and Qt discards a call still pending when the object is destroyed.
    QMetaObject::invokeMethod(
        this, [this, id = request.id, picture = std::move(picture)] { emit Decoded(id, picture); },
        Qt::QueuedConnection);
  }
}

}  // namespace kavrel
