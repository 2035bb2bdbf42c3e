# Third-party libraries, found once and shared by every layer.
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json CONFIG REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# Unicode normalisation and character properties, for the pilot-name rule.
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
if(ORVANE_PLATFORM STREQUAL "desktop")
    pkg_check_modules(LIBSECRET IMPORTED_TARGET libsecret-1)  # optional: desktop secret service
endif()
