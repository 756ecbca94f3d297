/*
 * Checks that a user record survives being archived and read back, and that decoding copes with
 * missing, oddly typed or damaged data. The archive tests go through RecordArchive, which answers
 * with an optional that is empty when the bytes hold no user. The decoding tests leave out the
 * bytes and hand QvUser a map directly. No state is shared, so the tests do not depend on their
 * order.
 */
#include "Classes/DBHelper/RecordArchive.h"
#include "Classes/Model/User/QvUser.h"

#include "platform/core/KeyedArchiver.h"

#include <QtTest>

class TestQvUser : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void decodeKeepsMissingTextsNull();
    void uidReadsAsInteger_data();
    void uidReadsAsInteger();
    void garbageIsNoUser();
};

void TestQvUser::roundTrip_data() {
    QTest::addColumn<QvUser>("user");
    QTest::newRow("plain") << QvUser(42, QStringLiteral("小明"), QStringLiteral("a@b.cn"));
    QTest::newRow("empty texts") << QvUser(7, QStringLiteral(""), QStringLiteral(""));
    QTest::newRow("null texts") << QvUser(-3, QString(), QString());
    QTest::newRow("emoji and symbols")
        << QvUser(2147483647, QStringLiteral("🚇 a&b=c+%"), QStringLiteral("x+y@z.cn"));
}

void TestQvUser::roundTrip() {
    QFETCH(QvUser, user);
    const std::optional<QvUser> back =
        RecordArchive::unarchiveUser(RecordArchive::archivedData(user));
    QVERIFY(back.has_value());
    QCOMPARE(*back, user);
    // QString treats null and "" as equal, so the comparison above cannot tell the two rows apart;
    // this line does.
    QCOMPARE(back->nickname().isNull(), user.nickname().isNull());
}

void TestQvUser::decodeKeepsMissingTextsNull() {
    const QvUser user(QVariantMap{{QStringLiteral("uid"), 5}});
    QCOMPARE(user.uid(), 5);
    QVERIFY(user.nickname().isNull());
    QVERIFY(user.email().isNull());
}

void TestQvUser::uidReadsAsInteger_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("uid");
    QTest::newRow("number") << QVariant(123) << 123;
    QTest::newRow("long long") << QVariant(qlonglong(9)) << 9;
    QTest::newRow("text number") << QVariant(QStringLiteral("123")) << 123;
    QTest::newRow("text garbage") << QVariant(QStringLiteral("abc")) << 0;
    // A list is not unpacked: the 1 inside it still gives uid 0.
    QTest::newRow("list") << QVariant(QVariantList{1}) << 0;
    QTest::newRow("absent") << QVariant() << 0;
}

void TestQvUser::uidReadsAsInteger() {
    QFETCH(QVariant, stored);
    QFETCH(int, uid);
    QVariantMap coder{{QStringLiteral("nickname"), QStringLiteral("n")}};
    // An invalid variant stands for a missing key, so "absent" tests a map without uid.
    if (stored.isValid())
        coder.insert(QStringLiteral("uid"), stored);
    QCOMPARE(QvUser(coder).uid(), uid);
}

void TestQvUser::garbageIsNoUser() {
    QVERIFY(!RecordArchive::unarchiveUser(QByteArray()).has_value());
    QVERIFY(!RecordArchive::unarchiveUser(QByteArray("not an archive")).has_value());
    // An archive of something that is not a keyed object.
    QVERIFY(!RecordArchive::unarchiveUser(
                 platform::KeyedArchiver::archivedDataWithRootObject(QStringLiteral("uid")))
                 .has_value());
    QByteArray cut =
        RecordArchive::archivedData(QvUser(1, QStringLiteral("n"), QStringLiteral("e")));
    // Three bytes short of a valid archive: a partly readable record must not come back as a user.
    cut.chop(3);
    QVERIFY(!RecordArchive::unarchiveUser(cut).has_value());
}

QTEST_GUILESS_MAIN(TestQvUser)
#include "tst_qvuser.moc"
