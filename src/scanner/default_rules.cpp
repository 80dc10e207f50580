/*
 * Defines the built-in rule table and the function that turns it into a fresh rule list that owns
 * its strings. Each row pairs a name and a pattern, both views of string literals with static
 * storage, with a starting action and a risk score. Row i of DEFAULT_RULES becomes rule i of the
 * list, and that position is the index that match results and update_rule use. Rule 0's pattern is
 * kept in its own constant so a compile-time check can pin its length.
 */
#include "scanner/default_rules.h"

#include <string>

namespace qm::scanner {
namespace {

// Rule 0 alone, so its length can be checked where it is written.
constexpr std::string_view kCreditCardPattern =
    R"re(\b(?:4[0-9]{12}(?:[0-9]{3})?|5[1-5][0-9]{14}|3[47][0-9]{13}|3(?:0[0-5]|[68][0-9])[0-9]{11}|6(?:011|5[0-9]{2})[0-9]{12}|(?:2131|1800|35\d{3})\d{11})\b|\b(?:4\d{3}|5[1-5]\d{2}|6011)[-.\s]\d{4}[-.\s]\d{4}[-.\s]\d{4}\b|\b3[47]\d{2}[-.\s]\d{6}[-.\s]\d{5}\b)re";
// Fails the build if rule 0's pattern text changes length, so an edit to that long pattern cannot
// go unnoticed at compile time.
static_assert(kCreditCardPattern.size() == 251);

// W, B, R and P are one-letter aliases of the four Action values, used only to keep the table's
// rows short. They sit in the unnamed namespace, so they stay private to this file.
constexpr Action W = Action::Warn;
constexpr Action B = Action::Block;
constexpr Action R = Action::Redact;
constexpr Action P = Action::PasteWithMatch;

}  // namespace

// Service prefixes, key-file markers and host names are the services' published formats.
const std::array<RuleRow, 48> DEFAULT_RULES = {{
    {"Credit_Card_Global", kCreditCardPattern, R, 95},
    {"IBAN_Global", R"re(\b[A-Z]{2}[0-9]{2}[-\s]?(?:[0-9A-Z]{4}[-\s]?){3,8}\b)re", R, 90},
    {"SWIFT_BIC", R"re(\b[A-Z]{6}[A-Z0-9]{2}([A-Z0-9]{3})?\b)re", R, 75},
    {"Crypto_BTC",
     R"re(\b(bc1[qp])[a-zA-HJ-NP-Z0-9]{25,62}\b|\b[13][a-km-zA-HJ-NP-Z1-9]{25,34}\b)re", B, 100},
    {"Crypto_ETH", R"re(\b0x[a-fA-F0-9]{40}\b)re", B, 90},
    {"Crypto_SOL", R"re(\b[1-9A-HJ-NP-Za-km-z]{32,44}\b)re", B, 90},
    {"Crypto_TRX", R"re(\bT[1-9a-zA-Z]{33}\b)re", B, 90},
    {"Crypto_XRP", R"re(\br[0-9a-zA-Z]{24,34}\b)re", B, 90},
    {"Crypto_XMR", R"re(\b4[0-9AB][1-9A-HJ-NP-Za-km-z]{93}\b)re", B, 100},
    {"Crypto_LTC", R"re(\b(?:ltc1[a-z0-9]{39}|[LM3][a-km-zA-HJ-NP-Z1-9]{26,33})\b)re", B, 90},
    {"Private_Key_BTC_WIF", R"re(\b[5KL][1-9A-HJ-NP-Za-km-z]{50,51}\b)re", B, 100},
    {"Crypto_XPRV", R"re(\b(xprv|tprv)[a-zA-Z0-9]{100,}\b)re", B, 100},
    {"Mnemonic_Seed", R"re(\b([a-z]{3,8}\s){11,23}[a-z]{3,8}\b)re", W, 95},
    {"AWS_Access_Key", R"re(\b(AKIA|ABIA|ACCA|ASIA)[0-9A-Z]{16}\b)re", B, 100},
    {"AWS_Secret_Key", R"re(\b(?i)aws_?secret_?access_?key.?['\s:=]+[A-Za-z0-9/+=]{40}\b)re", B,
     100},
    {"Google_API", R"re(\bAIza[0-9A-Za-z\-_]{35,40}\b)re", B, 90},
    {"OpenAI_Key", R"re(\bsk-(?:proj-|org-)?[a-zA-Z0-9]{32,}\b)re", B, 100},
    {"HuggingFace_Token", R"re(\bhf_[a-zA-Z0-9]{34,}\b)re", B, 95},
    {"GitHub_Token",
     R"re(\b(ghp|gho|ghu|ghs|ghr)_[a-zA-Z0-9]{36}\b|github_pat_[a-zA-Z0-9]{22}_[a-zA-Z0-9]{59})re",
     B, 100},
    {"Slack_Token", R"re(\bxox[baprs]-[a-zA-Z0-9-]{10,}\b)re", B, 95},
    {"Azure_Conn_String",
     R"re(\bEndpoint=sb://[a-zA-Z0-9.]+/;SharedAccessKeyName=[a-zA-Z0-9]+;SharedAccessKey=[a-zA-Z0-9+/=]+\b)re",
     B, 100},
    {"Stripe_Key", R"re(\b(?:sk|rk)_live_[0-9a-zA-Z]{24}\b)re", B, 95},
    {"Discord_Webhook",
     R"re(https://discord\.com/api/webhooks/[0-9]{18,19}/[a-zA-Z0-9\-_]{60,68})re", B, 90},
    {"Telegram_Bot", R"re(\b[0-9]{8,10}:[a-zA-Z0-9_-]{35}\b)re", B, 90},
    {"Private_Key_Block", R"re(-----BEGIN [A-Z ]+(PRIVATE KEY|CERTIFICATE|PUBLIC KEY)-----)re", B,
     100},
    {"Putty_Key", R"re(PuTTY-User-Key-File-2)re", B, 100},
    {"NPM_Token", R"re(\bnpm_[a-zA-Z0-9]{36}\b)re", B, 90},
    {"PyPI_Token", R"re(\bpypi-[a-zA-Z0-9\-_]{20,})re", B, 90},
    {"Facebook_Token", R"re(\bEAACEdEose0cBA[0-9A-Za-z]+\b)re", B, 85},
    {"Twilio_Key", R"re(\bSK[0-9a-fA-F]{32}\b)re", B, 90},
    {"MailGun_Key", R"re(\bkey-[0-9a-zA-Z]{32}\b)re", B, 85},
    {"SendGrid_Key", R"re(\bSG\.[0-9A-Za-z\-_]{22}\.[0-9A-Za-z\-_]{43}\b)re", B, 90},
    {"Square_Token", R"re(\bsq0atp-[0-9A-Za-z\-_]{22}\b)re", B, 85},
    {"PayPal_Token", R"re(\baccess_token\$production\$[0-9a-z]{16}\$[0-9a-f]{32}\b)re", B, 90},
    {"Bearer_Header", R"re((?i)Authorization:\s*Bearer\s+[a-zA-Z0-9\-\._~\+\/]+=*)re", R, 80},
    {"SSN_US", R"re(\b[0-9]{3}[-\s\.]?[0-9]{2}[-\s\.]?[0-9]{4}\b)re", R, 95},
    {"NINO_UK", R"re(\b[A-CEGHJ-PR-TW-Z]{1}[A-CEGHJ-NPR-TW-Z]{1}[0-9]{6}[A-D]{1}\b)re", R, 85},
    {"SIN_Canada", R"re(\b[0-9]{3}[-\s]?[0-9]{3}[-\s]?[0-9]{3}\b)re", R, 85},
    {"Email_Addr", R"re(\b[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}\b)re", P, 30},
    {"Phone_US",
     R"re(\b(?:\+?1[-.\s]?)?\(?[2-9][0-9]{2}\)?[-.\s]?[2-9][0-9]{2}[-.\s]?[0-9]{4}\b)re", P, 20},
    {"Passport_Generic", R"re(\b[A-Z]{1,2}[0-9]{6,9}\b)re", W, 50},
    {"DOB_Labelled", R"re((?i)(dob|birth|born)[\s:]+[0-9]{2,4}[-/][0-9]{2}[-/][0-9]{2,4})re", R,
     60},
    {"IP_Internal",
     R"re(\b(192\.168\.|10\.|172\.(?:1[6-9]|2[0-9]|3[0-1])\.)[0-9]{1,3}\.[0-9]{1,3}\b)re", W, 40},
    {"MAC_Address", R"re(\b([0-9A-Fa-f]{2}[:-]){5}([0-9A-Fa-f]{2})\b)re", W, 30},
    {"DB_Conn_String",
     R"re((?i)(postgres|mysql|mongodb|redis)://[a-z0-9_]+:[^@]+@[a-z0-9_\-\.]+)re", B, 100},
    {"URL_Internal", R"re((?i)https?://(localhost|127\.0\.0\.1|.*\.local|.*\.internal|.*\.corp))re",
     W, 50},
    {"Path_Sensitive",
     R"re((?i)(C:\\Users\\[a-zA-Z0-9_\-\. ]+|/etc/(passwd|shadow|hosts|ssh)|/home/[a-z]+/\.))re", W,
     40},
    {"JWT_Generic", R"re(\beyJ[A-Za-z0-9_-]*\.eyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]*\b)re", R, 80},
}};

// Copies each row into a Rule that owns its name and pattern as std::string, so later action
// changes to the list never touch the constant table. The order of DEFAULT_RULES is kept exactly,
// which keeps rule indices stable.
std::vector<Rule> default_rules() {
  std::vector<Rule> rules;
  // Reserves kRuleListCapacity (120) slots although the table holds 48, so up to 72 more rules can
  // be appended before the vector reallocates.
  rules.reserve(kRuleListCapacity);
  for (const RuleRow& row : DEFAULT_RULES) {
    // The action and risk_score are carried over unchanged; the table's scores range from 20 to
    // 100.
    rules.push_back(
        Rule{std::string(row.name), std::string(row.pattern), row.action, row.risk_score});
  }
  // The result always holds 48 rules, one per row, and rules[0] is Credit_Card_Global.
  return rules;
}

}  // namespace qm::scanner
