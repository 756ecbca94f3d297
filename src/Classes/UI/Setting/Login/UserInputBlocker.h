#pragma once

#include <QObject>

// While it exists, no mouse, touch, key or wheel event reaches any widget of
// the application: a synchronous request on the main thread runs its own
// event loop, and nothing the user does may act on the screens meanwhile.
// Nests: only the outermost blocker lets go.
class UserInputBlocker : public QObject {
    Q_OBJECT
public:
    UserInputBlocker();
    ~UserInputBlocker() override;

    static bool isBlocking();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
