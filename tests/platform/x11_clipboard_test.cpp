// The X11 clipboard against a real X server (Xvfb) with xclip and xsel as the other
// clients. Runs inside the private desktop of qm_add_desktop_test.

#include "platform/linux/x11_clipboard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "x11_peers.h"
#include "x11_test_clients.h"

namespace qm::platform {
namespace {

using namespace std::string_literals;
using test::TempFile;

const std::string kEmojiText =
    "Card ends 4242 \xF0\x9F\x98\x80 \xF0\x9D\x84\x9E caf\xC3\xA9 \xE4\xB8\xAD";

std::string ten_mebibytes() {
  std::string text;
  text.reserve(std::size_t{10} << 20);
  // 16 bytes a line with 2-, 3- and 4-byte characters: exactly 10 MiB.
  while (text.size() < (std::size_t{10} << 20))
    text += "ab\xF0\x9F\x98\x80\xF0\x9D\x84\x9E\xC3\xA9\xE4\xB8\xAD\n";
  return text;
}

// The text read, or the error's message in brackets.
std::string read_or_error(Clipboard& clipboard) {
  auto text = clipboard.read_text();
  return text ? *text : "[" + text.error().message + "]";
}

class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_clipboard();
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    clipboard_ = std::move(*opened);
  }

  std::unique_ptr<Clipboard> clipboard_;
};

TEST_F(X11ClipboardTest, ReadsTheTextOtherClientsOwn) {
  struct Case {
    std::string name;
    std::string bytes;
    bool by_xsel;
    std::string target;  // what xclip offers (and gives as the type of every answer)
    std::string expected;
  };
  const Case cases[] = {
      {"ascii by xclip", "hello", false, "UTF8_STRING", "hello"},
      {"emoji by xclip", kEmojiText, false, "UTF8_STRING", kEmojiText},
      {"emoji by xsel", kEmojiText, true, "", kEmojiText},
      {"NUL bytes kept", "a\0b\0"s, false, "UTF8_STRING", "a\0b\0"s},
      {"invalid UTF-8 replaced",
       "ok\xFF\xC0\xAF"
       "end",
       false, "UTF8_STRING",
       "ok\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
       "end"},
      {"Latin-1 as STRING only", "caf\xE9 AKIAIOSFODNN7EXAMPLE", false, "STRING",
       "caf\xC3\xA9 AKIAIOSFODNN7EXAMPLE"},
      {"UTF-8 as TEXT only", kEmojiText, false, "TEXT", kEmojiText},
      {"Latin-1 as TEXT only", "na\xEFve", false, "TEXT", "na\xC3\xAFve"},
  };
  for (const Case& c : cases) {
    const TempFile file(c.bytes);
    if (c.by_xsel) {
      test::xsel_set(file);
    } else {
      test::xclip_set(file, c.target);
    }
    const auto text = clipboard_->read_text();
    ASSERT_TRUE(text.has_value()) << c.name << ": " << text.error().message;
    EXPECT_EQ(*text, c.expected) << c.name;
  }
}

TEST_F(X11ClipboardTest, ClipboardWithoutText_ReadFails) {
  const TempFile png("\x89PNG\r\n\x1A\n");
  test::xclip_set(png, "image/png");  // answers text requests with the image, typed as such
  EXPECT_FALSE(clipboard_->read_text().has_value()) << "image only";

  test::xsel_clear();
  const auto nobody = clipboard_->read_text();
  ASSERT_FALSE(nobody.has_value()) << "no owner";
  EXPECT_EQ(nobody.error().message, "Nothing owns the clipboard.");
}

TEST_F(X11ClipboardTest, OurWrite_IsReadBackByXclipByteForByte) {
  for (const std::string& text :
       {kEmojiText, ""s, "redacted [SSN_US_REDACTED] \xF0\x9F\x98\x80"s}) {
    ASSERT_TRUE(clipboard_->write_text(text).has_value());
    const test::CommandOutput read = test::xclip_get();
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.bytes, text);
    EXPECT_EQ(*clipboard_->read_text(), text) << "our own copy";
  }
}

