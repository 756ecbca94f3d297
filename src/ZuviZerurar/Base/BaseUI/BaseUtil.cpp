/*
 * Turns a confirmed alert into a "tel:" URL; a null alert, another tag or another button does
 * nothing.
 */
#include "ZuviZerurar/Base/BaseUI/BaseUtil.h"

#include "platform/ui/OpenURL.h"

BaseUtil::BaseUtil(QObject *parent) : QObject(parent) {}

void BaseUtil::alertViewClickedButtonAtIndex(platform::AlertView *alertView, int buttonIndex) {
    if (!alertView || alertView->tag() != 1 || buttonIndex != 0)
        return;
    platform::openURL(QUrl(QStringLiteral("tel:") + m_phoneNumber));
}
