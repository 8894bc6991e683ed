// The preview's decoding thread: a request's picture comes back with its number, the newest
// request wins over those still waiting, and the decoder ends at once whatever its thread is
// doing (a lost wake-up there left the program hanging at its exit).
#include "gui/preview/preview_decoder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tests/gui/preview/photo_files.h"

namespace kavrel::testing {
namespace {

QByteArray Bytes(const std::vector<std::uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
}

struct Delivery {
  quint64 id = 0;
  QSize size;
  bool complete = false;
};

// Collects what `decoder` delivers.
std::shared_ptr<std::vector<Delivery>> Record(PreviewDecoder& decoder) {
  auto deliveries = std::make_shared<std::vector<Delivery>>();
  QObject::connect(&decoder, &PreviewDecoder::Decoded,
                   [deliveries](quint64 id, const DecodedPicture& picture) {
                     deliveries->push_back({id, picture.image.size(), picture.complete});
                   });
  return deliveries;
}

// Runs the event loop until `done` or 20 s have passed.
template <typename Done>
bool ProcessEventsUntil(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

TEST(PreviewDecoder, DeliversThePictureWithItsRequestsNumber) {
  PreviewDecoder decoder;
  const auto deliveries = Record(decoder);
  decoder.Decode(7, Bytes(PhotoBytes(64, 48)), ScaleFactor{1, 2});
  ASSERT_TRUE(ProcessEventsUntil([&] { return !deliveries->empty(); }));
  ASSERT_EQ(deliveries->size(), 1u);
  EXPECT_EQ(deliveries->front().id, 7u);
  EXPECT_EQ(deliveries->front().size, QSize(32, 24));
  EXPECT_TRUE(deliveries->front().complete);
}

TEST(PreviewDecoder, TheNewestRequestWinsOverThoseStillWaiting) {
  PreviewDecoder decoder;
  const auto deliveries = Record(decoder);
  const QByteArray big = Bytes(PhotoBytes(2400, 1800));
  const QByteArray small = Bytes(PhotoBytes(40, 30));
  // The big photo keeps the thread busy while the others arrive. Each request the thread
  // takes is the newest one waiting, and a result that a newer request makes useless is
  // dropped: what comes back comes in the order asked, and ends with the last request.
  decoder.Decode(1, big, kFullSize);
  for (quint64 id = 2; id <= 20; ++id) decoder.Decode(id, small, kFullSize);
  ASSERT_TRUE(
      ProcessEventsUntil([&] { return !deliveries->empty() && deliveries->back().id == 20; }));
  for (std::size_t i = 1; i < deliveries->size(); ++i) {
    EXPECT_LT((*deliveries)[i - 1].id, (*deliveries)[i].id);
  }
  EXPECT_EQ(deliveries->back().size, QSize(40, 30));
}

TEST(PreviewDecoder, EndsAtOnceWhetherIdleWaitingOrDecoding) {
  const QByteArray photo = Bytes(PhotoBytes(320, 240));
  // Many decoders, as many programs' ends: each one destroyed just after it started, once
  // its thread waits for work, just after a request, and in the middle of a decoding. A
  // wake-up lost in any of them hangs the test until ctest's timeout.
  std::vector<std::shared_ptr<std::vector<Delivery>>> ofEndedDecoders;
  for (int round = 0; round < 300; ++round) {
    { PreviewDecoder started; }
    {
      PreviewDecoder waiting;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    {
      PreviewDecoder asked;
      asked.Decode(1, photo, kFullSize);
    }
    {
      PreviewDecoder busy;
      ofEndedDecoders.push_back(Record(busy));
      busy.Decode(1, photo, kFullSize);
      busy.Decode(2, photo, kFullSize);
    }
  }
  // What a decoder had decoded but not yet delivered goes with it: nothing reaches anyone
  // after its end.
  QCoreApplication::processEvents();
  for (const auto& deliveries : ofEndedDecoders) EXPECT_TRUE(deliveries->empty());
}

}  // namespace
}  // namespace kavrel::testing
