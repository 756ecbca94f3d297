/*
 * Checks that KeyedArchiver gives back what it stored, and that damaged data yields an invalid
 * QVariant. Most damaged rows start from a real archive and change a few bytes, so their offsets
 * depend on the frame that the last test writes by hand: a 32-bit number, a 16-bit version, the
 * 32-bit payload size, a 16-bit checksum, then the payload.
 */
#include "platform/core/KeyedArchiver.h"

#include <QDataStream>
#include <QRandomGenerator>
#include <QTest>

using platform::KeyedArchiver;

class TestKeyedArchiver : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data() {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("int") << QVariant(12);
        QTest::newRow("float keeps single precision") << QVariant(39.9042f);
        QTest::newRow("text") << QVariant(QStringLiteral("北京"));
        QTest::newRow("list") << QVariant(QVariantList{1, QStringLiteral("a"), 2.5});
        QTest::newRow("keyed object, null text kept")
            << QVariant(QVariantMap{{QStringLiteral("cityId"), 12},
                                    {QStringLiteral("cityName"), QStringLiteral("北京")},
                                    {QStringLiteral("areaCode"), QString()},
                                    {QStringLiteral("logoUrl"), QString("")}});
    }

    void roundTrip() {
        QFETCH(QVariant, value);
        const QVariant back = KeyedArchiver::unarchiveObjectWithData(
            KeyedArchiver::archivedDataWithRootObject(value));
        // QVariant equality ignores the difference between numeric types, so a float coming back
        // as a double could pass the comparison below; the type has to be checked by itself.
        QCOMPARE(back.typeId(), value.typeId());
        QCOMPARE(back, value);
        // Null and empty text compare equal, so the difference is checked by hand. A lost areaCode
        // would also read as null here, but the comparison above already fails on a missing key.
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = back.toMap();
            QVERIFY(map.value(QStringLiteral("areaCode")).toString().isNull());
            QVERIFY(!map.value(QStringLiteral("logoUrl")).toString().isNull());
        }
    }

    void garbageIsNull_data() {
        QTest::addColumn<QByteArray>("data");
        const QByteArray good = KeyedArchiver::archivedDataWithRootObject(
            QVariantMap{{QStringLiteral("cityId"), 3}, {QStringLiteral("cityName"), "广州"}});
        QByteArray flipped = good;
        // 0x20 has a single bit set, so one bit near the end of the payload changes while the
        // length and header stay right; the row relies on the checksum.
        flipped[flipped.size() - 2] = char(flipped[flipped.size() - 2] ^ 0x20);
        QByteArray otherVersion = good;
        // QDataStream writes the high byte first, so the version fills bytes 4 and 5, and this
        // raises its low byte from 1 to 2.
        otherVersion[5] = char(otherVersion[5] + 1);
        QByteArray random(300, Qt::Uninitialized);
        // The fixed seed gives the same 300 bytes on every run, so a failure can be repeated.
        QRandomGenerator rng(7);
        for (char &c : random)
            c = char(rng.bounded(256));

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("hello, not an archive");
        QTest::newRow("random bytes") << random;
        // The size in the header now claims three bytes more than are there; the next row has one
        // byte too many.
        QTest::newRow("truncated") << good.left(good.size() - 3);
        QTest::newRow("trailing bytes") << good + QByteArray("x");
        QTest::newRow("one bit flipped") << flipped;
        QTest::newRow("unknown format version") << otherVersion;
    }

    void garbageIsNull() {
        QFETCH(QByteArray, data);
        QVERIFY(!KeyedArchiver::unarchiveObjectWithData(data).isValid());
    }

    // A well-formed frame around a stream that claims billions of elements:
    // the reader must give up, not allocate or crash.
    void hostileElementCountIsNull() {
        QByteArray payload;
        {
            QDataStream out(&payload, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_6_4);
            // A list header of type, null flag and count: it promises 4294967280 elements, and
            // none follow its nine bytes.
            out << quint32(QMetaType::QVariantList) << quint8(0) << quint32(0xFFFFFFF0u);
        }
        QByteArray archive;
        QDataStream out(&archive, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        // Size and checksum are computed from the real payload, so the frame gives no cause for
        // rejection and the element count itself is put to the test.
        out << quint32(0x51564B41) << quint16(1) << quint32(payload.size())
            << quint16(qChecksum(QByteArrayView(payload)));
        // Appended raw, because streaming a QByteArray would put a length in front of it.
        archive.append(payload);
        QVERIFY(!KeyedArchiver::unarchiveObjectWithData(archive).isValid());
    }
};

QTEST_APPLESS_MAIN(TestKeyedArchiver)
#include "tst_keyedarchiver.moc"
