#pragma once

#include <QStringList>

// quorvane-metro search --city CITY TEXT [--json] [--db FILE]: the rows the
// app's station search shows for TEXT, in its order.
class SearchCommand {
public:
    static int run(const QStringList &arguments);
};
