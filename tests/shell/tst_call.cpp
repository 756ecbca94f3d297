/*
 * Checks the helper that places phone calls: on a phone it asks first and opens a tel: URL only
 * after 确定, while on other hardware it shows a notice with the number and opens nothing. The
 * hardware is faked by a machine name, and an OpenURLRecorder created before the call collects the
 * URLs.
 */
#include "support/UserActions.h"

#include "ZuviZerurar/Base/Device/BSDeviceTool.h"
#include "platform/core/DeviceModel.h"
#include "platform/ui/OpenURL.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QPointer>
#include <QTest>

using namespace platform;

class TestCall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UserActions::prepare(); }
    void init() { m_window = UserActions::showInWindow(new ViewController); }
    void cleanup() {
        // Resets the machine name, which would otherwise carry over into the next test.
        setHardwareMachineOverride(QString());
        delete m_window;
    }

    void aPhoneDialsOnlyAfterConfirming_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<QStringList>("dialled");
        // The number keeps its hyphen and its space; nothing is stripped before dialling.
        QTest::newRow("confirm") << "确定" << QStringList{"tel:010-6512 3456"};
        QTest::newRow("decline") << "取消" << QStringList{};
    }
    void aPhoneDialsOnlyAfterConfirming() {
        QFETCH(QString, press);
        QFETCH(QStringList, dialled);
        setHardwareMachineOverride("iPhone2,1");
        OpenURLRecorder recorder;
        BSDeviceTool::call("010-6512 3456");
        QCOMPARE(UserActions::alertTitle(), QString("拨打电话010-6512 3456"));
        QVERIFY(UserActions::alertMessage().isEmpty());
        QCOMPARE(UserActions::alertButtons(), QStringList({"确定", "取消"}));
        QVERIFY(UserActions::pressAlertButton(press));
        QStringList urls;
        // PrettyDecoded shows an encoded space as a plain one, so the text matches "tel:010-6512
        // 3456".
        for (const QUrl &u : recorder.urls())
            urls.append(u.toString(QUrl::PrettyDecoded));
        QCOMPARE(urls, dialled);
        // Neither answer may leave a panel behind or open a second one.
        QCOMPARE(UserActions::panelCount(), 0);
    }

    void withoutAPhoneNothingIsDialled() {
        // An iPod cannot dial, so the number goes into the message for the user to call from
        // elsewhere.
        setHardwareMachineOverride("iPod3,1");
        OpenURLRecorder recorder;
        BSDeviceTool::call("13800138000");
        QCOMPARE(UserActions::alertTitle(), QString("无法拨打电话"));
        QCOMPARE(UserActions::alertMessage(), QString("请使用电话拨打13800138000"));
        QCOMPARE(UserActions::alertButtons(), QStringList{"确定"});
        QVERIFY(UserActions::pressAlertButton("确定"));
        // Checked after the press, since 确定 is also the text that confirms dialling on a phone.
        QVERIFY(recorder.urls().isEmpty());
    }

private:
    QPointer<Window> m_window;
};

QTEST_MAIN(TestCall)
#include "tst_call.moc"
