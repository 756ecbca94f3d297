/*
 * Checks the metro record classes as plain values, without a database: what a fresh record holds,
 * that a copy can change without touching its source, and that a city survives being archived to
 * bytes and read back. Null and empty texts are told apart, since a decoded record shows a missing
 * text as null. Each test builds its own records, so the tests share no state and can run in any
 * order.
 */
#include "Classes/Model/Metro/MetroCity.h"
#include "Classes/Model/Metro/MetroLineStationRelation.h"

#include "platform/core/KeyedArchiver.h"

#include <QTest>

class TestMetroRecords : public QObject {
    Q_OBJECT

private slots:
    void freshRecordsHaveEmptyTextsNotNull() {
        MetroCity city;
        QVERIFY(!city.cityName().isNull() && city.cityName().isEmpty());
        QVERIFY(!city.lineDataArray().has_value());

        MetroLine line;
        QVERIFY(!line.lineColorString().isNull() && line.lineColorString().isEmpty());
        QVERIFY(!line.lineColor().isValid());
        QVERIFY(!line.iscircular());
        QVERIFY(!line.stationDataArray().has_value());

        MetroStation station;
        QCOMPARE(station.lat(), 0.0f);
        QCOMPARE(station.lng(), 0.0f);
        QVERIFY(!station.firstTime().isNull() && station.firstTime().isEmpty());
        QVERIFY(!station.transferLineArray().has_value());

        MetroLineStationRelation relation;
        QCOMPARE(relation.seq(), 0);
        // Unlike the station's first time, the relation's starts out null, not empty.
        QVERIFY(relation.firstTime().isNull());
    }

    void copiesAreIndependent() {
        MetroStation a;
        a.setStationName(QStringLiteral("西单"));
        MetroLine line;
        line.setLineId(1);
        a.setTransferLineArray(QList<MetroLine>{line});
        MetroStation b = a;
        b.setStationName(QStringLiteral("复兴门"));
        b.setTransferLineArray(std::nullopt);
        QCOMPARE(a.stationName(), QStringLiteral("西单"));
        QVERIFY(a.transferLineArray().has_value());
        QCOMPARE(a.transferLineArray()->first().lineId(), 1);
    }

    void archiveRoundTrip() {
        MetroCity city;
        city.setCityId(12);
        city.setCityName(QStringLiteral("北京"));
        city.setAreaCode(QStringLiteral("010"));
        city.setLogoUrl(QStringLiteral("/images/metro/logo/12.png"));
        city.setLineMapUrl(QString()); // a null text stays null through the archive
        city.setStatus(1);
        city.setCityVersion(3);
        // Set only to show further down that the line list isn't carried through the archive.
        city.setLineDataArray(QList<MetroLine>{MetroLine()});

        // Through bytes, as the preferences would keep it.
        const QByteArray bytes =
            platform::KeyedArchiver::archivedDataWithRootObject(city.encodeWithCoder());
        const QVariant root = platform::KeyedArchiver::unarchiveObjectWithData(bytes);
        // Checked before toMap(), which gives an empty map for a type it can't convert.
        QCOMPARE(root.typeId(), QMetaType::QVariantMap);
        const MetroCity decoded(root.toMap());

        QCOMPARE(decoded.cityId(), 12);
        QCOMPARE(decoded.cityName(), QStringLiteral("北京"));
        QCOMPARE(decoded.areaCode(), QStringLiteral("010"));
        QCOMPARE(decoded.logoUrl(), city.logoUrl());
        QVERIFY(decoded.lineMapUrl().isNull());
        QCOMPARE(decoded.status(), 1);
        QCOMPARE(decoded.cityVersion(), 3);
        QVERIFY(!decoded.lineDataArray().has_value());
        // QVariantMap returns its keys in ascending order, so the expected list is sorted to
        // match.
        QStringList keys = MetroCity::archiveKeys();
        keys.sort();
        QCOMPARE(QStringList(city.encodeWithCoder().keys()), keys);
    }

    // A key missing from the map gives a null text or 0, so after decoding it can be told from a
    // text stored as "".
    void missingKeysDecodeToNullAndZero() {
        QVariantMap coder = MetroCity().encodeWithCoder();
        coder.remove(QStringLiteral("areaCode"));
        coder.remove(QStringLiteral("cityVersion"));
        const MetroCity city = MetroCity::initWithCoder(coder);
        QVERIFY(city.areaCode().isNull());
        QCOMPARE(city.cityVersion(), 0);
        QVERIFY(!city.cityName().isNull()); // present and ""

        // With braces, because parentheses around QVariantMap() would declare a function.
        const MetroCity empty{QVariantMap()};
        QVERIFY(empty.cityName().isNull());
        QCOMPARE(empty.cityId(), 0);
    }
};

QTEST_APPLESS_MAIN(TestMetroRecords)
#include "tst_metrorecords.moc"