TEST_F(X11ClipboardTest, OurWrite_PastesIntoRequestorsOfEveryTextTarget) {
  struct Case {
    std::string written;
    std::string target;
    std::string pasted;
  };
  const std::string cafe = "caf\xC3\xA9 \xC2\xA0!";
  const Case cases[] = {
      {kEmojiText, "STRING", "Card ends 4242 ? ? caf\xE9 ?"},
      {kEmojiText, "TEXT", kEmojiText},  // beyond Latin-1: the UTF-8 itself
      {cafe, "TEXT", "caf\xE9 \xA0!"},
      {cafe, "STRING", "caf\xE9 \xA0!"},
      {cafe, "text/plain;charset=utf-8", cafe},
      {"", "STRING", ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(clipboard_->write_text(c.written).has_value());
    const test::CommandOutput read = test::xclip_get(c.target);
    EXPECT_EQ(read.status, 0) << c.target;
    EXPECT_EQ(read.bytes, c.pasted) << c.target << " of " << c.written;
  }
  EXPECT_EQ(test::xclip_get("TARGETS").bytes,
            "TARGETS\nUTF8_STRING\ntext/plain;charset=utf-8\nSTRING\nTEXT\n");
}

TEST_F(X11ClipboardTest, AnotherClientTakesTheClipboard_ReadGivesItsText) {
  ASSERT_TRUE(clipboard_->write_text("ours").has_value());
  const TempFile theirs("theirs");
  test::xclip_set(theirs);
  EXPECT_EQ(*clipboard_->read_text(), "theirs");
  ASSERT_TRUE(clipboard_->write_text("ours again").has_value());
  EXPECT_EQ(test::xclip_get().bytes, "ours again");
}

TEST_F(X11ClipboardTest, UnchangedSinceTheLastRead_UntilAnyClientTakesTheClipboard) {
  // (Xvfb reports new owners through XFixes; without it the clipboard cannot tell, as the
  // write-back test on a server without XFixes sees.)
  EXPECT_FALSE(clipboard_->unchanged_since_last_read()) << "nothing read yet";
  const TempFile file("held by xclip");
  test::xclip_set(file);
  ASSERT_EQ(read_or_error(*clipboard_), "held by xclip");
  EXPECT_TRUE(clipboard_->unchanged_since_last_read());
  EXPECT_TRUE(clipboard_->unchanged_since_last_read()) << "asked twice";

  test::xclip_set(file);  // taken again, with the same text
  EXPECT_FALSE(clipboard_->unchanged_since_last_read());
  ASSERT_EQ(read_or_error(*clipboard_), "held by xclip");
  EXPECT_TRUE(clipboard_->unchanged_since_last_read());

  ASSERT_TRUE(clipboard_->write_text("ours").has_value());
  EXPECT_FALSE(clipboard_->unchanged_since_last_read()) << "our own write";
  ASSERT_EQ(read_or_error(*clipboard_), "ours");
  EXPECT_TRUE(clipboard_->unchanged_since_last_read());

  test::xsel_clear();
  EXPECT_FALSE(clipboard_->unchanged_since_last_read()) << "given up";
  EXPECT_FALSE(clipboard_->read_text().has_value());
  EXPECT_FALSE(clipboard_->unchanged_since_last_read()) << "the last read failed";
}

TEST(X11ClipboardLargeText, TenMebibyteText_CrossesIncrBothWays) {
  auto opened = open_x11_clipboard(nullptr, test::kRoomyReadLimits);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
  const std::string big = ten_mebibytes();
  const TempFile file(big);
  test::xclip_set(file);
  auto from_xclip = clipboard->read_text();
  ASSERT_TRUE(from_xclip.has_value()) << from_xclip.error().message;
  EXPECT_TRUE(*from_xclip == big) << "from xclip: " << from_xclip->size() << " bytes";

  test::xsel_set(file);
  auto from_xsel = clipboard->read_text();
  ASSERT_TRUE(from_xsel.has_value()) << from_xsel.error().message;
  EXPECT_TRUE(*from_xsel == big) << "from xsel: " << from_xsel->size() << " bytes";

  ASSERT_TRUE(clipboard->write_text(big).has_value());
  const test::CommandOutput read = test::xclip_get();
  EXPECT_EQ(read.status, 0);
  EXPECT_TRUE(read.bytes == big) << "xclip read " << read.bytes.size() << " bytes";
}

TEST_F(X11ClipboardTest, OwnerThatNeverAnswers_ReadFails) {
  const TempFile file("frozen owner");
  // In the foreground (-quiet), so that the test can stop it, kill it and reap it.
  test::ChildProgram owner({"xclip", "-quiet", "-selection", "clipboard", "-i", file.path()}, {});
  bool owns = false;
  for (const auto give_up = std::chrono::steady_clock::now() + test::kPeerWait;
       !owns && std::chrono::steady_clock::now() < give_up;) {
    owns = test::xclip_get().bytes == "frozen owner";
    if (!owns) ::usleep(10'000);
  }
  ASSERT_TRUE(owns);
  const auto window = test::clipboard_owner();
  ASSERT_TRUE(window.has_value());
  owner.signal(SIGSTOP);
  const auto text = clipboard_->read_text();
  owner.kill_and_reap();
  test::wait_until_clipboard_left_by({*window});
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().message, "The clipboard owner did not answer in time.");
}

std::unique_ptr<test::HostileOwner> hostile_owner(const std::string& mode,
                                                  std::string_view text = {}) {
  return std::make_unique<test::HostileOwner>(QM_HOSTILE_OWNER, mode, text);
}

// The clipboard with lower limits than the program's, so that the bounds are reached
// quickly: 1 MiB, 1 s for each answer, 2 s for a read. Null when it cannot be opened.
std::unique_ptr<Clipboard> clipboard_with_low_limits() {
  const x11::ReadLimits limits{std::size_t{1} << 20, std::chrono::milliseconds{1000},
                               std::chrono::milliseconds{2000}};
  auto opened = open_x11_clipboard(nullptr, limits);
  if (!opened) ADD_FAILURE() << opened.error().message;
  return opened ? std::move(*opened) : nullptr;
}

// Reads until a read gives a text; gives the last read's result when none did in time.
Result<std::string> read_until_text(Clipboard& clipboard) {
  Result<std::string> text = fail("not read yet");
  for (const auto give_up = std::chrono::steady_clock::now() + test::kPeerWait;
       !text && std::chrono::steady_clock::now() < give_up;) {
    text = clipboard.read_text();
    if (!text) ::usleep(10'000);
  }
  return text;
}

TEST_F(X11ClipboardTest, OwnersOfOneTextTypeOnly_AreReadThroughTheOtherTypes) {
  struct Case {
    std::string mode;
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      // Many programs put UTF-8 into STRING; what is not UTF-8 is ISO 8859-1.
      {"string-only", kEmojiText, kEmojiText},
      {"string-only", "caf\xE9 AKIAIOSFODNN7EXAMPLE", "caf\xC3\xA9 AKIAIOSFODNN7EXAMPLE"},
      {"text-only", kEmojiText, kEmojiText},
      {"text-only", "na\xEFve", "na\xC3\xAFve"},
      // A picture as the first chunk of a large answer is no text of that type.
      {"image-then-string", "after the picture", "after the picture"},
  };
  for (const Case& c : cases) {
    const auto owner = hostile_owner(c.mode, c.bytes);
    ASSERT_TRUE(test::HostileOwner::owns()) << c.mode;
    const auto text = clipboard_->read_text();
    ASSERT_TRUE(text.has_value()) << c.mode << ": " << text.error().message;
    EXPECT_EQ(*text, c.expected) << c.mode;
  }
}

TEST_F(X11ClipboardTest, IncrTransferEndedByAnEmptyChunkOfAnotherType_GivesItsText) {
  for (const std::string mode : {"incr-end-typed-incr", "incr-end-typed-atom"}) {
    const auto owner = hostile_owner(mode, kEmojiText);
    ASSERT_TRUE(test::HostileOwner::owns()) << mode;
    EXPECT_EQ(read_or_error(*clipboard_), kEmojiText) << mode;
  }
}

TEST(X11ClipboardPacing, ClipboardWithoutTextOrTooLarge_IsAskedOncePerOwnerChange) {
  const std::unique_ptr<Clipboard> clipboard = clipboard_with_low_limits();
  ASSERT_NE(clipboard, nullptr);
  struct Case {
    std::string mode;
    std::string error;
    std::size_t requests_per_owner;  // one for each text type asked before the read ended
  };
  const Case cases[] = {
      {"image-only", "The clipboard holds no text.", 4},
      {"oversized", "The clipboard text is too large.", 1},
  };
  for (const Case& c : cases) {
    for (int owner_change = 0; owner_change < 2; ++owner_change) {
      const auto owner = hostile_owner(c.mode);  // takes the clipboard anew
      ASSERT_TRUE(test::HostileOwner::owns()) << c.mode;
      for (int tick = 0; tick < 50; ++tick) {
        const auto text = clipboard->read_text();
        ASSERT_FALSE(text.has_value()) << c.mode;
        EXPECT_EQ(text.error().message, c.error) << c.mode;
        EXPECT_FALSE(clipboard->unchanged_since_last_read()) << c.mode;
      }
      EXPECT_EQ(owner->text_requests(), c.requests_per_owner) << c.mode;
      // Each request came from a window that no window manager sees.
      for (const std::string& line : owner->report()) {
        EXPECT_TRUE(line.ends_with(" nested")) << c.mode << ": " << line;
      }
    }
  }
}

TEST(X11ClipboardPacing, OwnerThatNeverAnswers_IsAskedAgainAfterABackOffOrAtOnceWhenReplaced) {
  // The back-off follows a clock of the test's own; each read still waits its real second.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  auto opened = open_x11_clipboard(nullptr, {}, [now] { return *now; });
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
  const auto owner = hostile_owner("silent");
  ASSERT_TRUE(test::HostileOwner::owns());
  for (int tick = 0; tick < 20; ++tick) {
    const auto text = clipboard->read_text();
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message, "The clipboard owner did not answer in time.");
  }
  EXPECT_EQ(owner->text_requests(), 1u) << "asked once, then left alone";
  struct Step {
    std::chrono::milliseconds later;
    std::size_t requests;
  };
  // 1 s after the first failure, then 2 s after the second.
  const Step steps[] = {{std::chrono::milliseconds{999}, 1},
                        {std::chrono::milliseconds{1}, 2},
                        {std::chrono::milliseconds{1999}, 2},
                        {std::chrono::milliseconds{1}, 3}};
  for (const Step& step : steps) {
    *now += step.later;
    EXPECT_FALSE(clipboard->read_text().has_value());
    EXPECT_EQ(owner->text_requests(), step.requests) << step.later.count() << " ms on";
  }

  const TempFile copied("copied while the owner was silent");
  test::xclip_set(copied);
  const auto text = clipboard->read_text();
  ASSERT_TRUE(text.has_value()) << text.error().message;
  EXPECT_EQ(*text, "copied while the owner was silent");
}

TEST_F(X11ClipboardTest, ClipboardTakenDuringARead_TheNewOwnersTextIsRead) {
  // Its owner hands the clipboard to another client before it answers with its own text.
  const auto owner = hostile_owner("hand-over");
  ASSERT_TRUE(test::HostileOwner::owns());
  EXPECT_EQ(read_or_error(*clipboard_), "text of the new owner");
}

TEST_F(X11ClipboardTest, WriteBack_NeverReplacesATextCopiedAfterTheRead) {
  const TempFile scanned("scanned text");
  const TempFile copied("copied after the read");
  test::xclip_set(scanned);
  ASSERT_EQ(read_or_error(*clipboard_), "scanned text");
  test::xclip_set(copied);
  const auto superseded = clipboard_->write_back("");
  ASSERT_TRUE(superseded.has_value()) << superseded.error().message;
  EXPECT_EQ(*superseded, WriteBack::Superseded);
  EXPECT_EQ(test::xclip_get().bytes, "copied after the read");

  ASSERT_EQ(read_or_error(*clipboard_), "copied after the read");
  const auto written = clipboard_->write_back("");
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(*written, WriteBack::Written);
  EXPECT_EQ(test::xclip_get().bytes, "");
}

// An editor that copies again from the same window right after our read: the write-back
// of the first copy must leave the second in place. Our write is refused where the X
// server reports the new owner (XFixes), and where our write, stamped with the time of the
// first copy, comes after the new copy's; without XFixes, that time is the owner's answer
// to TIMESTAMP, and the owner tells its new copy by a later answer.
TEST(X11ClipboardWriteBack, CopiedAgainFromTheSameWindowAfterTheRead_TheNewCopyStays) {
  using XFixes = test::PrivateXServer::XFixes;
  struct Case {
    std::string name;
    XFixes xfixes;
    std::string mode;
  };
  const Case cases[] = {
      // Stamped with a key press before the read began.
      {"reported, stamped before the read", XFixes::Enabled, "copy-again-stamped-early"},
      {"reported, stamped CurrentTime", XFixes::Enabled, "copy-again"},
      // Nothing reports the new owner, and the window is the same: only the times tell.
      {"not reported, stamped CurrentTime", XFixes::Disabled, "copy-again"},
      {"not reported, stamped before the read", XFixes::Disabled, "copy-again-stamped-early"},
  };
  for (const Case& c : cases) {
    test::PrivateXServer server(c.xfixes);
    ASSERT_TRUE(server.start()) << c.name;
    auto opened = open_x11_clipboard(server.display().c_str());
    ASSERT_TRUE(opened.has_value()) << c.name << ": " << opened.error().message;
    const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
    const test::HostileOwner owner(QM_HOSTILE_OWNER, c.mode, "first copy", server.display());
    // Ended before its clients, whatever the outcome: Xvfb without XFixes aborts when a
    // client leaves while another is connected.
    const test::StopFirst stop_first(server);
    ASSERT_EQ(read_or_error(*clipboard), "first copy") << c.name;
    ASSERT_TRUE(owner.reached("taken again")) << c.name;
    EXPECT_FALSE(clipboard->unchanged_since_last_read()) << c.name;
    const auto written = clipboard->write_back("redacted first copy");
    ASSERT_TRUE(written.has_value()) << c.name << ": " << written.error().message;
    EXPECT_EQ(*written, WriteBack::Superseded) << c.name;
    EXPECT_EQ(read_or_error(*clipboard), "copied again from the same window") << c.name;
  }
}

// An owner that took the clipboard before we watched it, on a server with XFixes, or any
// owner on a server without: when it copied is known only from its own answer to
// TIMESTAMP. A wrong answer must not keep its secret in place: a claim later than our read
// is not used, and a write refused for a claim that nobody else bears out is made again
// with our read's time, at the latest after one more read.
TEST(X11ClipboardWriteBack, OwnerThatClaimsAWrongTimeForItsCopy_StillHasItsSecretRedacted) {
  using XFixes = test::PrivateXServer::XFixes;
  struct Case {
    XFixes xfixes;
    std::string mode;
    int superseded_writes;  // refused before the redaction lands, each followed by a read
  };
  const Case cases[] = {
      {XFixes::Enabled, "claims-future", 0},
      {XFixes::Enabled, "claims-too-early", 0},
      {XFixes::Enabled, "claims-drifting", 0},
      {XFixes::Disabled, "claims-future", 0},
      {XFixes::Disabled, "claims-too-early", 0},
      // Its second answer is later than its first, as that of an owner that copied again:
      // taken at its word once, never twice.
      {XFixes::Disabled, "claims-drifting", 1},
  };
  const std::string secret = "first copy SSN 123-45-6789 end";
  const std::string redacted = "first copy SSN [SSN_US_REDACTED] end";
  for (const Case& c : cases) {
    const std::string name =
        c.mode + (c.xfixes == XFixes::Enabled ? ", reported" : ", not reported");
    test::PrivateXServer server(c.xfixes);
    ASSERT_TRUE(server.start()) << name;
    // The owner first: where the server reports new owners, it took the clipboard before
    // we were told of any.
    const test::HostileOwner owner(QM_HOSTILE_OWNER, c.mode, secret, server.display());
    auto opened = open_x11_clipboard(server.display().c_str());
    ASSERT_TRUE(opened.has_value()) << name << ": " << opened.error().message;
    const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
    const test::StopFirst stop_first(server);
    for (int write = 0; write <= c.superseded_writes; ++write) {
      ASSERT_EQ(read_or_error(*clipboard), secret) << name << ", read " << write;
      const auto written = clipboard->write_back(redacted);
      ASSERT_TRUE(written.has_value()) << name << ": " << written.error().message;
      EXPECT_EQ(*written, write < c.superseded_writes ? WriteBack::Superseded : WriteBack::Written)
          << name << ", write " << write;
    }
    EXPECT_EQ(read_or_error(*clipboard), redacted) << name;
  }
}

TEST_F(X11ClipboardTest, IncrChunkThatVanishes_FailsTheReadAndLeavesItsWindowToTheOwner) {
  for (const std::string mode : {"incr-first-chunk-vanishes", "incr-second-chunk-vanishes"}) {
    const auto owner = hostile_owner(mode, kEmojiText);
    ASSERT_TRUE(test::HostileOwner::owns()) << mode;
    const auto text = clipboard_->read_text();
    // Never half of the text taken for all of it.
    ASSERT_FALSE(text.has_value()) << mode << ": read " << *text;
    EXPECT_EQ(text.error().message, "The clipboard owner sent a chunk that is no text.") << mode;
    // The owner may still write to the request's window: it is kept for it.
    owner->signal(SIGUSR1);
    EXPECT_TRUE(owner->reached("late chunk delivered")) << mode;
  }
}

TEST(X11ClipboardLimits, HostileOwners_ReadsFailInBoundedTimeAndSize_ThenReadsWorkAgain) {
  // Each answer may take longer than the whole read, so whatever the machine's pace a
  // trickle ends at the read's limit, never at an answer's.
  const x11::ReadLimits limits{std::size_t{1} << 20, std::chrono::milliseconds{10'000},
                               std::chrono::milliseconds{5000}};
  auto opened = open_x11_clipboard(nullptr, limits);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
  struct Case {
    std::string mode;
    std::string error;
  };
  const Case cases[] = {
      {"incr-forever", "The clipboard text is too large."},
      {"oversized", "The clipboard text is too large."},
      // Its end gives the clipboard up, so the read starts over and finds nobody.
      {"die-mid-transfer", "Nothing owns the clipboard."},
      {"trickle", "The clipboard owner took too long to send its text."},
  };
  for (const Case& c : cases) {
    {
      const auto owner = hostile_owner(c.mode);
      ASSERT_TRUE(test::HostileOwner::owns()) << c.mode;
      const auto text = clipboard->read_text();
      ASSERT_FALSE(text.has_value()) << c.mode;
      EXPECT_EQ(text.error().message, c.error) << c.mode;
    }
    const TempFile fine("fine after " + c.mode);
    test::xclip_set(fine);
    const auto text = clipboard->read_text();
    ASSERT_TRUE(text.has_value()) << c.mode << ": " << text.error().message;
    EXPECT_EQ(*text, "fine after " + c.mode);
  }
}

TEST(X11ClipboardLimits, LateAnswerOfAnEarlierRequest_IsNotTakenForTheNewOwnersText) {
  // The owner holds the first requests past the reader's wait, then hands the clipboard to
  // a second client that answers only after the held requests were answered late.
  const auto owner = hostile_owner("late-answer");
  ASSERT_TRUE(test::HostileOwner::owns());
  auto opened = open_clipboard();
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const auto first = (*opened)->read_text();
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().message, "The clipboard owner did not answer in time.");
  owner->signal(SIGUSR1);  // hand over
  const auto text = read_until_text(**opened);
  ASSERT_TRUE(text.has_value()) << text.error().message;
  EXPECT_EQ(*text, "fresh text from the new owner");
  // The late answers found their windows (an owner that ends on such an error would have
  // taken the new owner with it).
  for (const std::string& line : owner->report()) EXPECT_TRUE(line.starts_with("request ")) << line;
}

TEST(X11ClipboardChanges, ServerGone_TheClipboardIsLostForGood) {
  test::PrivateXServer server;
  ASSERT_TRUE(server.start());
  auto opened = open_x11_clipboard(server.display().c_str());
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
  ASSERT_TRUE(clipboard->write_text("ours").has_value());
  ASSERT_EQ(read_or_error(*clipboard), "ours");
  EXPECT_FALSE(clipboard->is_lost());

  server.stop();
  EXPECT_FALSE(clipboard->unchanged_since_last_read());
  EXPECT_FALSE(clipboard->read_text().has_value());
  EXPECT_TRUE(clipboard->is_lost());
  ASSERT_TRUE(server.start());
  EXPECT_FALSE(clipboard->read_text().has_value()) << "a new server needs a new clipboard";
  EXPECT_TRUE(clipboard->is_lost());
}

TEST(X11ClipboardChanges, WithoutReportsOfNewOwners_OnlyTheOwningWindowIsVouchedFor) {
  test::PrivateXServer server(test::PrivateXServer::XFixes::Disabled);
  ASSERT_TRUE(server.start());
  // An owner that stays connected when it loses the clipboard, as a server without XFixes
  // needs of every client but the last.
  const test::HostileOwner owner(QM_HOSTILE_OWNER, "claims-future", "held", server.display());
  auto opened = open_x11_clipboard(server.display().c_str());
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
  const test::StopFirst stop_first(server);
  EXPECT_FALSE(clipboard->owner_unchanged_since_last_read()) << "nothing read yet";
  ASSERT_EQ(read_or_error(*clipboard), "held");
  EXPECT_TRUE(clipboard->owner_unchanged_since_last_read());
  EXPECT_FALSE(clipboard->unchanged_since_last_read()) << "the owner may have copied again";
  ASSERT_TRUE(clipboard->write_text("ours").has_value());
  EXPECT_FALSE(clipboard->owner_unchanged_since_last_read()) << "another window owns it";
}

TEST(X11ClipboardOpen, NoDisplay_FailsWithTheUnsupportedDescription) {
  for (const char* display : {":4999", "no-such-host-xyz:0", "not a display name"}) {
    const auto opened = open_x11_clipboard(display);
    ASSERT_FALSE(opened.has_value()) << display;
    EXPECT_EQ(opened.error().message,
              "The selected clipboard is not supported with the current system configuration.");
  }
}

}  // namespace
}  // namespace qm::platform
