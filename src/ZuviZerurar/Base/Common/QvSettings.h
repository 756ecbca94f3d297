#pragma once

#include <QString>

// The build-time settings (config/settings.cmake), generated into one source.
// The server-facing addresses can be redirected by tests through the
// override setters; a null override restores the built-in value.
namespace QvSettings {

QString serverBaseUrl();
QString productWebSiteUrl();
QString feedbackEmail();
QString geocodingServiceUrl();
QString translationServiceUrl();
QString applicationSecret();
int applicationId();
QString softwareVersion();
QString nmeaReplayFile();

// Test seams.
void setServerBaseUrlOverride(const QString &url);
void setProductWebSiteUrlOverride(const QString &url);
void setGeocodingServiceUrlOverride(const QString &url);
void setTranslationServiceUrlOverride(const QString &url);
void setNmeaReplayFileOverride(const QString &path);

} // namespace QvSettings
