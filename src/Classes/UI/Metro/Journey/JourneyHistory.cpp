/*
 * Keeps two capped lists of station pairs for one city, loading both from the preferences on
 * construction and writing both back after a change. Pairs compare by their two ids alone, so the
 * same trip under changed names counts as one entry, and the reverse trip as another. record() and
 * setStarred() fill the lists separately, recents() hides the overlap, and refresh() brings both
 * in line with a network.
 */
#include "Classes/UI/Metro/Journey/JourneyHistory.h"

#include "Classes/Journey/JourneyNetwork.h"
#include "platform/core/UserDefaults.h"

#include <QVariantList>
#include <QVariantMap>

namespace {

// Missing or foreign data gives an empty list, since QVariant's toList() and toMap() return empty
// containers for values they cannot convert. Of two items with the same ids the first is kept, so
// the stored order survives.
QList<JourneyHistory::Entry> readList(const QVariant &value) {
    QList<JourneyHistory::Entry> entries;
    for (const QVariant &item : value.toList()) {
        const QVariantMap map = item.toMap();
        JourneyHistory::Entry e;
        bool okFrom = false, okTo = false;
        e.fromId = map.value(QStringLiteral("from")).toInt(&okFrom);
        e.toId = map.value(QStringLiteral("to")).toInt(&okTo);
        e.from = map.value(QStringLiteral("fromName")).toString();
        e.to = map.value(QStringLiteral("toName")).toString();
        // Whatever else the file holds is not a journey.
        if (okFrom && okTo && e.fromId > 0 && e.toId > 0 && e.fromId != e.toId &&
            !entries.contains(e))
            entries.append(e);
    }
    return entries;
}

QVariantList writeList(const QList<JourneyHistory::Entry> &entries) {
    QVariantList list;
    for (const JourneyHistory::Entry &e : entries)
        list.append(QVariantMap{{QStringLiteral("from"), e.fromId},
                                {QStringLiteral("fromName"), e.from},
                                {QStringLiteral("to"), e.toId},
                                {QStringLiteral("toName"), e.to}});
    return list;
}

} // namespace

JourneyHistory::JourneyHistory(int cityId) : m_cityId(cityId) {
    const QVariantMap stored =
        platform::UserDefaults::standardUserDefaults().objectForKey(key()).toMap();
    // The caps are applied again on reading, so a stored list beyond the limits is cut at its
    // tail, the oldest end.
    m_recents = readList(stored.value(QStringLiteral("recent"))).mid(0, kRecentCount);
    m_favourites = readList(stored.value(QStringLiteral("starred"))).mid(0, kFavouriteCount);
}

QString JourneyHistory::key() const {
    return QStringLiteral("CACHE_JOURNEY_HISTORY_%1").arg(m_cityId);
}

void JourneyHistory::save() const {
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(QVariantMap{{QStringLiteral("recent"), writeList(m_recents)},
                                   {QStringLiteral("starred"), writeList(m_favourites)}},
                       key());
    defaults.synchronize();
}

QList<JourneyHistory::Entry> JourneyHistory::recents() const {
    QList<Entry> list;
    // A starred pair stays in m_recents and is skipped here, so it shows up again once its star is
    // removed, unless newer journeys have pushed it out.
    for (const Entry &e : m_recents)
        if (!m_favourites.contains(e))
            list.append(e);
    return list;
}

void JourneyHistory::record(const Entry &entry) {
    if (entry.fromId <= 0 || entry.toId <= 0 || entry.fromId == entry.toId)
        return;
    // Removing first makes a repeated pair move to the front with the names just given. With ten
    // stored, an eleventh pair drops the oldest.
    m_recents.removeAll(entry);
    m_recents.prepend(entry);
    while (m_recents.size() > kRecentCount)
        m_recents.removeLast();
    save();
}

bool JourneyHistory::isStarred(int fromId, int toId) const {
    // Equality ignores the names, so empty ones do for the lookup.
    return m_favourites.contains(Entry{fromId, QString(), toId, QString()});
}

void JourneyHistory::setStarred(const Entry &entry, bool starred) {
    if (entry.fromId <= 0 || entry.toId <= 0 || entry.fromId == entry.toId)
        return;
    m_favourites.removeAll(entry);
    if (starred) {
        m_favourites.prepend(entry);
        while (m_favourites.size() > kFavouriteCount)
            m_favourites.removeLast();
    }
    save();
}

void JourneyHistory::refresh(const JourneyNetwork &network) {
    bool changed = false;
    auto update = [&](QList<Entry> &list) {
        // Running from the back keeps the indices still to visit valid after removeAt(). Once the
        // slot is removed, e must not be used again, hence the continue.
        for (qsizetype i = list.size(); i-- > 0;) {
            Entry &e = list[i];
            const int from = network.stationIndex(e.fromId);
            const int to = network.stationIndex(e.toId);
            if (from < 0 || to < 0) {
                list.removeAt(i);
                changed = true;
                continue;
            }
            const QString fromName = network.station(from).name;
            const QString toName = network.station(to).name;
            if (e.from != fromName || e.to != toName) {
                e.from = fromName;
                e.to = toName;
                changed = true;
            }
        }
    };
    // A network that failed to load says nothing about the stations.
    if (network.isEmpty())
        return;
    update(m_recents);
    update(m_favourites);
    if (changed)
        save();
}
