/*
 * Checks two shell pieces without opening a window: the tray image bytes from make_tray_image
 * together with the byte-count check in qt::make_icon_image, and the debug text of a ShellError.
 * Each test walks a table of cases, so a failure names the input that broke.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/qt/tray_icon.h"
#include "gui/shell_error.h"
#include "gui/tray_image.h"

namespace qm::gui {
namespace {

TEST(TrayImage, Is32By32OpaqueRedRgba) {
  const std::vector<std::uint8_t> image = make_tray_image();
  // 32 by 32 pixels at 4 bytes each gives 32 * 32 * 4 = 4096.
  ASSERT_EQ(image.size(), 4096U);
  // Steps one pixel, four bytes, at a time; every pixel must read R=255, G=0, B=0, A=255.
  for (std::size_t i = 0; i < image.size(); i += 4) {
    ASSERT_EQ(image[i], 255);
    ASSERT_EQ(image[i + 1], 0);
    ASSERT_EQ(image[i + 2], 0);
    ASSERT_EQ(image[i + 3], 255);
  }
}

TEST(TrayImage, ByteCountsThatDoNotFitAreRejected) {
  struct Case {
    std::size_t bytes;
    int width;
    int height;
  };
  // Each case is wrong in a different way: one byte short, four bytes over, a half-height image,
  // an empty 0x0 image, and a 1x1 image given 2 bytes instead of 4.
  for (const Case& c :
       std::vector<Case>{{4095, 32, 32}, {4100, 32, 32}, {4096, 32, 16}, {0, 0, 0}, {2, 1, 1}}) {
    const std::vector<std::uint8_t> rgba(c.bytes, 255);
    const auto icon = qt::make_icon_image(rgba, c.width, c.height);
    ASSERT_FALSE(icon) << c.bytes << " bytes for " << c.width << "x" << c.height;
    // The error text must name the byte count it was given, for example "4095 bytes".
    EXPECT_NE(icon.error().message.find(std::to_string(c.bytes) + " bytes"), std::string::npos);
  }
}

TEST(ShellError, DebugTextIsTheKindWithTheQuotedCause) {
  struct Case {
    ShellError error;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{ShellErrorKind::ExecutorCreationFailed, "Resource temporarily unavailable"},
       R"(ExecutorCreationFailed("Resource temporarily unavailable"))"},
      {{ShellErrorKind::WindowCreationFailed, R"(cannot connect to the X display ":7")"},
       R"(WindowCreationFailed("cannot connect to the X display \":7\""))"},
      {{ShellErrorKind::GraphicsCreationFailed, "line one\nback\\slash\x01"},
       R"(GraphicsCreationFailed("line one\nback\\slash\u{1}"))"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_text(c.error), c.text);
}

}  // namespace
}  // namespace qm::gui
