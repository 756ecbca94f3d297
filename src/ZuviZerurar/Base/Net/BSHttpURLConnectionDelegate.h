#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

class BSHttpURLConnection;
class BSHttpURLResponse;

// Receives the events of a BSHttpURLConnection on the thread that started the
// request. Every callback is optional: override the ones you need.
//
// At the end of a request the three finishing callbacks come in this order:
// data, string, JSON. On status 200 they carry the body (error null); on any
// other status the body objects are null and "error" is the body text
// received (possibly empty). A request that failed as a transfer - no
// connection, time-out, or a connection cut midway - ends with status 0.
class BSHttpURLConnectionDelegate {
public:
    virtual ~BSHttpURLConnectionDelegate() = default;

    virtual void connectionDidFinishReceiveData(int statusCode, const QByteArray &data,
                                                const QString &error) {}
    virtual void connectionDidFinishReceiveString(int statusCode, const QString &string,
                                                  const QString &error) {}
    // jsonObject is a QVariantMap or a QVariantList, or null.
    virtual void connectionDidFinishReceiveJsonObject(int statusCode, const QVariant &jsonObject,
                                                      const QString &error) {}
    // A chunk of the body just arrived.
    virtual void connectionDidReceiveData(BSHttpURLConnection *connection, const QByteArray &data) {
    }
    // The response head arrived (status code and expected length).
    virtual void connectionDidReceiveResponse(BSHttpURLConnection *connection,
                                              const BSHttpURLResponse &response) {}
};
