#pragma once

namespace snapvane::upload {

// FileNameOrder's upper-casing of one UTF-16 unit from Qt's Unicode tables, for builds without
// ICU (Windows).
char16_t qtUpperUnit(char16_t unit);

} // namespace snapvane::upload
