#include "core/services/pb_ids.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace pm;

TEST(PbDeterministicId, IsTheSameOnEveryDevice) {
  EXPECT_EQ(pbDeterministicId(QStringLiteral("abc")), QStringLiteral("9kquofvzvkwohw2"));
  EXPECT_EQ(pbDeterministicId(QStringLiteral("session-42")), pbDeterministicId(QStringLiteral("session-42")));
  EXPECT_NE(pbDeterministicId(QStringLiteral("session-42")), pbDeterministicId(QStringLiteral("session-43")));
}

TEST(PbDeterministicId, EmptySeedAndWideCharactersGiveRecordIds) {
  const QRegularExpression form(QStringLiteral("^[a-z0-9]{15}$"));
  EXPECT_TRUE(form.match(pbDeterministicId(QString())).hasMatch());
  // Code units, not bytes: a character outside the BMP counts as its two surrogates.
  EXPECT_TRUE(form.match(pbDeterministicId(QStringLiteral("😀é"))).hasMatch());
  EXPECT_NE(pbDeterministicId(QString()), pbDeterministicId(QStringLiteral("a")));
}

TEST(PbId, Has15LowerCaseLettersOrDigitsAndDoesNotRepeat) {
  const QRegularExpression form(QStringLiteral("^[a-z0-9]{15}$"));
  QSet<QString> seen;
  for (int i = 0; i < 200; ++i) {
    const QString id = pbId();
    EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200);
}
