# The locales the tests set as a user sets them (LANG and LC_COLLATE apart), compiled with
# localedef into a folder of the build's own; the tests point LOCPATH at it when the system
# lacks them (tests/support/locales.h). localedef reads the locale sources of Debian's
# `locales` package; without them the tests that need the locales say so.
set(QV_TEST_LOCALES_DIR ${CMAKE_CURRENT_BINARY_DIR}/locales)
find_program(QV_LOCALEDEF localedef)
set(qv_locale_outputs)
if(QV_LOCALEDEF)
  foreach(locale sv_SE en_US de_DE)
    set(out ${QV_TEST_LOCALES_DIR}/${locale}.UTF-8)
    add_custom_command(OUTPUT ${out}/LC_COLLATE
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_TEST_LOCALES_DIR}
      # localedef's warnings (exit status 1) still leave a usable locale.
      COMMAND sh -c "'${QV_LOCALEDEF}' -i ${locale} -f UTF-8 '${out}' || true"
      COMMENT "Compiling the test locale ${locale}.UTF-8"
      VERBATIM)
    list(APPEND qv_locale_outputs ${out}/LC_COLLATE)
  endforeach()
endif()
add_custom_target(qv_test_locales DEPENDS ${qv_locale_outputs})
