#include "Classes/Common/LaunchDecision.h"

#include "platform/core/NumberText.h"
#include "platform/core/UserDefaults.h"

int launchUserIdFromStoredValue(const QVariant &stored) {
    // Ids the server hands out are positive; anything else is a damaged
    // preference and must not sign anybody in.
    const int id = platform::integerValue(stored).value_or(0);
    return id > 0 ? id : 0;
}

int storedLaunchUserId() {
    return launchUserIdFromStoredValue(platform::UserDefaults::standardUserDefaults().objectForKey(
        QStringLiteral("CACHE_PELQIN_USER_ID")));
}
