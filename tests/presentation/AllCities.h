#pragma once

#include "support/AppState.h"
#include "support/ScreenFixture.h"
#include "support/UserActions.h"

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/MetroManager/MetroSeviceMananger.h"
#include "Classes/UI/Metro/MetroStationSearchViewController.h"
#include "platform/core/Bundle.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <memory>

// Every city the product serves, in one metro database: a fresh app state
// with the shipped file, and each city it lacks installed from the server's
// catalogue the way the city screen installs one.
class AllCities {
public:
    // Returns false (with the reason on the log) when it cannot.
    bool setUp() {
        m_state = std::make_unique<AppState>(AppState::ShippedDatabase);
        if (!m_state->isValid())
            return false;
        platform::Bundle::setResourceDirectory(AppState::shareDirectory());
        MetroDBHelper *db = MetroDBHelper::instance();
        if (!db)
            return false;
        QFile file(QDir(AppState::shareDirectory()).filePath("server/catalogue.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("AllCities: no %s", qPrintable(file.fileName()));
            return false;
        }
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
                qWarning("AllCities: could not install city %d", id);
                return false;
            }
        }
        return !m_cityIds.isEmpty();
    }

    void tearDown() { m_state.reset(); }

    QList<int> cityIds() const { return m_cityIds; }

    // A city of the store by name, and one of its lines; empty records when
    // there is none.
    static MetroCity city(const QString &name) {
        for (const MetroCity &c :
             MetroDBHelper::instance()->queryAllCity().value_or(QList<MetroCity>()))
            if (c.cityName() == name)
                return c;
        return {};
    }
    static MetroLine line(const QString &cityName, const QString &lineName) {
        for (const MetroLine &l : MetroDBHelper::instance()
                                      ->queryLineWithCity(city(cityName).cityId())
                                      .value_or(QList<MetroLine>()))
            if (l.lineName() == lineName)
                return l;
        return {};
    }

    // The station search of a city shown in shown, with typed entered; null
    // when the text did not reach the search bar.
    static MetroStationSearchViewController *showSearch(ShownScreen &shown, const QString &cityName,
                                                        const QString &typed) {
        auto *screen = new MetroStationSearchViewController;
        screen->setMetroCity(city(cityName));
        shown.showInNavigation(screen);
        return UserActions::typeInto(screen->stationSearchBar(), typed) ? screen : nullptr;
    }

private:
    std::unique_ptr<AppState> m_state;
    QList<int> m_cityIds;
};
