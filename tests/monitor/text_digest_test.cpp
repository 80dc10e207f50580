#include "monitor/text_digest.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::monitor {
namespace {

using namespace std::string_literals;

TEST(TextDigest, IsTheSha256InLowerCaseHex) {
  struct Case {
    std::string text;
    std::string digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"\xF0\x9F\x98\x80", "f0443a342c5ef54783a111b51ba56c938e474c32324d90c3a60c9c8e3a37e2d9"},
      {"a\0b"s, "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const Case& c : cases) {
    const std::string digest = text_digest(c.text);
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(digest, c.digest) << "text of " << c.text.size() << " bytes";
  }
}

}  // namespace
}  // namespace qm::monitor
