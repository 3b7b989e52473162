#include "app/upload/qt_case_mapping.h"

#include <QChar>

namespace snapvane::upload {

char16_t qtUpperUnit(char16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return unit;
    char32_t mapped = QChar::toUpper(char32_t(unit));
    // Qt leaves a letter alone when its full upper case is longer (ᾀ → ἈΙ); its simple upper
    // case, the file system's, is then the title case (ᾀ → ᾈ).
    if (mapped == unit)
        mapped = QChar::toTitleCase(char32_t(unit));
    if (mapped == unit || mapped > 0xFFFF || QChar::toLower(mapped) != unit)
        return unit;
    return static_cast<char16_t>(mapped);
}

} // namespace snapvane::upload
