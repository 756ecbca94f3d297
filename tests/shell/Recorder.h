/*
 * Gives tests a view controller whose life-cycle overrides append to a string list owned by the
 * test. Several screens can share one list, so its order shows how their hooks interleave.
 */
#pragma once

#include "platform/ui/ViewController.h"

#include <QStringList>

// A screen that writes its life-cycle calls into a shared log as
// "<name>:<hook>".
class RecordingScreen : public platform::ViewController {
    Q_OBJECT
public:
    RecordingScreen(const QString &name, QStringList *log, QObject *parent = nullptr)
        : platform::ViewController(parent), m_name(name), m_log(log) {
        setTitle(name);
    }
    void viewDidLoad() override { record("load"); }
    void viewWillAppear(bool) override { record("willAppear"); }
    void viewDidAppear(bool) override { record("didAppear"); }
    void viewWillDisappear(bool) override { record("willDisappear"); }
    void viewDidDisappear(bool) override { record("didDisappear"); }

private:
    void record(const char *hook) { m_log->append(m_name + ':' + QLatin1String(hook)); }
    QString m_name;
    // Not owned and not checked for null: the list has to outlive the last hook call, including
    // any made during teardown.
    QStringList *m_log;
};
