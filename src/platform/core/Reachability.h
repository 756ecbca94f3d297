#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace platform {

// Whether the internet can be reached. Reachable when the machine has a
// default IPv4 route, when Qt's network information backend says it is
// online, or when the server the application talks to sits on a loopback
// address (the local setup works on an offline desktop). Safe to ask from any
// thread.
class Reachability {
public:
    enum NetworkStatus { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

    static NetworkStatus currentReachabilityStatus();

    // Where the application finds the address of its server, asked at every
    // check (so a changed address counts at once); none: no loopback rule.
    // Set by the application at start, before other threads ask.
    static void setServerAddressSource(std::function<QString()> source);

    // Test seam: a fixed answer (std::nullopt restores the real one).
    static void setForcedStatus(std::optional<NetworkStatus> status);

    // The pieces of the rule, for tests.
    // The status a /proc/net/route text gives: a default route through a
    // cellular interface (wwan*, ppp*, rmnet*) is WWAN, any other WiFi.
    static NetworkStatus statusFromRouteTable(const QString &routeTable);
    // True for a URL whose host is localhost or a loopback address.
    static bool isLoopbackUrl(const QString &url);
};

} // namespace platform
