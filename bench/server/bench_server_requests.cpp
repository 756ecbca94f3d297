// Writes the signed request bodies of the load run: the line update of a
// client that is up to date, and the city data request, for one city of the
// catalogue. Signed the way the app signs, with the app's secret.

#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/MD5/BSMD5.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QDateTime>

#include <cstdio>

namespace {

QByteArray commonParameters() {
    const QString appId = QString::number(QvSettings::applicationId());
    // Now, as the phone writes it: the server takes time stamps within a day of its clock.
    const QString userId = QStringLiteral("0"),
                  timestamp =
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString version = QvSettings::softwareVersion();
    const QString lat = QStringLiteral("39.904202"), lng = QStringLiteral("116.407394");
    const QString apikey = BSMD5::xkey({appId, userId, timestamp, version, lat, lng});
    return QStringLiteral("appId=%1&userId=%2&timestamp=%3&appVersion=%4&lat=%5&lng=%6&apikey=%7")
        .arg(appId, userId, timestamp, version, lat, lng, apikey)
        .toLatin1();
}

bool write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        fprintf(stderr, "usage: %s CATALOGUE CITY_ID OUT_DIR\n", qPrintable(args.value(0)));
        return 2;
    }
    QFile file(args[1]);
    if (!file.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const int cityId = args[2].toInt();
    const QJsonArray cities =
        QJsonDocument::fromJson(file.readAll()).object().value("Cities").toArray();
    for (const QJsonValue &value : cities) {
        const QJsonObject city = value.toObject();
        if (city.value("CityId").toInt() != cityId)
            continue;
        QByteArray update = commonParameters() + "&civ=" + QByteArray::number(cityId) + "%2C" +
                            QByteArray::number(city.value("Version").toInt());
        for (const QJsonValue &line : city.value("MetroLineList").toArray())
            update += "&liv=" + QByteArray::number(line.toObject().value("LineId").toInt()) +
                      "%2C" + QByteArray::number(line.toObject().value("Version").toInt());
        const QByteArray cityData = commonParameters() + "&cityId=" + QByteArray::number(cityId);
        const QDir out(args[3]);
        if (!write(out.filePath("update.body"), update) ||
            !write(out.filePath("citydata.body"), cityData)) {
            fprintf(stderr, "cannot write into %s\n", qPrintable(args[3]));
            return 1;
        }
        return 0;
    }
    fprintf(stderr, "no city %d in the catalogue\n", cityId);
    return 1;
}
