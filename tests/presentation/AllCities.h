#pragma once

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/MetroManager/MetroSeviceMananger.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

// Every city the product serves, in one metro database: the shipped file in a
// fresh documents folder, with each city it lacks installed from the
// server's catalogue the way the city screen installs one.
class AllCities {
public:
    static QString buildPath(const QString &relative) {
        return QDir(qEnvironmentVariable("QV_BUILD_DIR")).filePath(relative);
    }

    // Returns false (with the reason on the test log) when it cannot.
    bool setUp() {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid() || !QDir(m_dir->path()).mkpath("documents"))
            return false;
        platform::Bundle::setResourceDirectory(buildPath("share/quorvane"));
        platform::setDocumentsDirectory(m_dir->filePath("documents"));
        platform::UserDefaults::setFilePath(m_dir->filePath("preferences.ini"));
        const QString store = m_dir->filePath("documents/metro_db");
        if (!QFile::copy(buildPath("share/quorvane/metro_db"), store))
            return false;
        QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner);
        MetroDBHelper::resetInstance();
        MetroDBHelper *db = MetroDBHelper::instance();
        if (!db)
            return false;

        QFile file(buildPath("share/quorvane/server/catalogue.json"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QVariantList cities =
            QJsonDocument::fromJson(file.readAll()).toVariant().toMap().value("Cities").toList();
        QSet<int> installed;
        for (const MetroCity &c : db->queryAllCity().value_or(QList<MetroCity>()))
            installed << c.cityId();
        for (const QVariant &c : cities) {
            QVariantMap answer = c.toMap();
            const int id = answer.value("CityId").toInt();
            m_cityIds << id;
            if (installed.contains(id))
                continue;
            answer.insert("Status", 200);
            if (!MetroSeviceMananger::addCityData(
                    MetroSeviceMananger::parserMetroCityData(answer))) {
                qWarning("could not install city %d", id);
                return false;
            }
        }
        return !m_cityIds.isEmpty();
    }

    void tearDown() {
        MetroDBHelper::resetInstance();
        m_dir.reset();
    }

    QList<int> cityIds() const { return m_cityIds; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<int> m_cityIds;
};
