/*
 * Joins an ErrorInfo into one line: the title, an optional "(in file:line)", then the description
 * and the stack text.
 */
#include "mvc/results/result.hpp"

namespace mvc {

std::string ErrorInfo::FullText() const {
    std::string text = title;
    if (!file.empty()) text += " (in " + file + ":" + std::to_string(line) + ")";
    text += ": " + description + " Stack: " + stack;
    return text;
}

}  // namespace mvc
