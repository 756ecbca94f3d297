/*
 * Pins BSMD5 to fixed digests: the plain hash as upper-case hexadecimal, and xkey() for two value
 * lists under one key.
 */
#include "ZuviZerurar/Base/MD5/BSMD5.h"

#include <QTest>

class TestSignature : public QObject {
    Q_OBJECT
private slots:
    void md5IsUpperCaseHex() {
        // The comparison is case-sensitive, so the same digest in small letters would fail.
        QCOMPARE(BSMD5::md5String(QStringLiteral("abc")),
                 QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    }

    void xkey_data() {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("expected");
        // Numbers and strings are mixed in one list. The coordinates are finished strings with six
        // decimals, so floating-point formatting has no part in the expected digest.
        QTest::newRow("no user, Beijing") << QVariantList{1,
                                                          0,
                                                          QStringLiteral("20261215120000"),
                                                          QStringLiteral("1.0"),
                                                          QStringLiteral("39.904202"),
                                                          QStringLiteral("116.407394")}
                                          << QStringLiteral("A87904E84CA19AC3E67277B7E7BB90AD");
        // Has a non-zero second value and a latitude with a minus sign.
        QTest::newRow("user 123, southern hemisphere")
            << QVariantList{1,
                            123,
                            QStringLiteral("20261215120000"),
                            QStringLiteral("1.0"),
                            QStringLiteral("-33.868820"),
                            QStringLiteral("151.209290")}
            << QStringLiteral("31DB5DA7BDC7B12A957730B6127D6E61");
    }

    void xkey() {
        QFETCH(QVariantList, values);
        QFETCH(QString, expected);
        // Both rows use the same key, so their digests differ through the values alone.
        QCOMPARE(BSMD5::xkey(values, QStringLiteral("0123456789ABCDEF0123456789ABCDEF")), expected);
    }
};

QTEST_APPLESS_MAIN(TestSignature)
#include "tst_signature.moc"
