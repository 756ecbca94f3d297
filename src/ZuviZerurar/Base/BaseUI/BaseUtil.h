#pragma once

#include "platform/ui/AlertView.h"

#include <QObject>

// The delegate of a call confirmation: dials phoneNumber when the user taps
// "确定" (index 0) in the alert tagged 1. It lives as long as its alert.
class BaseUtil : public QObject, public platform::AlertViewDelegate {
    Q_OBJECT
public:
    explicit BaseUtil(QObject *parent = nullptr);

    QString phoneNumber() const { return m_phoneNumber; }
    void setPhoneNumber(const QString &phoneNumber) { m_phoneNumber = phoneNumber; }

    void alertViewClickedButtonAtIndex(platform::AlertView *alertView, int buttonIndex) override;

private:
    QString m_phoneNumber;
};
