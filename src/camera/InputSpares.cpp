#include "camera/InputSpares.h"

#include <utility>

namespace nivexa::camera {

bool InputSpares::create(const imaging::DibImage& like) {
  std::lock_guard lock(mutex_);
  filling_ = nullptr;
  for (Spare& spare : spares_) {
    spare.state = State::Empty;
    if (!spare.image.CopyFormat(like)) {
      for (Spare& made : spares_) {
        made.image.Release();
      }
      return false;
    }
  }
  return true;
}

void InputSpares::release() {
  std::lock_guard lock(mutex_);
  filling_ = nullptr;
  for (Spare& spare : spares_) {
    spare.state = State::Empty;
    spare.image.Release();
  }
}

InputSpares::Spare* InputSpares::newestFilled() {
  Spare* newest = nullptr;
  for (Spare& spare : spares_) {
    if (spare.state == State::Filled && (newest == nullptr || spare.order > newest->order)) {
      newest = &spare;
    }
  }
  return newest;
}

std::span<uint8_t> InputSpares::lend() {
  std::lock_guard lock(mutex_);
  const Spare* newest = newestFilled();
  for (Spare& spare : spares_) {
    if (&spare != newest && spare.image.valid() && spare.state != State::Filling) {
      spare.state = State::Filling;
      filling_ = &spare;
      return spare.image.pixels();
    }
  }
  return {};
}

void InputSpares::filled(const engine::FrameSlotInfo* record) {
  std::lock_guard lock(mutex_);
  Spare* spare = std::exchange(filling_, nullptr);
  if (spare == nullptr) {
    return;
  }
  if (record == nullptr) {
    spare->state = State::Empty;
    return;
  }
  spare->state = State::Filled;
  spare->order = ++fills_;
  spare->record = *record;
}

bool InputSpares::holdsFrame() {
  std::lock_guard lock(mutex_);
  return newestFilled() != nullptr;
}

bool InputSpares::takeNewest(imaging::DibImage& raw, engine::FrameSlotInfo& record) {
  std::lock_guard lock(mutex_);
  Spare* newest = newestFilled();
  if (newest == nullptr || newest->image.width() != raw.width() ||
      newest->image.height() != raw.height() ||
      newest->image.bitsPerPixel() != raw.bitsPerPixel()) {
    return false;
  }
  raw.swap(newest->image);
  record = newest->record;
  // Frames older than the one taken are never taken after it.
  for (Spare& spare : spares_) {
    if (spare.state == State::Filled) {
      spare.state = State::Empty;
    }
  }
  return true;
}

}  // namespace nivexa::camera
