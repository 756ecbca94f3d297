# Local defaults of the build-time settings. Override any of them with
# -D<NAME>=<value> when configuring, or edit a copy of this file and pass
# -DQV_SETTINGS_FILE=/path/to/it.
set(QV_SERVER_BASE_URL "http://127.0.0.1:8642" CACHE STRING "Base URL of the maker's server")
set(QV_PRODUCT_WEBSITE_URL "http://127.0.0.1:8642" CACHE STRING "Product web site (help and news pages)")
set(QV_FEEDBACK_EMAIL "feedback@quorvane.example" CACHE STRING "Feedback and contact e-mail address")
set(QV_GEOCODING_SERVICE_URL "http://127.0.0.1:8642" CACHE STRING "Base URL of the reverse geocoding service")
set(QV_TRANSLATION_SERVICE_URL "http://127.0.0.1:8642" CACHE STRING "Base URL of the web translation service")
# Development secret only: 32 upper-case hexadecimal characters. It keys the
# shipped metro database and the request signature; the server reads the same
# value from its own configuration file (config/server.ini).
set(QV_APPLICATION_SECRET "7D3F0A9C51E24B68A0C4D2E9B7F15A36" CACHE STRING "Application secret (32 upper-case hex)")
set(QV_APPLICATION_ID "1" CACHE STRING "Application id")
set(QV_SOFTWARE_VERSION "1.0" CACHE STRING "Software version")
# Optional NMEA log replayed as the device position (empty: the system source).
set(QV_NMEA_REPLAY_FILE "" CACHE STRING "NMEA log to replay as the device position")
