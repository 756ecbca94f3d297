#pragma once

#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"

#include <QPointer>

// The connection a screen talks to the server through, held as a member of
// the screen. When the handle goes (with its screen) the connection stops
// calling back and cancels what it is running, before anything of the
// half-destroyed screen could be reached; the connection object itself stays
// with its QObject parent. Assigning another connection releases the old one
// the same way.
class BSConnectionHandle {
public:
    BSConnectionHandle() = default;
    ~BSConnectionHandle() { release(); }
    BSConnectionHandle(const BSConnectionHandle &) = delete;
    BSConnectionHandle &operator=(const BSConnectionHandle &) = delete;

    BSConnectionHandle &operator=(BSHttpURLConnection *connection) {
        if (connection != m_connection)
            release();
        m_connection = connection;
        return *this;
    }

    BSHttpURLConnection *get() const { return m_connection; }
    BSHttpURLConnection *operator->() const { return m_connection; }
    operator BSHttpURLConnection *() const { return m_connection; }
    explicit operator bool() const { return !m_connection.isNull(); }

private:
    void release() {
        if (!m_connection)
            return;
        m_connection->setDelegate(nullptr);
        m_connection->cancelRequest();
    }

    QPointer<BSHttpURLConnection> m_connection;
};
