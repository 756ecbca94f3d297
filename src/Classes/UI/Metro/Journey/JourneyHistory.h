#pragma once

#include <QList>
#include <QString>

class JourneyNetwork;

// The rider's last journeys and starred ones ("收藏") of one city, kept in the
// application's preferences (CACHE_JOURNEY_HISTORY_<city id>) so they survive
// restarts and data updates. A journey is a pair of station ids; the names
// are kept for display and refreshed from the network.
class JourneyHistory {
public:
    static constexpr int kRecentCount = 10;
    static constexpr int kFavouriteCount = 30;

    struct Entry {
        int fromId = 0;
        QString from;
        int toId = 0;
        QString to;
        bool operator==(const Entry &o) const { return fromId == o.fromId && toId == o.toId; }
    };

    explicit JourneyHistory(int cityId);

    // Newest first. Recents leave out the starred journeys.
    QList<Entry> favourites() const { return m_favourites; }
    QList<Entry> recents() const;
    bool isEmpty() const { return m_favourites.isEmpty() && m_recents.isEmpty(); }

    // A journey the rider looked at: first among the recents.
    void record(const Entry &entry);
    bool isStarred(int fromId, int toId) const;
    void setStarred(const Entry &entry, bool starred);

    // Quietly drops journeys whose stations the network no longer has (an
    // update removed them) and takes the current names of the others.
    void refresh(const JourneyNetwork &network);

private:
    void save() const;
    QString key() const;

    int m_cityId;
    QList<Entry> m_recents;
    QList<Entry> m_favourites;
};
