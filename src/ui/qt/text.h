// The form's texts are UTF-8 std::strings; the widgets take QStrings.
#pragma once

#include <QString>
#include <string>

namespace learnsched::qt {

inline QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace learnsched::qt
