#pragma once
// A locale whose decimal point is a comma, for tests of number texts under a user's locale.
#include <langinfo.h>
#include <locale.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/process.h"

namespace ozotest {

inline bool WritesComma(const char* name) {
    const locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
    if (!locale) return false;
    const bool comma = std::strcmp(nl_langinfo_l(RADIXCHAR, locale), ",") == 0;
    freelocale(locale);
    return comma;
}

// Name of a locale with a decimal comma. Uses one that the machine has; without one, a German
// locale is compiled from the system's locale sources (Debian package "locales") into a private
// folder named by LOCPATH, so that the tests do not depend on what the machine generated. Empty
// when neither is possible.
inline const std::string& CommaLocale() {
    static ScratchFolder folder;
    static const std::string name = [] {
        for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE",
                                      "fr_FR", "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8"}) {
            if (WritesComma(candidate)) return std::string(candidate);
        }
        if (folder.Path().empty()) return std::string();
        Process localedef("/usr/bin/localedef", {"-c", "-i", "de_DE", "-f", "UTF-8", folder / "de_DE.UTF-8"}, {},
                          folder / "out", folder / "err");
        if (!localedef.Started() || !localedef.WaitForExit(std::chrono::seconds(120))) return std::string();
        setenv("LOCPATH", folder.Path().c_str(), 1);
        return WritesComma("de_DE.UTF-8") ? std::string("de_DE.UTF-8") : std::string();
    }();
    return name;
}

}  // namespace ozotest
