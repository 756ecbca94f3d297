// The confirmed phone call of BSDeviceTool: it needs alerts, so it lives with
// the widgets rather than with the rest of the device queries.

#include "ZuviZerurar/Base/BaseUI/BaseUtil.h"
#include "ZuviZerurar/Base/Device/BSDeviceTool.h"
#include "platform/ui/AlertView.h"

void BSDeviceTool::call(const QString &phoneNumber) {
    if (hasPhone()) {
        auto *alert =
            new platform::AlertView(QStringLiteral("拨打电话%1").arg(phoneNumber), QString(),
                                    nullptr, QStringLiteral("确定"), {QStringLiteral("取消")});
        // The confirming object goes with its alert.
        auto *util = new BaseUtil(alert);
        util->setPhoneNumber(phoneNumber);
        alert->setDelegate(util);
        alert->setTag(1);
        alert->setDeletesWhenDismissed(true);
        alert->show();
        return;
    }
    auto *alert = new platform::AlertView(QStringLiteral("无法拨打电话"),
                                          QStringLiteral("请使用电话拨打%1").arg(phoneNumber),
                                          nullptr, QStringLiteral("确定"));
    alert->setDeletesWhenDismissed(true);
    alert->show();
}
