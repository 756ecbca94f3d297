#pragma once

#include <QVariant>

// Who is signed in at launch, from the value stored under
// "CACHE_PELQIN_USER_ID" (a number or a text, as the server gave it).
// Returns the user id, or 0 for the login screen: nothing stored, 0, a
// negative id, or a value that is not an integer ("abc", "12abc", "").
int launchUserIdFromStoredValue(const QVariant &stored);

// The same for what the standard user defaults hold now.
int storedLaunchUserId();
