#pragma once

#include <stdexcept>
#include <string>

// The one exception type of the program. Its message is the exact text that the error box shows
// (the box itself appends the full stop where one belongs).
class AppError : public std::runtime_error {
public:
    explicit AppError(const std::string& message)
        : std::runtime_error(message)
    {
    }
};
