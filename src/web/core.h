#pragma once

// What the core's other files (panels.cpp) share with core.cpp: the one model, its change
// count, JSON strings, and the guard that turns a failure into 1 and fl_error()'s text.

#include <functional>
#include <string>

class Model;

Model& webModel();
// Moves with every change of the model (fl_revision).
int webRevision();
// Text as a JSON string, quotes included.
std::string jsonString(const std::string& text);
int webGuarded(const std::function<void()>& step);
