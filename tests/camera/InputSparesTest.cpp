// The spare raw bitmaps a processed stream's capture thread reads frames into: the pipeline must
// only ever get the newest whole frame, in memory nobody else is writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "camera/InputSpares.h"

namespace nivexa::camera::test {
namespace {

constexpr int32_t kWidth = 16;
constexpr int32_t kHeight = 4;

engine::FrameSlotInfo recordOf(uint32_t counter) {
  engine::FrameSlotInfo record;
  record.headerCounter = counter;
  record.sequence = counter;
  return record;
}

// Fills the lent memory with `value` as a frame read would, and hands it back.
void readFrame(InputSpares& spares, uint8_t value) {
  std::span<uint8_t> memory = spares.lend();
  ASSERT_FALSE(memory.empty());
  std::fill(memory.begin(), memory.end(), value);
  const engine::FrameSlotInfo record = recordOf(value);
  spares.filled(&record);
}

bool holds(const imaging::DibImage& image, uint8_t value) {
  return std::all_of(image.pixels().begin(), image.pixels().end(),
                     [value](uint8_t v) { return v == value; });
}

TEST(InputSpares, ThePipelineGetsOnlyTheNewestWholeFrameAndGivesItsOldMemoryBack) {
  imaging::DibImage raw;
  ASSERT_EQ(raw.Create(kWidth, kHeight, 8), 1);
  std::fill(raw.pixels().begin(), raw.pixels().end(), uint8_t{0xEE});
  InputSpares spares;
  ASSERT_TRUE(spares.create(raw));
  engine::FrameSlotInfo record;
  EXPECT_FALSE(spares.holdsFrame());
  EXPECT_FALSE(spares.takeNewest(raw, record));

  // Frames 1 and 2 waiting: the newest is taken, in exchange for the pipeline's old memory, and
  // frame 1, older than it, is never handed out after it.
  readFrame(spares, 1);
  readFrame(spares, 2);
  EXPECT_TRUE(spares.holdsFrame());
  const uint8_t* oldMemory = raw.bits();
  ASSERT_TRUE(spares.takeNewest(raw, record));
  EXPECT_EQ(record.headerCounter, 2u);
  EXPECT_TRUE(holds(raw, 2));
  EXPECT_NE(raw.bits(), oldMemory);
  EXPECT_FALSE(spares.holdsFrame());
  EXPECT_FALSE(spares.takeNewest(raw, record));

  // A read that broke off leaves nothing to take, and the frame waiting before it stays the
  // newest: the broken read never went over it.
  readFrame(spares, 3);
  std::span<uint8_t> broken = spares.lend();
  ASSERT_FALSE(broken.empty());
  std::fill(broken.begin(), broken.end(), uint8_t{0xBB});
  spares.filled(nullptr);
  ASSERT_TRUE(spares.takeNewest(raw, record));
  EXPECT_EQ(record.headerCounter, 3u);
  EXPECT_TRUE(holds(raw, 3));

  // The pipeline's old memory is lent now, and the frame in `raw` is never read over while the
  // pipeline holds it.
  for (uint8_t frame = 4; frame < 8; ++frame) {
    std::span<uint8_t> memory = spares.lend();
    ASSERT_FALSE(memory.empty());
    EXPECT_NE(memory.data(), raw.bits());
    std::fill(memory.begin(), memory.end(), frame);
    const engine::FrameSlotInfo next = recordOf(frame);
    spares.filled(&next);
  }
  EXPECT_TRUE(holds(raw, 3));
  ASSERT_TRUE(spares.takeNewest(raw, record));
  EXPECT_EQ(record.headerCounter, 7u);
  EXPECT_TRUE(holds(raw, 7));

  // A bitmap of another format never takes a spare's memory; released spares lend nothing.
  readFrame(spares, 8);
  imaging::DibImage other;
  ASSERT_EQ(other.Create(kWidth, kHeight, 16), 1);
  EXPECT_FALSE(spares.takeNewest(other, record));
  spares.release();
  EXPECT_TRUE(spares.lend().empty());
  EXPECT_FALSE(spares.takeNewest(raw, record));
}

}  // namespace
}  // namespace nivexa::camera::test
