#pragma once

#include <QVariant>
#include <QVariantMap>

// Judges a metro answer of the server whole, before anything of it is read
// into records or written: every key of the city, line and station objects
// must be there with its type, or the answer is refused. Keys it does not
// know are ignored.
//
// Types: integers, floats and booleans as BSJSON::isInteger, isNumber and
// isBoolean judge them (numbers may come as texts holding exactly a number);
// a text is a JSON text (not null); a list is a JSON array whose every
// element has the element type. A station's "Lat" and "Lng" are degrees within
// -90..90 and -180..180 (0,0: no position).
//
// A lenient reader would turn a text where a list belongs into an empty list,
// and an update would then empty a line and raise its version: this check
// keeps such an answer away from the database.
class MetroAnswerReader {
public:
    // What an update answer says.
    enum class UpdateKind {
        Update,     // "Status" 200 and a whole, well-typed answer
        UpToDate,   // another status that is no error (304 and the like)
        Unreadable, // no object, no integer "Status", an error status (400 and
                    // above, or none of 100-599), or a 200 answer that fails
                    // the check
    };

    // A city data answer: "Status" 200, the city's keys, "MetroLineList" of
    // whole lines.
    static bool isCityDataAnswer(const QVariant &answer);
    static UpdateKind updateKind(const QVariant &answer);

    static bool isCityObject(const QVariantMap &city);
    // A line with its "MetroLineStationList" of whole stations.
    static bool isLineObject(const QVariantMap &line);
    static bool isStationObject(const QVariantMap &station);

    static bool isText(const QVariant &value);
};
