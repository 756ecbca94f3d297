#pragma once

#include <QStringList>

// quorvane-metro plan --city CITY --from STATION --to STATION [--at HH:MM]
// [--json] [--db FILE]: the journeys the app's planner offers.
class PlanCommand {
public:
    static int run(const QStringList &arguments);
};
