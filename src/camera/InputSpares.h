#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>

#include "engine/FrameRing.h"
#include "imaging/DibImage.h"

namespace nivexa::camera {

// Raw bitmaps the capture thread reads a processed stream's frames straight into, so that the
// acquisition thread starts the pipeline from a filled bitmap instead of copying the frame out of
// its ring slot first. Two spares make a triple buffer with the pipeline's own raw bitmap: while
// the pipeline works on one frame and another waits as the newest, the capture thread always has
// a third to read into, and never has to wait or fall back to the ring.
class InputSpares {
 public:
  // Two spares of `like`'s format; false (and none) when the memory cannot be had.
  bool create(const imaging::DibImage& like);
  // Frees the spares. Only once no capture thread can lend them any more.
  void release();

  // Capture thread: memory for the next frame, a spare that holds nothing or only a frame older
  // than the newest one; empty when there are no spares.
  std::span<uint8_t> lend();
  // Capture thread: the lent spare holds the frame `record` describes, or (null) nothing.
  void filled(const engine::FrameSlotInfo* record);

  // Acquisition thread: exchanges the newest filled spare with `raw`, whose memory becomes a
  // spare, and gives that frame's record. Older filled spares are emptied: the pipeline always
  // takes the newest frame, as from the ring. False when no spare holds a frame of raw's format.
  bool takeNewest(imaging::DibImage& raw, engine::FrameSlotInfo& record);
  // Whether a spare holds a frame not yet taken.
  bool holdsFrame();

 private:
  enum class State : uint8_t { Empty, Filling, Filled };
  struct Spare {
    imaging::DibImage image;
    State state = State::Empty;
    uint64_t order = 0;  // when it was filled: the larger, the newer
    engine::FrameSlotInfo record;
  };
  Spare* newestFilled();

  std::mutex mutex_;
  std::array<Spare, 2> spares_;
  Spare* filling_ = nullptr;
  uint64_t fills_ = 0;
};

}  // namespace nivexa::camera
