/*
 * Turns a field id into its name and back, and finishes error texts for the box. The reverse
 * look-up keeps no table but asks fieldName about each id in turn, so the two cannot disagree.
 */
#include <string>

#include "ui/form.h"

namespace learnsched {

const char* const kDashLine =
    "- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -";

std::string fieldName(FieldId f)
{
    const int i = static_cast<int>(f);
    if (i < kResultFieldCount) return resultFieldName(static_cast<ResultField>(i));
    static const char* const parameters[] = {"los", "lpokolen", "prodzicielska", "pmx1", "pmx2", "pmutacji", "MaskEdit1"};
    // The tests climb through the ids, so each needs only its upper bound: id 43 is below e1 (44)
    // and gives 43 - 24 + 1, "a20".
    if (f < FieldId::a1) return parameters[i - static_cast<int>(FieldId::los)];
    if (f < FieldId::e1) return "a" + std::to_string(i - static_cast<int>(FieldId::a1) + 1);
    if (i < kFieldCount) return "e" + std::to_string(i - static_cast<int>(FieldId::e1) + 1);
    return "";
}

int fieldByName(const std::string& name)
{
    for (int i = 0; i < kFieldCount; ++i)
        if (fieldName(static_cast<FieldId>(i)) == name) return i;
    return -1;
}

std::string errorBoxText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

}  // namespace learnsched
