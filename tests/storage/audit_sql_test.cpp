#include "storage/audit_sql.h"

#include <gtest/gtest.h>

namespace qm::storage {
namespace {

TEST(AuditSql, StatementsHaveTheirExactLengths) {
  EXPECT_EQ(kCreateLogsTableSql.size(), 253U);
  EXPECT_EQ(kSelectRecentEventsSql.size(), 89U);
  EXPECT_EQ(kInsertEventSql.size(), 102U);
}

TEST(AuditSql, TableStatementHasNoTrailingBlanksOrLineFeed) {
  EXPECT_EQ(kCreateLogsTableSql.find(" \n"), std::string_view::npos);
  EXPECT_EQ(kCreateLogsTableSql.back(), ')');
}

TEST(KeyStatement, DoublesEverySingleQuote) {
  struct Case {
    std::string_view passphrase;
    std::string_view statement;
  };
  const Case cases[] = {
      {"plain", "PRAGMA key='plain'"},
      {"it's", "PRAGMA key='it''s'"},
      {"''", "PRAGMA key=''''''"},
      {"x'; DROP TABLE logs; --", "PRAGMA key='x''; DROP TABLE logs; --'"},
      {"\"double\" and ;", "PRAGMA key='\"double\" and ;'"},
  };
  // Each single quote is doubled and the whole is wrapped in single quotes, so the injection case
  // stays one literal; double quotes and semicolons pass through unchanged.
  for (const Case& c : cases) EXPECT_EQ(key_statement(c.passphrase), c.statement);
}

}  // namespace
}  // namespace qm::storage
