#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "scanner/default_rules.h"
#include "scanner/exact_regex.h"
#include "scanner/pattern_translator.h"

namespace qm::scanner {
namespace {

TEST(RuleTable, HasFortyEightRulesWithTheActionCounts) {
  std::map<Action, int> counts;
  for (const RuleRow& row : DEFAULT_RULES) ++counts[row.action];
  EXPECT_EQ(DEFAULT_RULES.size(), 48u);
  EXPECT_EQ(counts[Action::Block], 31);
  EXPECT_EQ(counts[Action::Redact], 9);
  EXPECT_EQ(counts[Action::Warn], 6);
  EXPECT_EQ(counts[Action::PasteWithMatch], 2);
  EXPECT_EQ(counts[Action::Ignore], 0);
}

TEST(RuleTable, NamesAndRisksStandInTableOrder) {
  const std::vector<std::pair<std::string_view, int>> expected = {
      {"Credit_Card_Global", 95},
      {"IBAN_Global", 90},
      {"SWIFT_BIC", 75},
      {"Crypto_BTC", 100},
      {"Crypto_ETH", 90},
      {"Crypto_SOL", 90},
      {"Crypto_TRX", 90},
      {"Crypto_XRP", 90},
      {"Crypto_XMR", 100},
      {"Crypto_LTC", 90},
      {"Private_Key_BTC_WIF", 100},
      {"Crypto_XPRV", 100},
      {"Mnemonic_Seed", 95},
      {"AWS_Access_Key", 100},
      {"AWS_Secret_Key", 100},
      {"Google_API", 90},
      {"OpenAI_Key", 100},
      {"HuggingFace_Token", 95},
      {"GitHub_Token", 100},
      {"Slack_Token", 95},
      {"Azure_Conn_String", 100},
      {"Stripe_Key", 95},
      {"Discord_Webhook", 90},
      {"Telegram_Bot", 90},
      {"Private_Key_Block", 100},
      {"Putty_Key", 100},
      {"NPM_Token", 90},
      {"PyPI_Token", 90},
      {"Facebook_Token", 85},
      {"Twilio_Key", 90},
      {"MailGun_Key", 85},
      {"SendGrid_Key", 90},
      {"Square_Token", 85},
      {"PayPal_Token", 90},
      {"Bearer_Header", 80},
      {"SSN_US", 95},
      {"NINO_UK", 85},
      {"SIN_Canada", 85},
      {"Email_Addr", 30},
      {"Phone_US", 20},
      {"Passport_Generic", 50},
      {"DOB_Labelled", 60},
      {"IP_Internal", 40},
      {"MAC_Address", 30},
      {"DB_Conn_String", 100},
      {"URL_Internal", 50},
      {"Path_Sensitive", 40},
      {"JWT_Generic", 80},
  };
  ASSERT_EQ(expected.size(), DEFAULT_RULES.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(DEFAULT_RULES[i].name, expected[i].first) << i;
    EXPECT_EQ(DEFAULT_RULES[i].risk_score, expected[i].second) << i;
  }
}

TEST(RuleTable, ActionsOfTheNonBlockingRules) {
  const std::map<std::size_t, Action> non_block = {
      {0, Action::Redact},          {1, Action::Redact},  {2, Action::Redact},
      {12, Action::Warn},           {34, Action::Redact}, {35, Action::Redact},
      {36, Action::Redact},         {37, Action::Redact}, {38, Action::PasteWithMatch},
      {39, Action::PasteWithMatch}, {40, Action::Warn},   {41, Action::Redact},
      {42, Action::Warn},           {43, Action::Warn},   {45, Action::Warn},
      {46, Action::Warn},           {47, Action::Redact}};
  for (std::size_t i = 0; i < DEFAULT_RULES.size(); ++i) {
    const auto it = non_block.find(i);
    EXPECT_EQ(DEFAULT_RULES[i].action, it == non_block.end() ? Action::Block : it->second) << i;
  }
}

TEST(RuleTable, CreditCardPatternIs251Characters) {
  EXPECT_EQ(DEFAULT_RULES[0].pattern.size(), 251u);
}

TEST(RuleTable, DefaultRulesCopiesTheTableWithRoomFor120) {
  const std::vector<Rule> rules = default_rules();
  EXPECT_GE(rules.capacity(), 120u);
  ASSERT_EQ(rules.size(), 48u);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    EXPECT_EQ(rules[i].name, DEFAULT_RULES[i].name);
    EXPECT_EQ(rules[i].pattern, DEFAULT_RULES[i].pattern);
    EXPECT_EQ(rules[i].action, DEFAULT_RULES[i].action);
    EXPECT_EQ(rules[i].risk_score, DEFAULT_RULES[i].risk_score);
  }
}

TEST(RuleTable, NamesAreUnique) {
  std::set<std::string_view> names;
  for (const RuleRow& row : DEFAULT_RULES) names.insert(row.name);
  EXPECT_EQ(names.size(), DEFAULT_RULES.size());
}

TEST(RuleTable, EveryPatternCompilesAlone) {
  for (const RuleRow& row : DEFAULT_RULES) {
    auto translated = translate_pattern(row.pattern);
    ASSERT_TRUE(translated) << row.name << ": " << translated.error();
    auto regex = ExactRegex::compile(*translated);
    EXPECT_TRUE(regex) << row.name << ": " << regex.error();
  }
}

}  // namespace
}  // namespace qm::scanner
