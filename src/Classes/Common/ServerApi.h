#pragma once

#include <QString>

// The paths of the maker's server, shared by the app that asks, the server
// that answers and the generator that lays out the files it serves. A path
// changes here and the three move together.
namespace ServerApi {

// Signed messages (JSON answers), below the configured server address.
inline constexpr char kCityList[] = "/api/metro/metroCityList.jsp";
inline constexpr char kCityData[] = "/api/metro/metroCityAdd.jsp";
inline constexpr char kLineUpdate[] = "/api/metro/metroUpdate.jsp";
inline constexpr char kVersionCheck[] = "/api/appVersionManager.jsp";
inline constexpr char kLogin[] = "/api/login.jsp";
inline constexpr char kRegister[] = "/api/register.jsp";
inline constexpr char kPositionCorrection[] = "/api/geocoding.jsp";
// Every signed message lives below this prefix.
inline constexpr char kApiPrefix[] = "/api/";

// Pages of the product web site.
inline constexpr char kHelpPage[] = "/iphone/help/index.html";
inline constexpr char kNewsPage[] = "/iphone/news/index.html";

// Images: the city records carry these paths, the server serves them from
// its images folder (the same path without the prefix).
inline constexpr char kImagesPrefix[] = "/images/";
inline QString logoPath(int cityId) {
    return QStringLiteral("/images/metro/logo/%1.png").arg(cityId);
}
inline QString lineMapPath(int cityId) {
    return QStringLiteral("/images/metro/map/%1.png").arg(cityId);
}

} // namespace ServerApi
