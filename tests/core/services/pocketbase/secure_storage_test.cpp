#include "core/services/secure_storage.h"
#include "async_util.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace pm;

// Without a keychain (the usual case in tests) the value lives in memory for this run; either way it
// round-trips and never reaches a log line.
TEST(KeychainSecureStorage, KeepsValuesForThisRunAndNeverLogsThem) {
  test::LogCapture log;
  KeychainSecureStorage storage(QStringLiteral("pellmoor-test"));
  const QString key = QStringLiteral("pb_auth_test");
  const QString secret = QStringLiteral(R"({"token":"very-secret","model":{}})");
  runSync(storage.write(key, secret));
  EXPECT_EQ(runSync(storage.read(key)), std::optional<QString>(secret));
  runSync(storage.remove(key));
  EXPECT_EQ(runSync(storage.read(key)), std::nullopt);
  for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(QStringLiteral("very-secret")));
  if (storage.isInMemory()) {
    EXPECT_EQ(log.lines(),
              QStringList{"[securestorage] no keychain available; secrets are kept in memory for this run only"});
  }
}
