#pragma once

#include "model/model.h"

#include <functional>
#include <string>

// What core.cpp shares with the core's other files: its one model, its error boundary and its
// way of handing strings to the page (web/API.md).

Model& webModel();
// Runs a step; what it throws becomes 1 and fl_error()'s text, as for every fl_ function.
int webGuarded(const std::function<void()>& step);
// The string held for the page until the next hand-out.
const char* webHandOut(std::string text);
// Text as a JSON string ("null" for nullptr).
std::string webQuoted(const char* text);
