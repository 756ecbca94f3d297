#pragma once

#include "ZuviZerurar/Base/Net/BSHttpURLConnectionDelegate.h"
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// One HTTP request at a time, with its events delivered to a delegate
// (instance side), or a blocking request that returns the parsed answer
// (class side).
//
// Requests carry the parameters as "key=value" pairs joined by "&", each key
// and value percent-encoded: in the query of a GET (served from the disk
// cache when an identical GET was answered before) or as the form body of a
// POST (always sent). Every request times out after 10 s without progress,
// and fails when it outlives the deadline of its answer kind, when the answer
// is larger than that kind allows, when it is cut short, or when the server
// redirects it elsewhere (BSNetworkSession::send). The instance side fetches
// metro data unless told otherwise (setAnswerKind); the blocking class side
// fetches small JSON answers.
//
// Starting a request while one runs cancels the running one; cancelling or
// destroying the object stops every further callback of its request. The
// object may be reused for any number of requests. Use it on one thread.
class BSHttpURLConnection : public QObject, private platform::NetTransferListener {
    Q_OBJECT
public:
    enum Method { MethodGet = 1, MethodPost = 2 };

    explicit BSHttpURLConnection(BSHttpURLConnectionDelegate *delegate = nullptr,
                                 QObject *parent = nullptr);
    ~BSHttpURLConnection() override;

    BSHttpURLConnectionDelegate *delegate() const { return m_delegate; }
    void setDelegate(BSHttpURLConnectionDelegate *delegate) { m_delegate = delegate; }
    // What the next requests fetch (their deadline and size limit).
    BSNetworkSession::Answer answerKind() const { return m_answerKind; }
    void setAnswerKind(BSNetworkSession::Answer kind) { m_answerKind = kind; }

    // "k=v&k=v", keys and values percent-encoded; "" for an empty dictionary.
    static QString stringParameter(const QVariantMap &parameters);

    void requestGetDataWithURL(const QString &url, const QString &parameter);
    void requestGetDataWithURL(const QString &url, const QVariantMap &parameters);
    void requestPostDataWithURL(const QString &url, const QString &parameter);
    void requestPostDataWithURL(const QString &url, const QVariantMap &parameters);
    // A GET of the URL text, escaped where it holds what may not stand in a URL.
    void startGetRequest(const QString &url);
    // A POST of the body text (already encoded) to the URL text.
    void startPostRequest(const QString &url, const QString &parameter);
    void cancelRequest();

    bool isRunning() const { return m_reply != nullptr || m_running; }
    int statusCode() const { return m_statusCode; }
    QByteArray receiveData() const { return m_receiveData; }
    // The received bytes as UTF-8 text; null when they are not valid UTF-8.
    QString string() const;
    // string() read as JSON: a QVariantMap or QVariantList, or null.
    QVariant jsonObject() const;

    // Blocking requests: GET (method 1, the URL built as for
    // requestGetDataWithURL) or POST (method 2, the parameter text as the
    // body). The answer body is parsed whatever the status; null on a failed
    // transfer, a body that is not UTF-8 JSON, or another method code. They
    // fetch small JSON answers unless told otherwise.
    static QVariant
    requestData(const QString &url, const QString &parameter, int method,
                BSNetworkSession::Answer answer = BSNetworkSession::Answer::SmallJson);
    static QVariant
    requestData(const QString &url, const QVariantMap &parameters, int method,
                BSNetworkSession::Answer answer = BSNetworkSession::Answer::SmallJson);

    // Test seam: the time-out of every request in milliseconds (0 restores 10 s).
    static void setTimeoutIntervalOverride(int ms);

signals:
    // The progress of the running request, for a progress display beside the
    // delegate; each comes just before the matching delegate callback.
    void responseReceived(qint64 expectedContentLength);
    void dataReceived(qint64 bytes);

private:
    void start(int kind, const QString &url, const QByteArray &body);
    void transferHeadChanged(platform::NetTransfer *transfer) override;
    void transferReadyRead(platform::NetTransfer *transfer) override;
    void transferFinished(platform::NetTransfer *transfer) override;
    void onMetaDataChanged();
    void onReadyRead();
    void deliverFinish(quint64 generation);
    bool stillCurrent(quint64 generation) const;
    QObject *manager();

    BSHttpURLConnectionDelegate *m_delegate = nullptr;
    platform::NetTransfer *m_reply = nullptr;
    QObject *m_ownManager = nullptr; // off the main thread only
    QByteArray m_receiveData;
    int m_statusCode = 0;
    int m_kind = 0;
    BSNetworkSession::Answer m_answerKind = BSNetworkSession::Answer::MetroData;
    bool m_headSeen = false;
    bool m_running = false; // a request that fails without the network module
    quint64 m_generation = 0;
};
