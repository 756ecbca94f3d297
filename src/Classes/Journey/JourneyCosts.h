#pragma once

// Every cost the journey planner assumes, in one place. Times are seconds.
// The metro data hold positions and the first and last train of each station
// and direction, but no headways and no interchange walking times: the
// figures below stand in for them.
namespace JourneyCosts {

// Waiting on the platform before a train leaves: half of a typical off-peak
// headway of about six minutes in the cities we serve (peak headways are
// shorter, late evening ones longer). Applies to every boarding, the first
// one included; the first train of the day and the last one cap it.
constexpr int kBoardingWait = 180;

// Changing lines inside one station: stairs and passages between two
// platforms of an interchange take two to five minutes; three is the usual
// figure timetable offices plan connections with.
constexpr int kMinChange = 180;

// Two stations of the same name (separate ids, e.g. platforms of different
// operators) are a transfer when at most this far apart in a straight line.
constexpr double kPairMaxDistance = 800.0; // metres
// Walking between such stations: streets are rarely straight (detour factor)
// and a rider with luggage walks about 1.2 m/s.
constexpr double kWalkDetour = 1.3;
constexpr double kWalkSpeed = 1.2; // m/s

// A train that reaches an intermediate station later than that station's
// last departure in its direction by more than this does not run on: it is a
// short working that ends there. The slack absorbs the error of ride times
// estimated to the minute.
constexpr int kLastTrainSlack = 120;

// Ride times estimated from positions: the line's running speed (calibrated
// on the line's own timed segments where there are enough of them) plus a
// dwell at each station.
constexpr int kDwell = 30;
constexpr double kDefaultRunSpeed = 10.0; // m/s, 36 km/h between stops
constexpr double kMinRunSpeed = 15.0 / 3.6;
constexpr double kMaxRunSpeed = 120.0 / 3.6;
// A segment with neither times nor positions.
constexpr int kDefaultSegment = 150;

// Consecutive first-train times give a segment's ride time only when they are
// plausible: at least a minute, at most half an hour, and, where both stations
// have positions, an average speed a metro can run (the maglev included).
constexpr int kMinTimedSegment = 60;
constexpr int kMaxTimedSegment = 1800;
constexpr double kMinTimedSpeed = 8.0 / 3.6;
constexpr double kMaxTimedSpeed = 350.0 / 3.6;

// A city without train times: from this hour on whether a train still runs
// is not known, and the planner says so rather than offer a journey that may
// not exist. In the cities with times the first lines close at 22:00
// (Beijing's 亦庄T1线, Shanghai's 5号线 branches leave their termini last then).
constexpr int kUnknownLastTrain = 22 * 3600;

// Most rides a journey may have (seven changes).
constexpr int kMaxRides = 8;

// A service day starts at 04:00: times before that (00:30) belong to the day
// that started the evening before. The earliest first train in our data
// leaves at 04:31, the latest last train at 00:42.
constexpr int kServiceDayStart = 4 * 3600;

} // namespace JourneyCosts
